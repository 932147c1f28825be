#pragma once

#include "stream/ChunkRing.h"
#include "core/ErrorInfo.h"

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

// Ring sizes of the streaming operations: a few buffers of 1 MiB per ring,
// so memory stays flat and far below 64 MiB whatever the package size.
constexpr size_t StreamRingSlots = 6;
constexpr size_t StreamChunkSize = 1024 * 1024;

} // namespace PxaUtils
