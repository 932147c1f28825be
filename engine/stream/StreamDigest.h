#pragma once

#include "crypto/ContainerDigest.h"

#include <cstddef>
#include <cstdint>
#include <memory>

typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace PxaUtils {

class ChunkRing;

// MD5 over a stream that arrives in pieces: the container digest computed as
// the bytes go by, without reading them again.
class StreamDigest {
public:
    StreamDigest();
    ~StreamDigest();
    StreamDigest(const StreamDigest&) = delete;
    StreamDigest& operator=(const StreamDigest&) = delete;

    // Starts afresh; false when the digest cannot be made.
    [[nodiscard]] bool start();
    [[nodiscard]] bool update(const uint8_t* data, size_t size);
    // The digest of everything since start(); nothing on failure.
    [[nodiscard]] bool finish(Md5Digest& digest);

private:
    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const;
    };
    std::unique_ptr<EVP_MD_CTX, ContextFree> m_context;
};

// Consumer `index` of `ring` (run on a thread of its own): the MD5 of every
// stream byte at position `from` and after. False when the stream was
// aborted or the digest failed; then `digest` is unchanged.
[[nodiscard]] bool digestStream(ChunkRing& ring, size_t index, uint64_t from, Md5Digest& digest);

} // namespace PxaUtils
