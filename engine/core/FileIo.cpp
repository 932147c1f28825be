/*
 * Wraps the POSIX read, write, seek and stat calls so that callers see whole transfers instead of
 * partial ones. The transfer loops repeat a call that a signal interrupted and otherwise go on
 * from the byte where the last one ended. A caller must look at errno right after a failure,
 * before another system call can change it.
 */
#include "core/FileIo.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

// True with got < size means the file ended first; on failure got still counts the bytes already
// read.
bool readFile(NativeHandle fd, void* buffer, size_t size, size_t& got)
{
    got = 0;
    auto* p = static_cast<char*>(buffer);
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool readFileAt(NativeHandle fd, void* buffer, size_t size, uint64_t offset, size_t& got)
{
    got = 0;
    auto* p = static_cast<char*>(buffer);
    while (got < size) {
        // With offset 100 and 4 bytes already read, the next call starts at 104.
        const ssize_t n = ::pread(fd, p + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool writeFile(NativeHandle fd, const void* buffer, size_t size)
{
    size_t written = 0;
    return writeFile(fd, buffer, size, written);
}

bool writeFile(NativeHandle fd, const void* buffer, size_t size, size_t& written)
{
    const auto* p = static_cast<const char*>(buffer);
    written = 0;
    while (written < size) {
        const ssize_t n = ::write(fd, p + written, size - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A zero result sets no errno and could repeat forever, so it ends the loop as a full
        // disk.
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

bool seekTo(NativeHandle fd, uint64_t position)
{
    // A larger value would turn negative in the cast to off_t.
    if (position > static_cast<uint64_t>(INT64_MAX)) {
        errno = EINVAL;
        return false;
    }
    return ::lseek(fd, static_cast<off_t>(position), SEEK_SET) >= 0;
}

bool seekBy(NativeHandle fd, int64_t distance, uint64_t* newPosition)
{
    const off_t pos = ::lseek(fd, static_cast<off_t>(distance), SEEK_CUR);
    if (pos < 0)
        return false;
    if (newPosition)
        *newPosition = static_cast<uint64_t>(pos);
    return true;
}

bool currentPosition(NativeHandle fd, uint64_t& position)
{
    // Moving by 0 only reports the position; a pipe fails here and leaves the output untouched.
    const off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos < 0)
        return false;
    position = static_cast<uint64_t>(pos);
    return true;
}

bool fileSize(NativeHandle fd, uint64_t& size)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

} // namespace PxaUtils
