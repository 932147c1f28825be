#include "stream/StreamDigest.h"

#include "stream/ChunkRing.h"

#include <openssl/evp.h>

namespace PxaUtils {

void StreamDigest::ContextFree::operator()(EVP_MD_CTX* context) const
{
    EVP_MD_CTX_free(context);
}

StreamDigest::StreamDigest() = default;
StreamDigest::~StreamDigest() = default;

bool StreamDigest::start()
{
    m_context.reset(EVP_MD_CTX_new());
    return m_context && EVP_DigestInit_ex(m_context.get(), EVP_md5(), nullptr) == 1;
}

bool StreamDigest::update(const uint8_t* data, size_t size)
{
    return m_context && (size == 0 || EVP_DigestUpdate(m_context.get(), data, size) == 1);
}

bool StreamDigest::finish(Md5Digest& digest)
{
    unsigned int length = 0;
    Md5Digest out {};
    if (!m_context || EVP_DigestFinal_ex(m_context.get(), out.data(), &length) != 1 || length != out.size())
        return false;
    digest = out;
    return true;
}

bool digestStream(ChunkRing& ring, size_t index, uint64_t from, Md5Digest& digest)
{
    StreamDigest md5;
    bool ok = md5.start();
    while (const Chunk* chunk = ring.next(index)) {
        const uint64_t end = chunk->position + chunk->size;
        if (ok && end > from) {
            const size_t skip = chunk->position >= from ? 0 : static_cast<size_t>(from - chunk->position);
            ok = md5.update(chunk->data + skip, chunk->size - skip);
        }
        ring.release(index);
    }
    if (!ring.drained(index)) {
        ring.detach(index);
        return false;
    }
    return ok && md5.finish(digest);
}

} // namespace PxaUtils
