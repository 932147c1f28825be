// The ring's buffers carry plaintext, so the ring wipes them before it gives
// their memory back. This program replaces operator new[] and delete[] (which
// only a program of its own may do) to look at the buffers' bytes at the
// moment they are freed.

#include "stream/ChunkRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t Slots = 2;
constexpr size_t Capacity = 4096;

std::atomic<const void*> watched {nullptr};
std::array<uint8_t, Slots * Capacity> atFree {};
std::atomic<bool> freed {false};

void look(void* p) noexcept
{
    if (p && p == watched.load()) {
        std::memcpy(atFree.data(), p, atFree.size());
        freed = true;
    }
}

} // namespace

void* operator new[](std::size_t size)
{
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept
{
    look(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    look(p);
    std::free(p);
}

using namespace PxaUtils;

TEST(ChunkRing, WipesEveryBufferBeforeItsMemoryIsFreed)
{
    {
        ChunkRing ring(Slots, Capacity, 1);
        // Both buffers in turn, the first one twice: a recycled buffer too
        // holds plaintext until the ring goes away.
        for (int round = 0; round < 3; ++round) {
            Chunk* chunk = ring.acquire();
            ASSERT_NE(chunk, nullptr);
            if (round == 0)
                watched = chunk->data; // the first buffer starts the storage
            std::memset(chunk->data, 0xA5, chunk->capacity);
            chunk->size = chunk->capacity;
            ring.publish();
            const Chunk* seen = ring.next(0);
            ASSERT_EQ(seen, chunk);
            EXPECT_EQ(seen->data[Capacity - 1], 0xA5);
            ring.release(0);
        }
    }
    ASSERT_TRUE(freed.load());
    EXPECT_TRUE(std::all_of(atFree.begin(), atFree.end(), [](uint8_t b) { return b == 0; }));
}
