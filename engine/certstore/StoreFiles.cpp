#include "certstore/StoreFiles.h"

#include "core/SystemError.h"
#include "core/TemporaryFile.h"
#include "core/TemporarySweep.h"
#include "core/Utf.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils::StoreFiles {

namespace {

ErrorInfo systemError(int err)
{
    return ErrorInfo(errorFromErrno(err), CategorySystem);
}

std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

void syncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::string dataHome()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string home;
    if (xdg && xdg[0] == '/') {
        home = xdg;
    } else {
        const char* user = std::getenv("HOME");
        if (!user || user[0] != '/')
            return {};
        home = std::string(user) + "/.local/share";
    }
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home;
}

ErrorInfo ensurePrivateFolder(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return ErrorInfo(ErrorCode::PathNotFound, CategorySystem);
    // Parents get the usual mode; only the folder itself is private.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        const std::string parent = path.substr(0, pos);
        if (::mkdir(parent.c_str(), 0755) != 0 && errno != EEXIST)
            return systemError(errno);
    }
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return systemError(errno);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return systemError(errno);
    if (!S_ISDIR(st.st_mode))
        return ErrorInfo(ErrorCode::Directory, CategorySystem);
    if ((st.st_mode & 07777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return systemError(errno);
    return ErrorInfo();
}

std::string reasonOf(int err)
{
    switch (err) {
    case ENOENT: return "there is no such file or folder";
    case ENOTDIR: return "a part of the path is not a folder";
    case EACCES:
    case EPERM: return "permission denied";
    case ENOSPC:
    case EDQUOT: return "no space left on the device";
    case EROFS: return "the file system is read-only";
    case EIO: return "an input/output error of the device";
    case EISDIR: return "it is a folder";
    case ELOOP: return "too many levels of symbolic links";
    default: break;
    }
    std::string text = std::strerror(err);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

ErrorInfo readWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    // Without blocking: a FIFO or device put in a file's place is refused by
    // the check below instead of hanging here.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return systemError(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > maxSize) {
        ::close(fd);
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    }
    // Read up to one byte past the bound, so a file that grew meanwhile is
    // still refused rather than cut.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return systemError(err);
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
        if (got == bytes.size() && got <= maxSize)
            bytes.resize(std::min(maxSize + 1, bytes.size() * 2));
    }
    ::close(fd);
    if (got > maxSize) {
        bytes.clear();
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    }
    bytes.resize(got);
    return ErrorInfo();
}

ErrorInfo writeUserFile(const std::string& path, const uint8_t* data, size_t size, mode_t mode)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    // A folder in the target's place is named as such (a rename over it
    // would only say "access denied").
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return ErrorInfo(ErrorCode::Directory, CategorySystem);
    const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return systemError(errno);
    removeStaleTemporaries(fromUtf8(folderOf(path)));
    TemporaryFile file;
    ErrorInfo result = file.create(folder);
    if (result.ok() && ::fchmod(file.handle(), mode) != 0)
        result = systemError(errno);
    for (size_t done = 0; result.ok() && done < size;) {
        const ssize_t n = ::write(file.handle(), data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            result = systemError(n < 0 ? errno : ENOSPC);
        else
            done += static_cast<size_t>(n);
    }
    if (result.ok())
        result = file.publish(folder, name, true);
    else if (file.isOpen())
        file.discard();
    ::close(folder);
    return result;
}

PendingFile::~PendingFile()
{
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
}

ErrorInfo PendingFile::prepare(const std::string& path, const uint8_t* data, size_t size, mode_t mode)
{
    if (path.empty() || !m_temporary.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    std::string templ = folderOf(path) + "/.pxa-XXXXXX";
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0)
        return systemError(errno);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(templ.c_str());
        return systemError(err);
    };
    if (::fchmod(fd, mode) != 0)
        return fail(errno);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        if (n == 0)
            return fail(ENOSPC);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        return fail(errno);
    stepDone();
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(templ.c_str());
        return systemError(err);
    }
    m_path = path;
    m_temporary = std::move(templ);
    return ErrorInfo();
}

ErrorInfo PendingFile::commit()
{
    if (m_temporary.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    const std::string temporary = std::move(m_temporary);
    m_temporary.clear();
    if (::rename(temporary.c_str(), m_path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temporary.c_str());
        return systemError(err);
    }
    syncFolder(folderOf(m_path));
    stepDone();
    return ErrorInfo();
}

ErrorInfo writeFileAtomically(const std::string& path, const uint8_t* data, size_t size, mode_t mode)
{
    PendingFile file;
    const ErrorInfo prepared = file.prepare(path, data, size, mode);
    return prepared.ok() ? file.commit() : prepared;
}

void stepDone()
{
    // Only steps taken while the variable is set count.
    const char* stopAt = std::getenv("PARCELIX_TEST_KILL_AT_STEP");
    if (!stopAt)
        return;
    static std::atomic<long> steps{0};
    if (std::strtol(stopAt, nullptr, 10) == ++steps)
        ::kill(::getpid(), SIGKILL);
}

mode_t defaultFileMode()
{
    // The umask is read from /proc: reading it with umask() would change it
    // for a moment under every other thread of the process.
    static const mode_t mask = [] {
        mode_t value = 022;
        if (FILE* status = std::fopen("/proc/self/status", "re")) {
            char line[256];
            while (std::fgets(line, sizeof line, status)) {
                unsigned int parsed = 0;
                if (std::sscanf(line, "Umask: %o", &parsed) == 1) {
                    value = static_cast<mode_t>(parsed & 0777);
                    break;
                }
            }
            std::fclose(status);
        }
        return value;
    }();
    return 0666 & ~mask;
}

} // namespace PxaUtils::StoreFiles
