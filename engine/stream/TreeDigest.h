#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PxaUtils {

class ChunkRing;

using Sha256Digest = std::array<uint8_t, 32>;

// A SHA-256 tree digest of a stream: the SHA-256 of each block of
// TreeBlockSize bytes (the last one may be shorter), and the SHA-256 of the
// list of block digests in stream order. Blocks are digested on several
// threads, each a consumer of the same ring taking every n-th block, so the
// digest keeps pace with a single MD5 of the same bytes.
class TreeDigest {
public:
    static constexpr size_t BlockSize = 1024 * 1024;

    // `lanes` threads (at least one) for a stream digested from stream
    // position `from` on.
    TreeDigest(size_t lanes, uint64_t from);

    [[nodiscard]] size_t lanes() const { return m_lanes.size(); }
    // Consumer `index` of `ring` (run on a thread of its own) digesting the
    // blocks of lane `lane`: blocks lane, lane + lanes(), ...
    void consume(ChunkRing& ring, size_t index, size_t lane);
    // After every lane has returned: the tree digest; false when a lane saw
    // the stream aborted or a digest failed.
    [[nodiscard]] bool finish(Sha256Digest& digest) const;

    // The number of lanes for this machine: the processors this process may
    // run on, less the pipeline's other threads, at most 2 and at least 1.
    [[nodiscard]] static size_t defaultLanes();

private:
    struct Lane {
        std::vector<Sha256Digest> blocks;
        bool ok = false;
    };
    std::vector<Lane> m_lanes;
    uint64_t m_from;
};

} // namespace PxaUtils
