#include "package/PackageContainer.h"

#include "core/FileIo.h"
#include "core/FilePositionGuard.h"
#include "core/SystemError.h"
#include "crypto/ContainerDigest.h"
#include "package/EntryHeader.h"

#include <cerrno>
#include <unistd.h>
#include <utility>
#include <vector>

namespace PxaUtils {

namespace {

ErrorInfo systemFailure()
{
    return ErrorInfo(lastSystemError(), CategorySystem);
}

ErrorInfo notAContainer()
{
    return ErrorInfo(ErrorCode::BadFormat, CategorySystem);
}

// Reads exactly size bytes at an absolute offset; false on a failure or at the
// end of the file.
bool readExactlyAt(NativeHandle fd, uint8_t* data, size_t size, uint64_t offset)
{
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, data + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

PackageContainer::~PackageContainer()
{
    closeHandle();
}

void PackageContainer::closeHandle()
{
    if (m_handle != InvalidHandle)
        ::close(m_handle);
    m_handle = InvalidHandle;
}

void PackageContainer::setCallback(ProgressCallback callback, UserParameter* userParameter)
{
    m_callback = callback;
    m_userParameter = userParameter;
}

void PackageContainer::close()
{
    closeHandle();
    m_callback = nullptr;
    m_userParameter = nullptr;
    m_header = ContainerHeader();
    m_header.contentType = PlainContainer;
}

ErrorInfo PackageContainer::validate(NativeHandle handle, ContainerHeader& header) const
{
    FilePositionGuard guard(handle);
    uint8_t bytes[ContainerHeaderSize];
    size_t got = 0;
    if (!seekTo(handle, 0) || !readFile(handle, bytes, sizeof bytes, got))
        return systemFailure();
    if (got != sizeof bytes)
        return notAContainer();
    const ContainerHeader read = ContainerHeader::decode(bytes);
    if (read.magic != ContainerMagic || read.entryCount == 0)
        return notAContainer();
    if (!seekTo(handle, ContainerDigestedOffset))
        return systemFailure();
    const std::optional<Md5Digest> digest = containerDigest(handle, m_callback, m_userParameter);
    if (!digest)
        return ErrorInfo(ErrorCode::NteBadUid, CategorySystem);
    if (*digest != read.digest)
        return notAContainer();
    header = read;
    return ErrorInfo(0, CategorySuccess);
}

// Closes the file held so far (unless it is `handle` itself) before `handle`
// is read; false for an invalid handle.
bool PackageContainer::releaseForReading(NativeHandle handle)
{
    if (handle < 0)
        return false;
    if (handle != m_handle)
        closeHandle();
    m_handle = InvalidHandle;
    return true;
}

ErrorInfo PackageContainer::openForReading(NativeHandle handle)
{
    if (!releaseForReading(handle))
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);

    ContainerHeader header;
    const ErrorInfo result = validate(handle, header);
    if (!result.ok()) {
        if (m_callback && m_userParameter) {
            m_userParameter->error = result;
            (void)m_callback(EngineError, 0, 0, m_userParameter);
        }
        ::close(handle);
        return result;
    }
    m_handle = handle;
    m_header = header;
    return result;
}

ErrorInfo PackageContainer::openUnverified(NativeHandle handle)
{
    if (!releaseForReading(handle))
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    uint8_t bytes[ContainerHeaderSize];
    size_t got = 0;
    if (!readFileAt(handle, bytes, sizeof bytes, 0, got))
        return systemFailure();
    const ContainerHeader read = ContainerHeader::decode(bytes);
    if (got != sizeof bytes || read.magic != ContainerMagic || read.entryCount == 0)
        return notAContainer();
    m_handle = handle;
    m_header = read;
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo PackageContainer::listEntries(ContainerEntries& entries) const
{
    if (m_handle == InvalidHandle || m_header.entryCount == 0)
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);

    uint64_t size = 0;
    if (!fileSize(m_handle, size) || size < ContainerHeaderSize
        || m_header.entryCount > (size - ContainerHeaderSize) / EntryHeaderSize) {
        entries.clear();
        return notAContainer();
    }

    // Entries are read with absolute offsets and kept aside until the whole
    // table has been read; nothing is sized by a count or length from the
    // file beyond what the file itself holds.
    ContainerEntries listed;
    std::vector<uint8_t> nameField;
    uint64_t position = ContainerHeaderSize;
    bool ok = true;
    for (uint32_t i = 0; ok && i < m_header.entryCount; ++i) {
        uint8_t bytes[EntryHeaderSize];
        ok = position <= size && size - position >= EntryHeaderSize
            && readExactlyAt(m_handle, bytes, sizeof bytes, position);
        if (!ok)
            break;
        const EntryHeader header = EntryHeader::decode(bytes);
        position += EntryHeaderSize;
        ok = header.magic == ContainerMagic && header.nameLength <= MaxNameField
            && header.nameLength <= size - position;
        if (!ok)
            break;
        nameField.resize(header.nameLength);
        if (header.nameLength != 0)
            ok = readExactlyAt(m_handle, nameField.data(), nameField.size(), position);
        if (!ok)
            break;
        position += header.nameLength;
        // The data size is trusted (data reaching past the end fails when
        // copied), but the next position must stay a valid file offset.
        ok = header.dataSize <= static_cast<uint64_t>(INT64_MAX) - position;
        if (!ok)
            break;
        listed.emplace_back(decodeEntryName(nameField.data(), nameField.size()), m_handle, position, header.dataSize, header.flags);
        position += header.dataSize;
    }
    if (!ok) {
        entries.clear();
        return notAContainer();
    }
    for (ContainerEntry& entry : listed)
        entries.push_back(std::move(entry));
    return ErrorInfo(0, CategorySuccess);
}

} // namespace PxaUtils
