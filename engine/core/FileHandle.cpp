#include "core/FileHandle.h"

#include "core/Utf.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

FileHandle::FileHandle(NativeHandle handle)
    : m_handle(handle)
{
}

FileHandle::~FileHandle()
{
    if (isValid())
        ::close(m_handle);
}

bool FileHandle::open(const std::u16string& path, uint32_t disposition, uint32_t access, uint32_t share)
{
    if (isValid())
        ::close(m_handle);
    m_handle = InvalidHandle;
    m_path = path;
    m_disposition = disposition;
    m_access = access;
    m_shareMode = share;

    int flags = O_CLOEXEC;
    const bool read = access & FileAccess::Read;
    const bool write = access & FileAccess::Write;
    if (read && write)
        flags |= O_RDWR;
    else if (write)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    // Create-or-truncate without O_TRUNC: truncating a file that is already
    // empty (a temporary file just made) would make ext4 flush the whole file
    // when it is closed, which stalls large packages. A file with content is
    // truncated below.
    if (disposition == FileDisposition::CreateAlways)
        flags |= O_CREAT;
    else if (disposition != FileDisposition::OpenExisting) {
        errno = EINVAL;
        return false;
    }
    const std::string native = toUtf8(path);
    int fd;
    do {
        fd = ::open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
        // A folder opens like a file on POSIX; the engine's files never are
        // folders, so refuse it here rather than fail at the first read.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            fd = -1;
            errno = EISDIR;
        } else if (disposition == FileDisposition::CreateAlways && S_ISREG(st.st_mode) && st.st_size > 0
                   && ::ftruncate(fd, 0) != 0) {
            const int err = errno;
            ::close(fd);
            fd = -1;
            errno = err;
        }
    }
    m_handle = fd < 0 ? InvalidHandle : fd;
    return isValid();
}

void FileHandle::reset()
{
    m_handle = InvalidHandle;
    m_path.clear();
    m_shareMode = 0;
    m_access = 0;
    m_disposition = 0;
}

bool FileHandle::close(bool closeHandle)
{
    bool closed = false;
    if (isValid() && closeHandle)
        closed = ::close(m_handle) == 0;
    reset();
    return closed;
}

bool FileHandle::closeAndDelete()
{
    const std::u16string path = m_path;
    bool closed = false;
    if (isValid())
        closed = ::close(m_handle) == 0;
    reset();
    if (!closed)
        return false;
    return ::unlink(toUtf8(path).c_str()) == 0;
}

NativeHandle FileHandle::release()
{
    const NativeHandle handle = m_handle;
    reset();
    return handle;
}

} // namespace PxaUtils
