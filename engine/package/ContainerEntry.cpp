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
// costs few system calls. Reports are made after each piece, in order, with
// the totals and done values of block-by-block copying.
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

// The result of moving one piece of data from one file to another.
struct Moved {
    size_t bytes = 0;        // bytes that reached the output
    bool endOfInput = false; // the input ended before the piece was complete
    bool failed = false;     // a read or write failed; `error` holds its code
    uint32_t error = 0;
};

// Moves up to `want` bytes from `in` (at *inOffset, advanced, or at its file
// position when inOffset is null) to `out` at its file position. The kernel
// copies between files where it can; otherwise, or once it has refused,
// the bytes go through `buffer`.
Moved moveBytes(NativeHandle in, uint64_t* inOffset, NativeHandle out, uint8_t* buffer, size_t want,
                bool& kernelCopy)
{
    Moved moved;
    while (kernelCopy && moved.bytes < want) {
        loff_t offset = inOffset ? static_cast<loff_t>(*inOffset) : 0;
        const ssize_t n = ::copy_file_range(in, inOffset ? &offset : nullptr, out, nullptr, want - moved.bytes, 0);
        if (n > 0) {
            moved.bytes += static_cast<size_t>(n);
            if (inOffset)
                *inOffset += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Files the kernel cannot copy between (other file systems, special
        // files) and its reports of an end of input are left to plain reads
        // and writes, which also tell a failed read from a failed write.
        if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
            || errno == EBADF || errno == ETXTBSY) {
            if (n < 0)
                kernelCopy = false;
            break;
        }
        moved.failed = true;
        moved.error = lastSystemError();
        return moved;
    }
    if (moved.bytes == want)
        return moved;

    const size_t rest = want - moved.bytes;
    size_t got = 0;
    const bool readOk = inOffset ? readFileAt(in, buffer, rest, *inOffset, got) : readFile(in, buffer, rest, got);
    const uint32_t readError = readOk ? 0 : lastSystemError();
    size_t written = 0;
    const bool writeOk = writeFile(out, buffer, got, written);
    moved.bytes += written;
    if (inOffset)
        *inOffset += written;
    if (!writeOk) {
        moved.failed = true;
        moved.error = lastSystemError();
    } else if (!readOk) {
        moved.failed = true;
        moved.error = readError;
    } else if (got < rest) {
        moved.endOfInput = true;
    }
    return moved;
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

bool ContainerEntry::isSignature() const
{
    return !isEnvelope() && (m_flags & SignatureEntry) != 0;
}

bool ContainerEntry::readData(size_t limit, std::vector<uint8_t>& data) const
{
    if (m_containerHandle == InvalidHandle || m_dataSize > limit)
        return false;
    data.resize(static_cast<size_t>(m_dataSize));
    size_t got = 0;
    return readFileAt(m_containerHandle, data.data(), data.size(), m_dataOffset, got) && got == data.size();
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
    bool kernelCopy = true;
    uint64_t done = 0;
    while (result.ok() && done < dataSize) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, dataSize - done));
        const Moved moved = moveBytes(m_sourceHandle, nullptr, container, buffer.get(), want, kernelCopy);
        // Blocks are reported once they are in the container; after a failure
        // only the whole blocks before it count.
        const size_t reported = moved.failed ? wholeBlocks(moved.bytes) : moved.bytes;
        if (!reportBlocks(m_callback, m_userParameter, WritingFile, dataSize, done, done + reported)) {
            result.setCategory(CategoryCancelled);
            break;
        }
        done += reported;
        if (moved.failed) {
            result = ErrorInfo(moved.error, CategorySystem);
            break;
        }
        if (moved.endOfInput) {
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
    bool kernelCopy = true;
    uint64_t offset = m_dataOffset;
    uint64_t done = 0;
    while (done < m_dataSize) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, m_dataSize - done));
        const Moved moved = moveBytes(m_containerHandle, &offset, target, buffer.get(), want, kernelCopy);
        // Every block must arrive whole; a short one (data past the end of
        // the container) fails after the whole blocks before it.
        const bool complete = moved.bytes == want;
        const size_t reported = complete ? moved.bytes : wholeBlocks(moved.bytes);
        if (!reportBlocks(m_callback, m_userParameter, ExtractingFile, m_dataSize, done, done + reported))
            return ErrorInfo(ErrorCode::Cancelled, CategorySystem);
        done += reported;
        if (!complete)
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
