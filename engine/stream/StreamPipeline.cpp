#include "stream/StreamPipeline.h"

namespace PxaUtils {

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

} // namespace PxaUtils
