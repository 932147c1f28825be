#include "stream/TreeDigest.h"

#include "stream/ChunkRing.h"
#include "stream/RingWriter.h"
#include "stream/StreamPipeline.h"

#include "engine/support/EnvelopePeer.h"

#include <openssl/sha.h>

#include <gtest/gtest.h>

using namespace PxaUtils;
using peer::hex;
using peer::pattern;

namespace {

constexpr uint64_t Skipped = 20; // the bytes in front of the digested part, as in a container
constexpr size_t Block = TreeDigest::BlockSize;

// The tree digest computed in one piece: SHA-256 of each block from
// `Skipped` on, then SHA-256 of the block digests in order.
Sha256Digest oneHandTree(const std::vector<uint8_t>& stream)
{
    std::vector<uint8_t> list;
    for (size_t at = Skipped; at < stream.size(); at += Block) {
        uint8_t digest[SHA256_DIGEST_LENGTH];
        SHA256(stream.data() + at, std::min(Block, stream.size() - at), digest);
        list.insert(list.end(), digest, digest + sizeof digest);
    }
    Sha256Digest tree {};
    SHA256(list.data(), list.size(), tree.data());
    return tree;
}

// The stream through a ring of `capacity`-byte chunks to `lanes` lanes.
bool laneTree(const std::vector<uint8_t>& stream, size_t lanes, size_t capacity, Sha256Digest& digest)
{
    TreeDigest tree(lanes, Skipped);
    ChunkRing ring(4, capacity, tree.lanes());
    {
        StreamPipeline pipeline;
        pipeline.addRing(ring);
        for (size_t lane = 0; lane < tree.lanes(); ++lane)
            pipeline.run([&, lane] { tree.consume(ring, lane, lane); });
        RingWriter writer(ring, 0);
        EXPECT_TRUE(writer.put(stream.data(), stream.size()));
        writer.finish();
        pipeline.join();
    }
    return tree.finish(digest);
}

} // namespace

// Any number of lanes and any chunk size give the one-piece tree: streams
// that end before, at and after a block's end, and no block at all.
TEST(TreeDigest, LanesGiveTheOnePieceTree)
{
    const size_t lengths[] = { 0, 1, Block - 1, Block, Block + 1, 3 * Block + 12345 };
    const size_t laneCounts[] = { 1, 2, 3, 8 };
    const size_t capacities[] = { 4096, 1000003 };
    for (const size_t length : lengths) {
        const std::vector<uint8_t> stream = pattern(Skipped + length, static_cast<uint32_t>(length));
        const Sha256Digest expected = oneHandTree(stream);
        for (const size_t lanes : laneCounts)
            for (const size_t capacity : capacities) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", lanes " << lanes << ", chunk " << capacity);
                Sha256Digest digest {};
                ASSERT_TRUE(laneTree(stream, lanes, capacity, digest));
                EXPECT_EQ(hex(digest.data(), digest.size()), hex(expected.data(), expected.size()));
            }
    }
}

// One changed byte in any block changes the tree.
TEST(TreeDigest, EveryBlockCounts)
{
    std::vector<uint8_t> stream = pattern(Skipped + 3 * Block, 3);
    Sha256Digest before {};
    ASSERT_TRUE(laneTree(stream, 3, 65536, before));
    for (const size_t at : { Skipped, Skipped + Block + 7, stream.size() - 1 }) {
        stream[at] ^= 1;
        Sha256Digest after {};
        ASSERT_TRUE(laneTree(stream, 3, 65536, after));
        EXPECT_NE(after, before) << "byte " << at;
        stream[at] ^= 1;
    }
}

// A stream that was aborted gives no digest.
TEST(TreeDigest, AnAbortedStreamGivesNone)
{
    TreeDigest tree(2, Skipped);
    ChunkRing ring(4, 4096, 2);
    StreamPipeline pipeline;
    pipeline.addRing(ring);
    for (size_t lane = 0; lane < 2; ++lane)
        pipeline.run([&, lane] { tree.consume(ring, lane, lane); });
    RingWriter writer(ring, 0);
    const std::vector<uint8_t> part = pattern(3 * Block, 4);
    EXPECT_TRUE(writer.put(part.data(), part.size()));
    pipeline.abortAll();
    pipeline.join();
    Sha256Digest digest {};
    EXPECT_FALSE(tree.finish(digest));
}
