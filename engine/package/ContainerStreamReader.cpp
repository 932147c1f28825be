#include "package/ContainerStreamReader.h"

#include "core/SystemError.h"

#include <algorithm>

namespace PxaUtils {

namespace {

ErrorInfo damaged()
{
    return ErrorInfo(ErrorCode::BadFormat, CategorySystem);
}

} // namespace

ContainerStreamReader::ContainerStreamReader(Sink& sink)
    : m_sink(sink)
{
    m_field.reserve(ContainerHeaderSize);
}

bool ContainerStreamReader::collect(const uint8_t*& data, size_t& size, size_t need)
{
    const size_t take = std::min(size, need - m_field.size());
    m_field.insert(m_field.end(), data, data + take);
    data += take;
    size -= take;
    return m_field.size() == need;
}

ErrorInfo ContainerStreamReader::startData()
{
    const ErrorInfo begun = m_sink.beginEntry(m_entry, decodeEntryName(m_field.data(), m_field.size()));
    m_field.clear();
    if (!begun.ok())
        return begun;
    m_remaining = m_entry.dataSize;
    m_state = State::Data;
    if (m_remaining == 0) {
        const ErrorInfo ended = m_sink.endEntry();
        if (!ended.ok())
            return ended;
        m_state = --m_entriesLeft == 0 ? State::Done : State::EntryHeader;
    }
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo ContainerStreamReader::feed(const uint8_t* data, size_t size)
{
    while (size > 0) {
        switch (m_state) {
        case State::Header:
            if (!collect(data, size, ContainerHeaderSize))
                break;
            m_header = ContainerHeader::decode(m_field.data());
            m_field.clear();
            if (m_header.magic != ContainerMagic || m_header.entryCount == 0)
                return damaged();
            m_entriesLeft = m_header.entryCount;
            m_state = State::EntryHeader;
            break;
        case State::EntryHeader:
            if (!collect(data, size, EntryHeaderSize))
                break;
            m_entry = EntryHeader::decode(m_field.data());
            m_field.clear();
            if (m_entry.magic != ContainerMagic || m_entry.nameLength > MaxNameField)
                return damaged();
            m_state = State::Name;
            if (m_entry.nameLength == 0) {
                const ErrorInfo started = startData();
                if (!started.ok())
                    return started;
            }
            break;
        case State::Name:
            if (!collect(data, size, m_entry.nameLength))
                break;
            {
                const ErrorInfo started = startData();
                if (!started.ok())
                    return started;
            }
            break;
        case State::Data: {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(size, m_remaining));
            const ErrorInfo written = m_sink.entryData(data, take);
            if (!written.ok())
                return written;
            data += take;
            size -= take;
            m_remaining -= take;
            if (m_remaining == 0) {
                const ErrorInfo ended = m_sink.endEntry();
                if (!ended.ok())
                    return ended;
                m_state = --m_entriesLeft == 0 ? State::Done : State::EntryHeader;
            }
            break;
        }
        case State::Done:
            return ErrorInfo(0, CategorySuccess);
        }
    }
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo ContainerStreamReader::finish()
{
    return m_state == State::Done ? ErrorInfo(0, CategorySuccess) : damaged();
}

} // namespace PxaUtils
