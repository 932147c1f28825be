#include "stream/StreamPipeline.h"

#include "core/ErrorInfo.h"
#include "core/SystemError.h"
#include "stream/ChunkRing.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace PxaUtils;

namespace {

// A producer that would go on for ever: only an aborted ring stops it.
void produceForEver(ChunkRing& ring)
{
    while (Chunk* chunk = ring.acquire()) {
        chunk->size = 1;
        ring.publish();
    }
}

void consumeToTheEnd(ChunkRing& ring, size_t index)
{
    while (ring.next(index))
        ring.release(index);
}

} // namespace

// The first stage to fail stops every other, on every ring; its error and
// file are the ones kept, and join() returns with every thread done.
TEST(StreamPipeline, AFailingStageStopsAllAndItsErrorIsKept)
{
    ChunkRing first(2, 8, 2);
    ChunkRing second(2, 8, 1);
    std::atomic<int> returned {0};
    StreamPipeline pipeline;
    pipeline.addRing(first);
    pipeline.addRing(second);
    const ErrorInfo failure(ErrorCode::FileChanged, CategorySystem);

    pipeline.run([&] { produceForEver(first); ++returned; });
    pipeline.run([&] { produceForEver(second); ++returned; });
    pipeline.run([&] { consumeToTheEnd(first, 0); ++returned; });
    pipeline.run([&] { consumeToTheEnd(second, 0); ++returned; });
    pipeline.run([&] {
        for (int i = 0; i < 3 && first.next(1); ++i)
            first.release(1);
        pipeline.fail(failure, 5);
        ++returned;
    });
    pipeline.join();
    // A later failure (here after the stop) does not replace the first.
    pipeline.fail(ErrorInfo(ErrorCode::InvalidData, CategorySystem), 9);

    EXPECT_EQ(returned.load(), 5);
    EXPECT_TRUE(pipeline.failed());
    EXPECT_EQ(pipeline.error().code(), failure.code());
    EXPECT_EQ(pipeline.error().category(), failure.category());
    EXPECT_EQ(pipeline.failedFile(), 5);
    EXPECT_TRUE(first.aborted());
    EXPECT_TRUE(second.aborted());
}

// A pipeline that goes away with its threads still waiting (an early return
// of its owner) stops and joins them itself.
TEST(StreamPipeline, GoingAwayStopsAndJoinsEveryThread)
{
    ChunkRing ring(1, 8, 1);
    std::atomic<int> returned {0};
    {
        StreamPipeline pipeline;
        pipeline.addRing(ring);
        pipeline.run([&] { produceForEver(ring); ++returned; });
        pipeline.run([&] {
            (void)ring.next(0); // takes one chunk and never gives it back
            ++returned;
        });
    }
    EXPECT_EQ(returned.load(), 2);
    EXPECT_TRUE(ring.aborted());
}

// abortAll() is a stop: every ring ends, but nothing counts as failed.
TEST(StreamPipeline, AStopIsNoFailure)
{
    ChunkRing ring(2, 8, 1);
    StreamPipeline pipeline;
    pipeline.addRing(ring);
    pipeline.run([&] { produceForEver(ring); });
    pipeline.run([&] { consumeToTheEnd(ring, 0); });
    pipeline.abortAll();
    pipeline.join();
    EXPECT_FALSE(pipeline.failed());
    EXPECT_TRUE(pipeline.error().ok());
    EXPECT_EQ(pipeline.failedFile(), -1);
}
