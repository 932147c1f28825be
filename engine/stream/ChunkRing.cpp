#include "stream/ChunkRing.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace PxaUtils {

ChunkRing::ChunkRing(size_t slots, size_t capacity, size_t consumers)
    : m_chunks(std::max<size_t>(slots, 1))
    , m_storage(std::make_unique_for_overwrite<uint8_t[]>(m_chunks.size() * capacity))
    , m_storageSize(m_chunks.size() * capacity)
    , m_consumed(consumers, 0)
    , m_detached(consumers, false)
{
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        m_chunks[i].data = m_storage.get() + i * capacity;
        m_chunks[i].capacity = capacity;
        m_chunks[i].segments.reserve(64);
    }
}

ChunkRing::~ChunkRing()
{
    ::explicit_bzero(m_storage.get(), m_storageSize);
}

uint64_t ChunkRing::slowest() const
{
    uint64_t least = std::numeric_limits<uint64_t>::max();
    for (size_t i = 0; i < m_consumed.size(); ++i)
        if (!m_detached[i])
            least = std::min(least, m_consumed[i]);
    return least == std::numeric_limits<uint64_t>::max() ? m_published : least;
}

Chunk* ChunkRing::acquire()
{
    std::unique_lock lock(m_mutex);
    m_space.wait(lock, [&] { return m_aborted || m_published - slowest() < m_chunks.size(); });
    if (m_aborted)
        return nullptr;
    Chunk& chunk = m_chunks[m_published % m_chunks.size()];
    chunk.size = 0;
    chunk.position = 0;
    chunk.segments.clear();
    return &chunk;
}

void ChunkRing::publish()
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_published;
    }
    m_data.notify_all();
}

void ChunkRing::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_data.notify_all();
}

const Chunk* ChunkRing::next(size_t index)
{
    std::unique_lock lock(m_mutex);
    m_data.wait(lock, [&] { return m_aborted || m_consumed[index] < m_published || m_finished; });
    if (m_aborted || m_consumed[index] >= m_published)
        return nullptr;
    return &m_chunks[m_consumed[index] % m_chunks.size()];
}

void ChunkRing::release(size_t index)
{
    {
        const std::lock_guard lock(m_mutex);
        ++m_consumed[index];
    }
    m_space.notify_all();
}

void ChunkRing::detach(size_t index)
{
    {
        const std::lock_guard lock(m_mutex);
        m_detached[index] = true;
    }
    m_space.notify_all();
}

void ChunkRing::abort()
{
    {
        const std::lock_guard lock(m_mutex);
        m_aborted = true;
    }
    m_space.notify_all();
    m_data.notify_all();
}

bool ChunkRing::aborted() const
{
    const std::lock_guard lock(m_mutex);
    return m_aborted;
}

bool ChunkRing::drained(size_t index) const
{
    const std::lock_guard lock(m_mutex);
    return m_finished && m_consumed[index] >= m_published;
}

} // namespace PxaUtils
