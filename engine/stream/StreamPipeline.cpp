#include "stream/StreamPipeline.h"

#include "core/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

// How much written data makes one writeback request.
constexpr uint64_t WriteBackStep = 8 * 1024 * 1024;

} // namespace

StreamPipeline::~StreamPipeline()
{
    abortAll();
    join();
}

void StreamPipeline::addRing(ChunkRing& ring)
{
    m_rings.push_back(&ring);
}

void StreamPipeline::join()
{
    for (std::thread& thread : m_threads)
        if (thread.joinable())
            thread.join();
    m_threads.clear();
}

void StreamPipeline::fail(const ErrorInfo& error, int64_t file)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_failed.load()) {
            m_error = error;
            m_file = file;
            m_failed.store(true);
        }
    }
    abortAll();
}

void StreamPipeline::abortAll()
{
    for (ChunkRing* ring : m_rings)
        ring->abort();
}

ErrorInfo StreamPipeline::error() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

int64_t StreamPipeline::failedFile() const
{
    const std::lock_guard lock(m_mutex);
    return m_file;
}

RingWriter::RingWriter(ChunkRing& ring, uint64_t position)
    : m_ring(ring)
    , m_position(position)
{
}

Chunk* RingWriter::room()
{
    if (m_chunk && m_chunk->size == m_chunk->capacity) {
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

bool writeAllAt(NativeHandle fd, const uint8_t* data, size_t size, uint64_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

void writeStream(ChunkRing& ring, size_t index, NativeHandle fd, uint64_t offset, StreamPipeline& pipeline,
                 bool writeBack)
{
    // Start of the bytes not yet handed to the kernel's writeback.
    uint64_t unflushed = offset;
    while (const Chunk* chunk = ring.next(index)) {
        const uint64_t at = offset + chunk->position;
        const bool written = writeAllAt(fd, chunk->data, chunk->size, at);
        const ErrorInfo error(written ? 0 : lastSystemError(), CategorySystem);
        ring.release(index);
        if (!written) {
            pipeline.fail(error);
            return;
        }
        // Only a hint: a file system without it still gets the final sync.
        const uint64_t end = at + chunk->size;
        if (writeBack && end >= unflushed + WriteBackStep) {
            (void)::sync_file_range(fd, static_cast<off_t>(unflushed), static_cast<off_t>(end - unflushed),
                                    SYNC_FILE_RANGE_WRITE);
            unflushed = end;
        }
    }
}

} // namespace PxaUtils
