#pragma once

#include "stream/ChunkRing.h"
#include "core/ErrorInfo.h"
#include "core/FileHandle.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

namespace PxaUtils {

// The shared fate of the threads of one streaming operation: the first
// failure is kept and ends every ring at once, so that every thread returns
// within one chunk of work.
class StreamPipeline {
public:
    StreamPipeline() = default;
    ~StreamPipeline();
    StreamPipeline(const StreamPipeline&) = delete;
    StreamPipeline& operator=(const StreamPipeline&) = delete;

    void addRing(ChunkRing& ring);
    // Runs `work` on a thread of its own; join() waits for all of them.
    template <class Work>
    void run(Work&& work)
    {
        m_threads.emplace_back(std::forward<Work>(work));
    }
    void join();

    // Keeps the first failure (with the index of the file it concerns, or
    // -1) and aborts every ring.
    void fail(const ErrorInfo& error, int64_t file = -1);
    // Aborts every ring without a failure of its own (a stop).
    void abortAll();
    [[nodiscard]] bool failed() const { return m_failed.load(); }
    [[nodiscard]] ErrorInfo error() const;
    [[nodiscard]] int64_t failedFile() const;

private:
    std::vector<ChunkRing*> m_rings;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::atomic<bool> m_failed {false};
    ErrorInfo m_error;
    int64_t m_file = -1;
};

// The producer's side of a ring: bytes are copied (or read) into the current
// chunk, which goes to the consumers once full. Each piece is recorded as a
// segment with its tag (a file's index, -1 for the container's own bytes).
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

// Consumer `index` of `ring`: writes every chunk to `fd` at its stream
// position plus `offset`. A failed write fails the pipeline with the
// system's reason. With `writeBack` (for a file that is synced once
// complete) the kernel is asked to start writing each few MiB to the disk as
// soon as they are written, so that the disk works while the pipeline does
// and the final sync finds little left to do.
void writeStream(ChunkRing& ring, size_t index, NativeHandle fd, uint64_t offset, StreamPipeline& pipeline,
                 bool writeBack = false);

// Writes all bytes at an absolute offset; false with errno set (ENOSPC when
// the kernel gave no reason for a short write).
[[nodiscard]] bool writeAllAt(NativeHandle fd, const uint8_t* data, size_t size, uint64_t offset);

// Ring sizes of the streaming operations: a few buffers of 1 MiB per ring,
// so memory stays flat and far below 64 MiB whatever the package size.
constexpr size_t StreamRingSlots = 6;
constexpr size_t StreamChunkSize = 1024 * 1024;

} // namespace PxaUtils
