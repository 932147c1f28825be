#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace PxaUtils {

class SessionKey;

// AES-256-CBC with PKCS#7 padding over a stream that arrives in pieces of
// any size: the output equals AES-256-CBC of the whole input in one call.
// Encryption adds the padding block at finish(); decryption holds back its
// latest block until finish() checks and removes the padding.
class StreamCipher {
public:
    static constexpr size_t BlockSize = 16;

    StreamCipher();
    ~StreamCipher();
    StreamCipher(const StreamCipher&) = delete;
    StreamCipher& operator=(const StreamCipher&) = delete;

    [[nodiscard]] bool start(bool encrypt, const SessionKey& key);
    // Transforms `size` bytes; `out` has room for size + BlockSize bytes.
    // `written` is the number of bytes put out.
    [[nodiscard]] bool update(const uint8_t* in, size_t size, uint8_t* out, size_t& written);
    // The last block or two: `out` has room for BlockSize bytes. False for a
    // wrong padding on decryption (a wrong key or damaged ciphertext).
    [[nodiscard]] bool finish(uint8_t* out, size_t& written);

    // Length of the ciphertext of `plainSize` bytes: the next multiple of 16,
    // plus a whole block when the length already is one.
    [[nodiscard]] static uint64_t cipherSize(uint64_t plainSize) { return (plainSize / BlockSize + 1) * BlockSize; }

private:
    struct ContextFree {
        void operator()(EVP_CIPHER_CTX* context) const;
    };
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> m_context;
};

} // namespace PxaUtils
