#pragma once

// The writer of the container format, for tests and benchmarks only: the
// engine never writes a container this way (it streams the package and writes
// its headers itself), but tests need containers of chosen entries to read
// back, damage and measure.

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"
#include "core/Progress.h"
#include "package/ContainerHeader.h"

#include <cstdint>
#include <string>

namespace PxaTest {

// One entry to be written: its stored name, the source open for reading (its
// bytes from the current position are copied in) and its flags (DataEntry,
// EnvelopeEntry, SignatureEntry). The writer reports WritingFile through the
// entry's callback, with the entry's name as the current name.
class SourceEntry {
public:
    SourceEntry(std::u16string name, PxaUtils::NativeHandle source, uint32_t flags)
        : m_name(std::move(name))
        , m_source(source)
        , m_flags(flags)
    {
    }
    void setCallback(PxaUtils::ProgressCallback callback) { m_callback = std::move(callback); }
    void setUserParameter(PxaUtils::UserParameter* userParameter) { m_userParameter = userParameter; }

    [[nodiscard]] const std::u16string& name() const { return m_name; }
    [[nodiscard]] PxaUtils::NativeHandle source() const { return m_source; }
    [[nodiscard]] uint32_t flags() const { return m_flags; }
    [[nodiscard]] const PxaUtils::ProgressCallback& callback() const { return m_callback; }
    [[nodiscard]] PxaUtils::UserParameter* userParameter() const { return m_userParameter; }

private:
    std::u16string m_name;
    PxaUtils::NativeHandle m_source = PxaUtils::InvalidHandle;
    uint32_t m_flags = 0;
    PxaUtils::ProgressCallback m_callback = nullptr;
    PxaUtils::UserParameter* m_userParameter = nullptr;
};

// attach, addEntry for every entry, then close, which writes the header and
// its digest.
class ContainerWriter {
public:
    ContainerWriter() = default;
    // Closes an owned handle without finishing a header.
    ~ContainerWriter();
    ContainerWriter(const ContainerWriter&) = delete;
    ContainerWriter& operator=(const ContainerWriter&) = delete;

    // Callback and user parameter for the Hashing reports of close.
    void setCallback(PxaUtils::ProgressCallback callback, PxaUtils::UserParameter* userParameter);

    // Takes ownership of a handle open for reading and writing, records the
    // content type and moves to offset 32. ErrorCode::InvalidHandle for an
    // invalid handle.
    [[nodiscard]] PxaUtils::ErrorInfo attach(PxaUtils::NativeHandle handle, uint32_t contentType);
    // Appends one entry. ErrorCode::InvalidData when nothing is attached or
    // the entry has no source; CategoryCancelled when the entry's callback
    // stopped the copy; ErrorCode::HandleEof when the source ended before the
    // size it had when the entry was started (the entry is then not counted).
    [[nodiscard]] PxaUtils::ErrorInfo addEntry(const SourceEntry& entry);
    // When at least one entry was added, writes header and digest
    // (ErrorCode::NteBadUid when the digest is stopped, which leaves a zero
    // digest). Then closes the handle, whatever happened, and resets.
    PxaUtils::ErrorInfo close();

    [[nodiscard]] uint32_t contentType() const { return m_header.contentType; }
    [[nodiscard]] uint32_t entryCount() const { return m_header.entryCount; }
    [[nodiscard]] PxaUtils::NativeHandle handle() const { return m_handle; }

private:
    [[nodiscard]] PxaUtils::ErrorInfo finishHeader();

    PxaUtils::ContainerHeader m_header;
    PxaUtils::NativeHandle m_handle = PxaUtils::InvalidHandle;
    PxaUtils::ProgressCallback m_callback = nullptr;
    PxaUtils::UserParameter* m_userParameter = nullptr;
};

} // namespace PxaTest
