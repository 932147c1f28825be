#include "stream/ChunkRing.h"
#include "stream/RingWriter.h"

#include "engine/support/EnvelopePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

using namespace PxaUtils;
using peer::pattern;

namespace {

// Everything consumer `index` sees of the ring, in order, with the chunk
// buffers it came in.
struct Seen {
    std::vector<uint8_t> bytes;
    std::vector<uint64_t> positions;
    std::set<const uint8_t*> buffers;
};

Seen consumeAll(ChunkRing& ring, size_t index)
{
    Seen seen;
    while (const Chunk* chunk = ring.next(index)) {
        seen.positions.push_back(chunk->position);
        seen.buffers.insert(chunk->data);
        seen.bytes.insert(seen.bytes.end(), chunk->data, chunk->data + chunk->size);
        ring.release(index);
    }
    return seen;
}

} // namespace

// A stream many times the ring's size arrives whole and in order at every
// consumer, through the same few buffers, each handed out empty again.
TEST(ChunkRing, RecyclesItsBuffersAndEveryConsumerSeesTheWholeStream)
{
    constexpr size_t Slots = 3;
    constexpr size_t Capacity = 1000;
    const std::vector<uint8_t> stream = pattern(Slots * Capacity * 7 + 123, 5);
    ChunkRing ring(Slots, Capacity, 2);

    Seen first;
    Seen second;
    std::thread a([&] { first = consumeAll(ring, 0); });
    std::thread b([&] { second = consumeAll(ring, 1); });
    std::set<Chunk*> acquired;
    bool recycledEmpty = true;
    RingWriter writer(ring, 0);
    for (size_t at = 0; at < stream.size();) {
        Chunk* chunk = writer.room();
        ASSERT_NE(chunk, nullptr);
        if (chunk->size == 0) {
            // A buffer back from the consumers carries nothing of its last use.
            recycledEmpty = recycledEmpty && chunk->segments.empty();
            acquired.insert(chunk);
        }
        const size_t piece = std::min<size_t>(chunk->capacity - chunk->size, std::min<size_t>(stream.size() - at, 77));
        std::memcpy(chunk->data + chunk->size, stream.data() + at, piece);
        writer.advance(piece, static_cast<int64_t>(at / 500));
        at += piece;
    }
    writer.finish();
    a.join();
    b.join();

    EXPECT_TRUE(recycledEmpty);
    EXPECT_EQ(acquired.size(), Slots);
    for (const Seen* seen : { &first, &second }) {
        EXPECT_EQ(seen->bytes, stream);
        EXPECT_EQ(seen->buffers.size(), Slots);
        for (size_t i = 0; i < seen->positions.size(); ++i)
            EXPECT_EQ(seen->positions[i], i * Capacity);
        EXPECT_TRUE(ring.drained(seen == &first ? 0 : 1));
    }
}

// The producer is never more than the ring's slots ahead of the slowest
// consumer; a consumer that leaves (detach) no longer holds it back.
TEST(ChunkRing, ASlowConsumerHoldsTheProducerBackUntilItLeaves)
{
    constexpr size_t Slots = 2;
    constexpr size_t Chunks = 40;
    ChunkRing ring(Slots, 16, 2);
    std::atomic<size_t> published {0};
    std::atomic<size_t> slowReleased {0};
    std::atomic<size_t> mostAhead {0};

    std::thread fast([&] { (void)consumeAll(ring, 0); });
    std::thread slow([&] {
        for (size_t i = 0; i < 5; ++i) {
            ASSERT_NE(ring.next(1), nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ring.release(1);
            ++slowReleased;
        }
        ring.detach(1);
    });
    for (size_t i = 0; i < Chunks; ++i) {
        Chunk* chunk = ring.acquire();
        ASSERT_NE(chunk, nullptr);
        // Before the slow consumer leaves, what is out must fit the ring.
        if (slowReleased.load() < 5)
            mostAhead = std::max(mostAhead.load(), published.load() - slowReleased.load());
        chunk->size = 1;
        ring.publish();
        ++published;
    }
    ring.finish();
    fast.join();
    slow.join();
    EXPECT_LE(mostAhead.load(), Slots);
    EXPECT_TRUE(ring.drained(0));
}

// abort() ends the stream at once for a producer waiting for room and a
// consumer waiting for data.
TEST(ChunkRing, AbortReleasesEveryWaitingThread)
{
    ChunkRing full(1, 8, 1);
    ASSERT_NE(full.acquire(), nullptr);
    full.publish(); // the only slot is now out, and nobody reads it
    Chunk* afterAbort = reinterpret_cast<Chunk*>(1);
    std::thread producer([&] { afterAbort = full.acquire(); });

    ChunkRing empty(2, 8, 1);
    const Chunk* nextAfterAbort = reinterpret_cast<const Chunk*>(1);
    std::thread consumer([&] { nextAfterAbort = empty.next(0); });

    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    full.abort();
    empty.abort();
    producer.join();
    consumer.join();
    EXPECT_EQ(afterAbort, nullptr);
    EXPECT_EQ(nextAfterAbort, nullptr);
    EXPECT_TRUE(full.aborted());
    EXPECT_FALSE(empty.drained(0));
}
