#include "support/ContainerWriter.h"

#include "core/FileIo.h"
#include "core/FilePositionGuard.h"
#include "core/SystemError.h"
#include "crypto/ContainerDigest.h"
#include "package/EntryHeader.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>
#include <vector>

using namespace PxaUtils;

namespace PxaTest {

namespace {

// WritingFile is reported per 4096-byte block; data moves in pieces of up to
// 1 MiB (a whole number of blocks).
constexpr size_t ReportBlock = 4096;
constexpr size_t CopyChunk = 1024 * 1024;

ErrorInfo systemFailure()
{
    return ErrorInfo(lastSystemError(), CategorySystem);
}

// One report per block between two positions of the copy; false when the
// callback stops.
bool reportWritten(const SourceEntry& entry, uint64_t total, uint64_t from, uint64_t to)
{
    if (!entry.callback())
        return true;
    while (from < to) {
        from = std::min<uint64_t>(from + ReportBlock, to);
        if (!entry.callback()(WritingFile, total, from, entry.userParameter()))
            return false;
    }
    return true;
}

// Copies exactly dataSize bytes from the entry's source (its position is put
// back afterwards) to the container's current position. Blocks are reported
// once they are in the container; after a failure only the whole blocks
// before it count. A size that is a whole number of blocks ends with a report
// of the empty block.
ErrorInfo copySource(const SourceEntry& entry, NativeHandle container, uint64_t dataSize)
{
    FilePositionGuard guard(entry.source());
    UserParameter* parameter = entry.callback() ? entry.userParameter() : nullptr;
    const std::u16string* previousName = parameter ? parameter->currentName : nullptr;
    if (parameter)
        parameter->currentName = &entry.name();

    const uint64_t rounded = (dataSize + ReportBlock - 1) / ReportBlock * ReportBlock;
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(CopyChunk, std::max<uint64_t>(rounded, ReportBlock)));
    const auto buffer = std::make_unique_for_overwrite<uint8_t[]>(chunk);
    ErrorInfo result(0, CategorySuccess);
    uint64_t done = 0;
    while (result.ok() && done < dataSize) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk, dataSize - done));
        size_t got = 0;
        const bool readOk = readFile(entry.source(), buffer.get(), want, got);
        const uint32_t readError = readOk ? 0 : lastSystemError();
        size_t written = 0;
        const bool writeOk = writeFile(container, buffer.get(), got, written);
        const uint32_t writeError = writeOk ? 0 : lastSystemError();
        const bool failed = !readOk || !writeOk;
        const size_t reported = failed ? written - written % ReportBlock : written;
        if (!reportWritten(entry, dataSize, done, done + reported)) {
            result.setCategory(CategoryCancelled);
            break;
        }
        done += reported;
        if (failed)
            result = ErrorInfo(writeOk ? readError : writeError, CategorySystem);
        else if (got < want)
            result = ErrorInfo(ErrorCode::HandleEof, CategorySystem);
    }
    if (result.ok() && dataSize % ReportBlock == 0 && entry.callback()
        && !entry.callback()(WritingFile, dataSize, done, entry.userParameter()))
        result.setCategory(CategoryCancelled);

    if (parameter)
        parameter->currentName = previousName;
    return result;
}

} // namespace

ContainerWriter::~ContainerWriter()
{
    if (m_handle != InvalidHandle)
        ::close(m_handle);
}

void ContainerWriter::setCallback(ProgressCallback callback, UserParameter* userParameter)
{
    m_callback = std::move(callback);
    m_userParameter = userParameter;
}

ErrorInfo ContainerWriter::attach(NativeHandle handle, uint32_t contentType)
{
    if (handle < 0)
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    if (handle != m_handle && m_handle != InvalidHandle)
        ::close(m_handle);
    m_handle = handle;
    m_header = ContainerHeader();
    m_header.contentType = contentType;
    if (!seekTo(m_handle, ContainerHeaderSize))
        return systemFailure();
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo ContainerWriter::addEntry(const SourceEntry& entry)
{
    if (m_handle == InvalidHandle || entry.source() == InvalidHandle)
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    const std::u16string& name = entry.name();
    if (name.size() > (UINT32_MAX - 2) / 2)
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);

    uint64_t dataSize = 0;
    if (!fileSize(entry.source(), dataSize))
        dataSize = 0;
    const std::vector<uint8_t> bytes = entryHeaderBytes(entry.flags(), name, dataSize);
    if (!writeFile(m_handle, bytes.data(), bytes.size()))
        return systemFailure();
    if (dataSize > 0) {
        const ErrorInfo copied = copySource(entry, m_handle, dataSize);
        if (!copied.ok())
            return copied;
    }
    ++m_header.entryCount;
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo ContainerWriter::finishHeader()
{
    m_header.digest = Md5Digest {};
    const ContainerHeader::Bytes bytes = m_header.encode();
    if (!seekTo(m_handle, 0) || !writeFile(m_handle, bytes.data(), bytes.size()))
        return systemFailure();
    if (!seekTo(m_handle, ContainerDigestedOffset))
        return systemFailure();
    const std::optional<Md5Digest> digest = containerDigest(m_handle, m_callback, m_userParameter);
    if (!digest)
        return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
    m_header.digest = *digest;
    if (!seekTo(m_handle, ContainerDigestOffset) || !writeFile(m_handle, digest->data(), digest->size()))
        return systemFailure();
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo ContainerWriter::close()
{
    ErrorInfo result(0, CategorySuccess);
    if (m_handle != InvalidHandle && m_header.entryCount != 0)
        result = finishHeader();
    if (m_handle != InvalidHandle) {
        if (::close(m_handle) != 0 && errno != EINTR && result.ok())
            result = systemFailure();
        m_handle = InvalidHandle;
    }
    m_callback = nullptr;
    m_userParameter = nullptr;
    m_header = ContainerHeader();
    m_header.contentType = PlainContainer;
    return result;
}

} // namespace PxaTest
