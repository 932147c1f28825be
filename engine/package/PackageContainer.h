#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"
#include "core/Progress.h"
#include "package/ContainerEntry.h"
#include "package/ContainerHeader.h"

#include <cstdint>

namespace PxaUtils {

// Reader of the container format: a 32-byte header (magic, MD5 digest of
// everything from offset 20 on, content type, version, entry count) followed
// by the entries back to back, each a 20-byte entry header, its UTF-16LE name
// with NUL, and its data. (The engine writes packages as a stream; a writer
// of whole containers exists for the tests only, in tests/support.)
//
// openForReading (which validates) or openUnverified, listEntries, then
// ContainerEntry::readData or copyDataTo per entry, close.
class PackageContainer {
public:
    PackageContainer() = default;
    ~PackageContainer();
    PackageContainer(const PackageContainer&) = delete;
    PackageContainer& operator=(const PackageContainer&) = delete;

    // Callback and user parameter for the Hashing and EngineError reports of
    // openForReading.
    void setCallback(ProgressCallback callback, UserParameter* userParameter);

    // Closes the handle and resets.
    void close();

    // Validates the container behind a handle open for reading: magic,
    // non-zero entry count and digest. On success keeps the handle (owned)
    // and the header; on failure reports EngineError through the callback
    // (when there are a callback and a user parameter), closes the handle and
    // returns ErrorInfo::damaged(), ErrorCode::NteBadUid, or the system error of a failed read.
    [[nodiscard]] ErrorInfo openForReading(NativeHandle handle);
    // Reads the header of the container behind a handle open for reading and
    // checks its magic and entry count, without the digest (a streaming
    // reader computes that as it goes). On success keeps the handle (owned);
    // on failure leaves it to the caller: ErrorInfo::damaged() or the system error.
    [[nodiscard]] ErrorInfo openUnverified(NativeHandle handle);
    // Reads the entry table; entries are appended to `entries` (the caller
    // owns them). ErrorCode::InvalidHandle without a handle or entries; ErrorInfo::damaged() for a damaged
    // or truncated table, with `entries` emptied.
    [[nodiscard]] ErrorInfo listEntries(ContainerEntries& entries) const;

    [[nodiscard]] uint32_t contentType() const { return m_header.contentType; }
    [[nodiscard]] uint32_t entryCount() const { return m_header.entryCount; }
    [[nodiscard]] NativeHandle handle() const { return m_handle; }
    [[nodiscard]] const ContainerHeader& header() const { return m_header; }
    [[nodiscard]] const ProgressCallback& callback() const { return m_callback; }
    [[nodiscard]] UserParameter* userParameter() const { return m_userParameter; }

private:
    [[nodiscard]] ErrorInfo validate(NativeHandle handle, ContainerHeader& header) const;
    void closeHandle();
    [[nodiscard]] bool releaseForReading(NativeHandle handle);

    ContainerHeader m_header;
    NativeHandle m_handle = InvalidHandle;
    ProgressCallback m_callback = nullptr;
    UserParameter* m_userParameter = nullptr;
};

} // namespace PxaUtils
