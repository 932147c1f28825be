#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"
#include "core/Progress.h"
#include "package/EntryHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PxaUtils {

// One entry of a container as PackageContainer::listEntries found it: the
// container it was read from (not owned), with the position and size of its
// data.
class ContainerEntry {
public:
    ContainerEntry() = default;
    ContainerEntry(std::u16string name, NativeHandle containerHandle, uint64_t dataOffset, uint64_t dataSize,
                   uint32_t flags);

    // Copies the entry's data from its container to `target` at the target's
    // current position, reporting ExtractingFile after every 4096 bytes.
    // ErrorCode::InvalidHandle for an invalid handle or an empty entry; a system failure with code 0 for a failed or
    // short read or write (data past the end of the container); ErrorCode::Cancelled
    // when the callback answers false; success for a complete copy. The
    // container's file position is left unchanged.
    [[nodiscard]] ErrorInfo copyDataTo(NativeHandle target) const;

    void setCallback(ProgressCallback callback) { m_callback = callback; }
    void setUserParameter(UserParameter* userParameter) { m_userParameter = userParameter; }

    [[nodiscard]] const std::u16string& name() const { return m_name; }
    [[nodiscard]] NativeHandle containerHandle() const { return m_containerHandle; }
    [[nodiscard]] uint64_t dataOffset() const { return m_dataOffset; }
    [[nodiscard]] uint64_t dataSize() const { return m_dataSize; }
    [[nodiscard]] uint32_t flags() const { return m_flags; }
    [[nodiscard]] bool isEnvelope() const;
    // The sender's signature of an encrypted package: the SignatureEntry bit without the EnvelopeEntry bit.
    [[nodiscard]] bool isSignature() const;
    // The data of an entry read from a container, in memory: false when it
    // is larger than `limit` bytes or cannot be read whole. For the small
    // outer entries only; nothing is written anywhere.
    [[nodiscard]] bool readData(size_t limit, std::vector<uint8_t>& data) const;
    [[nodiscard]] const ProgressCallback& callback() const { return m_callback; }
    [[nodiscard]] UserParameter* userParameter() const { return m_userParameter; }

private:
    std::u16string m_name;
    NativeHandle m_containerHandle = InvalidHandle;
    uint64_t m_dataOffset = 0;
    uint64_t m_dataSize = 0;
    uint32_t m_flags = 0;
    ProgressCallback m_callback = nullptr;
    UserParameter* m_userParameter = nullptr;
};

using ContainerEntries = std::vector<ContainerEntry>;

// Gives every entry of the list the same callback and user parameter.
void setEntriesCallback(ContainerEntries& entries, ProgressCallback callback, UserParameter* userParameter);

} // namespace PxaUtils
