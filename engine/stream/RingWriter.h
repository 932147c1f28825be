#pragma once

#include "stream/ChunkRing.h"

#include <cstddef>
#include <cstdint>

namespace PxaUtils {

// The producer's side of a ring: bytes are copied (or read) into the current
// chunk, which goes to the consumers once full. Each piece of a file is
// recorded as a segment with its tag (the file's index); the container's own
// bytes (tag -1) are not.
class RingWriter {
public:
    RingWriter(ChunkRing& ring, uint64_t position);

    // The current chunk, with at least one free byte; null once aborted.
    [[nodiscard]] Chunk* room();
    // Records `size` bytes just put into room()'s free space.
    void advance(size_t size, int64_t tag = -1, bool last = false);
    // Copies bytes into the stream; false once aborted.
    [[nodiscard]] bool put(const void* data, size_t size, int64_t tag = -1);
    // Hands a partly filled chunk to the consumers.
    void flush();
    // Flushes and ends the stream.
    void finish();
    [[nodiscard]] uint64_t position() const { return m_position; }

private:
    ChunkRing& m_ring;
    Chunk* m_chunk = nullptr;
    uint64_t m_position;
};

} // namespace PxaUtils
