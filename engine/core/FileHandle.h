#pragma once

#include <cstdint>
#include <string>

namespace PxaUtils {

// Access, share and disposition values, kept with their Windows numbers because
// they are part of what a FileHandle records.
namespace FileAccess {
constexpr uint32_t Read = 0x80000000u;
constexpr uint32_t Write = 0x40000000u;
constexpr uint32_t ReadWrite = Read | Write;
} // namespace FileAccess
namespace FileShare {
constexpr uint32_t Read = 1;
constexpr uint32_t ReadWrite = 3;
} // namespace FileShare
namespace FileDisposition {
constexpr uint32_t CreateAlways = 2; // create, or truncate an existing file
constexpr uint32_t OpenExisting = 3; // fail when the file is missing
} // namespace FileDisposition

using NativeHandle = int;
constexpr NativeHandle InvalidHandle = -1;

// Owning wrapper of a POSIX file descriptor, with the path and modes it was
// opened with. Ownership moves out with release(). Share modes have no POSIX
// equivalent; they are recorded only.
class FileHandle {
public:
    explicit FileHandle(NativeHandle handle = InvalidHandle);
    ~FileHandle();
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Stores path and modes (also on failure) and opens. True when open.
    bool open(const std::u16string& path, uint32_t disposition, uint32_t access, uint32_t share);

    [[nodiscard]] NativeHandle handle() const { return m_handle; }
    [[nodiscard]] bool isValid() const { return m_handle != InvalidHandle; }
    [[nodiscard]] const std::u16string& path() const { return m_path; }
    [[nodiscard]] uint32_t shareMode() const { return m_shareMode; }
    [[nodiscard]] uint32_t access() const { return m_access; }
    [[nodiscard]] uint32_t disposition() const { return m_disposition; }

    // Closes when closeHandle is true and resets the record; returns the
    // result of the close, or false when none was made.
    bool close(bool closeHandle = true);
    // Closes and, when that close succeeded, deletes the file at the path.
    bool closeAndDelete();
    // Hands the descriptor to the caller and resets the record without closing.
    [[nodiscard]] NativeHandle release();

private:
    void reset();

    NativeHandle m_handle;
    std::u16string m_path;
    uint32_t m_shareMode = 0;
    uint32_t m_access = 0;
    uint32_t m_disposition = 0;
};

} // namespace PxaUtils
