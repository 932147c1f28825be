#include "crypto/ContainerDigest.h"

#include "core/FileIo.h"

#include <openssl/evp.h>

#include <memory>

namespace PxaUtils {

namespace {

// Reports are made per 1024-byte block; the file is read in much larger
// pieces so that a big container costs few system calls.
constexpr size_t ReportBlock = 1024;
constexpr size_t ReadChunk = 1024 * 1024;

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

} // namespace

std::optional<Md5Digest> containerDigest(NativeHandle handle, ProgressCallback callback, UserParameter* userParameter)
{
    uint64_t total = 0;
    if (handle == InvalidHandle || !fileSize(handle, total))
        return std::nullopt;

    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
        return std::nullopt;

    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(ReadChunk);
    uint64_t done = 0;
    for (;;) {
        size_t got = 0;
        const bool readOk = readFile(handle, buffer.get(), ReadChunk, got);
        // A failed read still accounts for the whole blocks read before it.
        const size_t usable = readOk ? got : got - got % ReportBlock;
        if (usable != 0 && EVP_DigestUpdate(ctx.get(), buffer.get(), usable) != 1)
            return std::nullopt;
        if (callback) {
            for (size_t offset = 0; offset < usable; offset += ReportBlock) {
                const size_t block = usable - offset < ReportBlock ? usable - offset : ReportBlock;
                if (!callback(Hashing, total, done + offset + block, userParameter))
                    return std::nullopt;
            }
        }
        done += usable;
        if (!readOk)
            return std::nullopt;
        if (got < ReadChunk) {
            // A hashed length that is a whole number of blocks ends with an
            // empty block, which is reported like any other.
            if (got % ReportBlock == 0 && callback && !callback(Hashing, total, done, userParameter))
                return std::nullopt;
            break;
        }
    }

    Md5Digest digest {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1 || length != digest.size())
        return std::nullopt;
    return digest;
}

} // namespace PxaUtils
