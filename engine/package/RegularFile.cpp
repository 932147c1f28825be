/*
 * Opens a path without blocking, checks the type on the open descriptor, and only then hands it
 * out.
 */
#include "package/RegularFile.h"

#include "core/SystemError.h"
#include "core/Utf.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

ErrorInfo openRegularFile(const std::u16string& path, NativeHandle& handle)
{
    return openRegularFile(toUtf8(path), handle);
}

ErrorInfo openRegularFile(const std::string& native, NativeHandle& handle)
{
    handle = InvalidHandle;
    int fd;
    do {
        fd = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ErrorInfo(lastSystemError(), CategorySystem);
    // Asking the descriptor rather than the path ensures that the file checked is the file opened.
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // The error is taken before close, which may overwrite errno.
        const ErrorInfo result(lastSystemError(), CategorySystem);
        ::close(fd);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return ErrorInfo(ErrorCode::AccessDenied, CategorySystem);
    }
    // O_NONBLOCK served only the open; the caller gets a descriptor with ordinary blocking reads.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    handle = fd;
    return ErrorInfo(0, CategorySuccess);
}

} // namespace PxaUtils
