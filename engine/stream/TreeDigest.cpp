#include "stream/TreeDigest.h"

#include "stream/ChunkRing.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <sched.h>

namespace PxaUtils {

namespace {

struct MdFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using MdPtr = std::unique_ptr<EVP_MD_CTX, MdFree>;

bool finishBlock(EVP_MD_CTX* context, std::vector<Sha256Digest>& blocks)
{
    Sha256Digest digest {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context, digest.data(), &length) != 1 || length != digest.size())
        return false;
    blocks.push_back(digest);
    return true;
}

} // namespace

TreeDigest::TreeDigest(size_t lanes, uint64_t from)
    : m_lanes(std::max<size_t>(lanes, 1))
    , m_from(from)
{
}

void TreeDigest::consume(ChunkRing& ring, size_t index, size_t lane)
{
    Lane& mine = m_lanes[lane];
    const uint64_t step = m_lanes.size();
    const MdPtr context(EVP_MD_CTX_new());
    bool ok = static_cast<bool>(context);
    // The block being digested, or none (-1) between blocks.
    int64_t current = -1;
    while (const Chunk* chunk = ring.next(index)) {
        const uint64_t start = std::max(chunk->position, m_from);
        const uint64_t end = chunk->position + chunk->size;
        for (uint64_t at = start; ok && at < end;) {
            const uint64_t block = (at - m_from) / BlockSize;
            const uint64_t blockEnd = m_from + (block + 1) * BlockSize;
            const uint64_t to = std::min(end, blockEnd);
            if (block % step == lane) {
                if (current != static_cast<int64_t>(block)) {
                    ok = EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
                    current = static_cast<int64_t>(block);
                }
                ok = ok && EVP_DigestUpdate(context.get(), chunk->data + (at - chunk->position), to - at) == 1;
                if (ok && to == blockEnd) {
                    ok = finishBlock(context.get(), mine.blocks);
                    current = -1;
                }
            }
            at = to;
        }
        ring.release(index);
    }
    if (!ring.drained(index)) {
        ring.detach(index);
        return;
    }
    // The stream's last block, when it is shorter than a whole one.
    if (ok && current >= 0)
        ok = finishBlock(context.get(), mine.blocks);
    mine.ok = ok;
}

bool TreeDigest::finish(Sha256Digest& digest) const
{
    size_t total = 0;
    for (const Lane& lane : m_lanes) {
        if (!lane.ok)
            return false;
        total += lane.blocks.size();
    }
    const MdPtr context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return false;
    for (size_t block = 0; block < total; ++block) {
        const std::vector<Sha256Digest>& blocks = m_lanes[block % m_lanes.size()].blocks;
        const size_t at = block / m_lanes.size();
        // Lanes take the blocks in turn: a lane with a gap saw another stream.
        if (at >= blocks.size())
            return false;
        if (EVP_DigestUpdate(context.get(), blocks[at].data(), blocks[at].size()) != 1)
            return false;
    }
    Sha256Digest out {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), out.data(), &length) != 1 || length != out.size())
        return false;
    digest = out;
    return true;
}

size_t TreeDigest::defaultLanes()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    const int processors = ::sched_getaffinity(0, sizeof(set), &set) == 0 ? CPU_COUNT(&set) : 1;
    // Reading, the MD5 digests, the cipher and the writing keep about four
    // busy. SHA-256 is about twice as fast as MD5 where the processor has
    // instructions for it and a little slower where not, so two lanes keep
    // pace with the MD5 of the same bytes; more would only take processors
    // (and a ring slot each) from the rest of the pipeline.
    return static_cast<size_t>(std::clamp(processors - 4, 1, 2));
}

} // namespace PxaUtils
