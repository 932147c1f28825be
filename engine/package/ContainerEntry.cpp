#include "package/ContainerEntry.h"

#include "core/FileIo.h"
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

// Moves up to `want` bytes from `in` at `inOffset` (advanced) to `out` at its
// file position and returns how many reached `out`; fewer than `want` when a
// read or write failed or the input ended. The kernel copies between files
// where it can; otherwise, or once it has refused, the bytes go through
// `buffer`.
size_t moveBytes(NativeHandle in, uint64_t& inOffset, NativeHandle out, uint8_t* buffer, size_t want,
                 bool& kernelCopy)
{
    size_t moved = 0;
    while (kernelCopy && moved < want) {
        loff_t offset = static_cast<loff_t>(inOffset);
        const ssize_t n = ::copy_file_range(in, &offset, out, nullptr, want - moved, 0);
        if (n > 0) {
            moved += static_cast<size_t>(n);
            inOffset += static_cast<uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Files the kernel cannot copy between (other file systems, special
        // files) and its reports of an end of input are left to plain reads
        // and writes.
        if (n == 0 || errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP
            || errno == EBADF || errno == ETXTBSY) {
            if (n < 0)
                kernelCopy = false;
            break;
        }
        return moved;
    }
    if (moved == want)
        return moved;

    size_t got = 0;
    (void)readFileAt(in, buffer, want - moved, inOffset, got);
    size_t written = 0;
    (void)writeFile(out, buffer, got, written);
    inOffset += written;
    return moved + written;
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
        const size_t moved = moveBytes(m_containerHandle, offset, target, buffer.get(), want, kernelCopy);
        // Every block must arrive whole; a short one (data past the end of
        // the container) fails after the whole blocks before it.
        const bool complete = moved == want;
        const size_t reported = complete ? moved : wholeBlocks(moved);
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
