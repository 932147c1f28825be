#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"
#include "core/Progress.h"
#include "package/EntryHeader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace PxaUtils {

class PackageContainer;

// One entry of a container. Entries made for writing carry the source file
// whose bytes the writer copies in; entries made by listEntries carry the
// container they were read from, with the position and size of their data.
// An entry owns neither handle.
class ContainerEntry {
public:
    ContainerEntry() = default;
    // An entry to be written: its stored name, the source open for reading,
    // and its flags (DataEntry or EnvelopeEntry).
    ContainerEntry(std::u16string name, NativeHandle sourceHandle, uint32_t flags);
    // An entry as listed from a container.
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
    [[nodiscard]] NativeHandle sourceHandle() const { return m_sourceHandle; }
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
    friend class PackageContainer;
    // Copies exactly dataSize bytes from the source's current position to the
    // container's current position, reporting WritingFile as it goes.
    [[nodiscard]] ErrorInfo copySourceTo(NativeHandle container, uint64_t dataSize) const;

    std::u16string m_name;
    NativeHandle m_sourceHandle = InvalidHandle;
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
