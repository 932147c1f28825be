#pragma once

#include "core/FileHandle.h"
#include "core/Progress.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <openssl/types.h>
#include <optional>
#include <string>
#include <vector>

namespace PxaUtils {

class SessionKey;

// Encrypts and decrypts the inner container of a package as one AES-256-CBC
// stream (PKCS#7 padding) with a random session key, and digests files. Work
// proceeds in pieces of 992 input bytes, each followed by one progress report;
// the output equals AES-256-CBC of the whole input in one call. The object
// owns nothing; keys it makes go to the caller.
class FileCipher {
public:
    static constexpr uint32_t IvLength = 16;
    static constexpr uint32_t Algorithm = 0x6610; // AES-256
    static constexpr size_t PieceSize = 1000 - (1000 % IvLength); // 992

    explicit FileCipher(ProgressCallback callback = nullptr, UserParameter* userParameter = nullptr);

    [[nodiscard]] const ProgressCallback& callback() const { return m_callback; }
    [[nodiscard]] UserParameter* userParameter() const { return m_userParameter; }

    // A new random AES-256 key; with `withIv` also a random IV. None when the
    // random source fails.
    [[nodiscard]] std::unique_ptr<SessionKey> generateSessionKey(bool withIv) const;
    // Sets the key's IV to `iv` (16 bytes), or to 16 random bytes when `iv` is null.
    [[nodiscard]] bool setIv(SessionKey& key, const uint8_t* iv = nullptr) const;

    // Encrypts the input into the output (created or replaced), reporting
    // Encrypting with total = input size and done = ciphertext bytes written.
    // An empty input, a failed read or write, or a false answer fails and
    // deletes the output.
    [[nodiscard]] bool encryptFile(const std::u16string& inputPath, const std::u16string& outputPath,
        const SessionKey& key) const;
    // Decrypts the input into the output (created or replaced), reporting
    // Decrypting with total = ciphertext size and done = plaintext bytes
    // written. A wrong key or damaged ciphertext fails at the padding check.
    // On failure the output is kept; the caller deletes it.
    [[nodiscard]] bool decryptFile(const std::u16string& inputPath, const std::u16string& outputPath,
        const SessionKey& key) const;

    // The MD5 digest of the file from the handle's current position to its
    // end (the container digest), reporting Hashing after every 1024-byte
    // block; nothing on failure or when the callback answers false.
    [[nodiscard]] static std::optional<std::array<uint8_t, 16>> fileDigest(NativeHandle handle,
        ProgressCallback callback, UserParameter* userParameter);

    // New session key and IV, the envelope for the certificates, then the
    // plain container encrypted into the ciphertext file.
    [[nodiscard]] bool encryptPackage(const std::u16string& plainPath, const std::u16string& cipherPath,
        const std::u16string& envelopePath, X509* const* certificates, size_t count) const;
    [[nodiscard]] bool encryptPackage(const std::u16string& plainPath, const std::u16string& cipherPath,
        const std::u16string& envelopePath, const std::vector<X509*>& certificates) const;
    // The session key from the envelope, then the ciphertext decrypted into
    // the output file.
    [[nodiscard]] bool decryptPackage(const std::u16string& cipherPath, const std::u16string& outputPath,
        const std::u16string& envelopePath) const;

private:
    bool report(uint32_t operation, uint64_t total, uint64_t done) const;
    bool transform(bool encrypt, const std::u16string& inputPath, const std::u16string& outputPath,
        const SessionKey& key) const;

    ProgressCallback m_callback;
    UserParameter* m_userParameter;
};

} // namespace PxaUtils
