/*
 * Replaces a file's content as a whole. The bytes go into a temporary file in the same folder, are
 * synced to disk, and a rename then puts that file in the target's place. A failure before the
 * rename removes the temporary file and leaves the target as it was.
 */
#include "contacts/AtomicFile.h"

#include "core/SystemError.h"
#include "core/Utf.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PxaUtils {

namespace {

// Call this straight after the failing call: a close or unlink in between could overwrite the
// error it reads.
ErrorInfo systemFailure()
{
    return ErrorInfo(lastSystemError(), CategorySystem);
}

// write may take only part of the data: if 4096 of 10000 bytes are accepted, the loop goes on with
// the remaining 5904. An interrupted call is repeated.
bool writeAll(int fd, std::string_view bytes)
{
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// Makes the rename itself durable; a folder that cannot be synced (some file
// systems refuse) does not undo a rename that has already happened.
void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ErrorInfo writeFileAtomically(const std::u16string& path, std::string_view bytes)
{
    const std::string target = toUtf8(path);
    if (target.empty() || target.back() == '/')
        return ErrorInfo(ErrorCode::InvalidName, CategorySystem);

    const size_t slash = target.rfind('/');
    // For "/a/b" the folder is "/a", for "/b" it is "/", and for a bare "b" it is ".".
    const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash == 0 ? 1 : slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);

    // A hidden name beside the target, so the rename stays within one file system.
    std::string templ = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + "." + base + ".XXXXXX";
    std::vector<char> name(templ.begin(), templ.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return systemFailure();

    // mkostemp creates the file with mode 0600. An existing regular target passes its permission
    // bits on, while a new file keeps 0600.
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::fchmod(fd, existing.st_mode & 07777);

    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        const ErrorInfo result = systemFailure();
        ::close(fd);
        ::unlink(name.data());
        return result;
    }
    // A failed close can report a late write error, so the rename must wait for it. The descriptor
    // is not closed a second time, as its number may already be reused.
    if (::close(fd) != 0) {
        const ErrorInfo result = systemFailure();
        ::unlink(name.data());
        return result;
    }
    if (::rename(name.data(), target.c_str()) != 0) {
        const ErrorInfo result = systemFailure();
        ::unlink(name.data());
        return result;
    }
    syncFolder(folder);
    return ErrorInfo();
}

} // namespace PxaUtils
