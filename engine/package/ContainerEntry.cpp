#include "package/ContainerEntry.h"

#include "core/FileIo.h"
#include "core/FilePositionGuard.h"
#include "core/SystemError.h"
#include "package/EntryHeader.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>
#include <utility>

namespace PxaUtils {

namespace {

// Progress is reported per 4096-byte block; data moves in pieces of up to
// 1 MiB (a whole number of blocks), so memory stays bounded and a large file
// costs few system calls.
constexpr size_t ReportBlock = 4096;
constexpr size_t CopyChunk = 1024 * 1024;

size_t chunkFor(uint64_t dataSize)
{
    const uint64_t rounded = (dataSize + ReportBlock - 1) / ReportBlock * ReportBlock;
    return static_cast<size_t>(std::min<uint64_t>(CopyChunk, std::max<uint64_t>(rounded, ReportBlock)));
}

size_t wholeBlocks(size_t bytes)
{
    return bytes - bytes % ReportBlock;
}

// Writes size bytes; `written` tells how many made it before a failure.
bool writeAll(NativeHandle fd, const uint8_t* data, size_t size, size_t& written)
{
    written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, data + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

// Reads up to size bytes at an absolute offset, stopping early only at the end
// of the file; `got` tells how many were read before a failure.
bool readAllAt(NativeHandle fd, uint8_t* data, size_t size, uint64_t offset, size_t& got)
{
    got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

// One report per block between two positions of a copy. The start is always a
// block boundary; the last block may be short. False when the callback stops.
bool reportBlocks(ProgressCallback callback, UserParameter* userParameter, uint32_t operation, uint64_t total,
                  uint64_t from, uint64_t to)
{
    if (!callback)
        return true;
    while (from < to) {
        from = std::min<uint64_t>(from + ReportBlock, to);
        if (!callback(operation, total, from, userParameter))
            return false;
    }
    return true;
}

} // namespace

ContainerEntry::ContainerEntry(std::u16string name, NativeHandle sourceHandle, uint32_t flags)
    : m_name(std::move(name))
    , m_sourceHandle(sourceHandle)
    , m_flags(flags)
{
}

ContainerEntry::ContainerEntry(std::u16string name, NativeHandle containerHandle, uint64_t dataOffset,
                               uint64_t dataSize, uint32_t flags)
    : m_name(std::move(name))
    , m_containerHandle(containerHandle)
    , m_dataOffset(dataOffset)
    , m_dataSize(dataSize)
    , m_flags(flags)
{
}

bool ContainerEntry::isEnvelope() const
{
    return (m_flags & EnvelopeEntry) != 0;
}

ErrorInfo ContainerEntry::copySourceTo(NativeHandle container, uint64_t dataSize) const
{
    ErrorInfo result(0, CategorySuccess);
    FilePositionGuard guard(m_sourceHandle);

    // The report names the entry; the previous name is put back afterwards,
    // because the entry may not outlive this call.
    const std::u16string* previousName = nullptr;
    if (m_callback && m_userParameter) {
        previousName = m_userParameter->currentName;
        m_userParameter->currentName = &m_name;
    }

    const size_t chunk = chunkFor(dataSize);
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(chunk);
    uint64_t done = 0;
    while (result.ok() && done < dataSize) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, dataSize - done));
        size_t got = 0;
        const bool readOk = readFile(m_sourceHandle, buffer.get(), want, got);
        uint32_t failure = readOk ? 0 : lastSystemError();
        // After a failed read, the whole blocks read before it still count.
        const size_t toWrite = readOk ? got : wholeBlocks(got);
        size_t written = 0;
        const bool writeOk = writeAll(container, buffer.get(), toWrite, written);
        if (!writeOk && readOk)
            failure = lastSystemError();
        const size_t reported = writeOk ? toWrite : wholeBlocks(written);
        if (!reportBlocks(m_callback, m_userParameter, WritingFile, dataSize, done, done + reported)) {
            result.setCategory(CategoryCancelled);
            break;
        }
        done += reported;
        if (!readOk || !writeOk) {
            result = ErrorInfo(failure, CategorySystem);
            break;
        }
        if (got < want) {
            // The source shrank after its size was recorded in the entry
            // header; the entry would not match its header.
            result = ErrorInfo(ErrorCode::HandleEof, CategorySystem);
            break;
        }
    }
    // A size that is a whole number of blocks ends with an empty block, which
    // is reported like any other.
    if (result.ok() && dataSize % ReportBlock == 0 && m_callback
        && !m_callback(WritingFile, dataSize, done, m_userParameter))
        result.setCategory(CategoryCancelled);

    if (m_callback && m_userParameter)
        m_userParameter->currentName = previousName;
    return result;
}

ErrorInfo ContainerEntry::copyDataTo(NativeHandle target) const
{
    if (target == InvalidHandle || m_containerHandle == InvalidHandle || m_dataSize == 0)
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    if (m_dataOffset > static_cast<uint64_t>(INT64_MAX) - m_dataSize)
        return ErrorInfo(0, CategorySystem);

    if (m_callback && m_userParameter)
        m_userParameter->currentName = &m_name;

    // Reads use absolute offsets, so the container's position is untouched.
    const size_t chunk = chunkFor(m_dataSize);
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(chunk);
    uint64_t done = 0;
    while (done < m_dataSize) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, m_dataSize - done));
        size_t got = 0;
        const bool readOk = readAllAt(m_containerHandle, buffer.get(), want, m_dataOffset + done, got);
        // Every block must be read whole; a short one (data past the end of
        // the container) fails after the whole blocks before it.
        const bool complete = readOk && got == want;
        const size_t toWrite = complete ? got : wholeBlocks(got);
        size_t written = 0;
        const bool writeOk = writeAll(target, buffer.get(), toWrite, written);
        const size_t reported = writeOk ? toWrite : wholeBlocks(written);
        if (!reportBlocks(m_callback, m_userParameter, ExtractingFile, m_dataSize, done, done + reported))
            return ErrorInfo(ErrorCode::Cancelled, CategorySystem);
        done += reported;
        if (!complete || !writeOk)
            return ErrorInfo(0, CategorySystem);
    }
    return ErrorInfo(0, CategorySuccess);
}

void setEntriesCallback(ContainerEntries& entries, ProgressCallback callback, UserParameter* userParameter)
{
    for (ContainerEntry& entry : entries) {
        entry.setCallback(callback);
        entry.setUserParameter(userParameter);
    }
}

} // namespace PxaUtils
