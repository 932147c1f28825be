#include "stream/RingWriter.h"

#include <algorithm>
#include <cstring>

namespace PxaUtils {

namespace {

// A chunk goes out once it holds this many segments, even when not full, so
// that a stream of many empty or tiny files keeps small segment lists.
constexpr size_t MaxSegments = 1024;

} // namespace

RingWriter::RingWriter(ChunkRing& ring, uint64_t position)
    : m_ring(ring)
    , m_position(position)
{
}

Chunk* RingWriter::room()
{
    if (m_chunk && (m_chunk->size == m_chunk->capacity || m_chunk->segments.size() >= MaxSegments)) {
        m_ring.publish();
        m_chunk = nullptr;
    }
    if (!m_chunk) {
        m_chunk = m_ring.acquire();
        if (m_chunk)
            m_chunk->position = m_position;
    }
    return m_chunk;
}

void RingWriter::advance(size_t size, int64_t tag, bool last)
{
    if (!m_chunk)
        return;
    // The stream's own bytes (tag -1) need no segment: only files' bytes are
    // looked up by their consumers.
    if (tag < 0) {
        m_chunk->size += size;
        m_position += size;
        return;
    }
    // Consecutive bytes of one source share a segment.
    if (!m_chunk->segments.empty()) {
        ChunkSegment& previous = m_chunk->segments.back();
        if (previous.tag == tag && !previous.last && previous.offset + previous.length == m_chunk->size) {
            previous.length += size;
            previous.last = last;
            m_chunk->size += size;
            m_position += size;
            return;
        }
    }
    m_chunk->segments.push_back(ChunkSegment {m_chunk->size, size, tag, last});
    m_chunk->size += size;
    m_position += size;
}

bool RingWriter::put(const void* data, size_t size, int64_t tag)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        Chunk* chunk = room();
        if (!chunk)
            return false;
        const size_t piece = std::min(size, chunk->capacity - chunk->size);
        std::memcpy(chunk->data + chunk->size, bytes, piece);
        advance(piece, tag);
        bytes += piece;
        size -= piece;
    }
    return true;
}

void RingWriter::flush()
{
    if (m_chunk && (m_chunk->size > 0 || !m_chunk->segments.empty()))
        m_ring.publish();
    m_chunk = nullptr;
}

void RingWriter::finish()
{
    flush();
    m_ring.finish();
}

} // namespace PxaUtils
