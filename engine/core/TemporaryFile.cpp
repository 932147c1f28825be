#include "core/TemporaryFile.h"

#include "core/SystemError.h"
#include "core/TemporaryMarker.h"
#include "core/Utf.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace PxaUtils {

namespace {

// Errors that mean "this file system (or kernel) has no unnamed files".
bool unnamedUnsupported(int err)
{
    return err == EOPNOTSUPP || err == EISDIR || err == EINVAL || err == ENOSYS;
}

int openAt(NativeHandle folder, const char* name, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(folder, name, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

} // namespace

std::u16string temporaryFolderPath()
{
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return fromUtf8(dir);
}

std::string temporaryName()
{
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator {std::random_device {}()};
    std::uniform_int_distribution<size_t> pick(0, sizeof(Alphabet) - 2);
    std::string name = "PXA";
    for (int i = 0; i < 10; ++i)
        name.push_back(Alphabet[pick(generator)]);
    return name + ".tmp";
}

std::string hiddenTemporaryName()
{
    return "." + temporaryName();
}

TemporaryFile::~TemporaryFile()
{
    discard();
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
{
    *this = std::move(other);
}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept
{
    if (this != &other) {
        discard();
        m_folder = std::exchange(other.m_folder, InvalidHandle);
        m_file = std::exchange(other.m_file, InvalidHandle);
        m_hiddenName = std::move(other.m_hiddenName);
        other.m_hiddenName.clear();
        m_marked = std::exchange(other.m_marked, false);
        m_unnamed = std::exchange(other.m_unnamed, false);
    }
    return *this;
}

ErrorInfo TemporaryFile::create(NativeHandle folder, bool unnamedOnly)
{
    discard();
    const int fd = openAt(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        // Held for the moments the file may have a hidden name (publish).
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        m_folder = folder;
        m_file = fd;
        m_unnamed = true;
        return ErrorInfo(0, CategorySuccess);
    }
    if (!unnamedUnsupported(errno))
        return ErrorInfo(lastSystemError(), CategorySystem);
    if (unnamedOnly)
        return ErrorInfo(ErrorCode::NotSupported, CategorySystem);
    return createHidden(folder);
}

ErrorInfo TemporaryFile::createHidden(NativeHandle folder, bool mark)
{
    return createHiddenWithMode(folder, mark, 0666);
}

NativeHandle TemporaryFile::openScratch(NativeHandle folder)
{
    const int fd = openAt(folder, ".", O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || !unnamedUnsupported(errno))
        return fd;
    TemporaryFile file;
    if (!file.createHiddenWithMode(folder, true, 0600).ok())
        return InvalidHandle;
    (void)::unlinkat(folder, file.m_hiddenName.c_str(), 0);
    TemporaryMarker::unmark(folder, file.m_hiddenName, file.m_file);
    file.m_hiddenName.clear();
    file.m_marked = false;
    return std::exchange(file.m_file, InvalidHandle);
}

ErrorInfo TemporaryFile::createHiddenWithMode(NativeHandle folder, bool mark, mode_t mode)
{
    discard();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hiddenTemporaryName();
        const int fd = openAt(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return ErrorInfo(lastSystemError(), CategorySystem);
        }
        // The lock tells the next operation that this file is in use. A file
        // system without locks still gets the file; it is then only removed
        // once it is old.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        if (mark)
            (void)TemporaryMarker::mark(folder, name, fd);
        m_marked = mark;
        m_folder = folder;
        m_file = fd;
        m_hiddenName = name;
        m_unnamed = false;
        return ErrorInfo(0, CategorySuccess);
    }
    return ErrorInfo(ErrorCode::FileExists, CategorySystem);
}

ErrorInfo TemporaryFile::closeHidden()
{
    if (m_unnamed || m_file == InvalidHandle)
        return ErrorInfo(0, CategorySuccess);
    const int closed = ::close(m_file);
    m_file = InvalidHandle;
    if (closed != 0 && errno != EINTR)
        return ErrorInfo(lastSystemError(), CategorySystem);
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo TemporaryFile::publish(NativeHandle targetFolder, const std::string& name, bool sync, bool keepMode)
{
    if (m_folder == InvalidHandle || (m_unnamed && m_file == InvalidHandle))
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    const auto fail = [&]() {
        const ErrorInfo result(lastSystemError(), CategorySystem);
        discard();
        return result;
    };

    if (keepMode && m_file != InvalidHandle) {
        struct stat target {};
        if (::fstatat(targetFolder, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(target.st_mode))
            (void)::fchmod(m_file, target.st_mode & 07777);
    }
    if (sync && m_file != InvalidHandle && ::fsync(m_file) != 0)
        return fail();

    std::string from = m_hiddenName;
    NativeHandle fromFolder = m_folder;
    bool placed = false;
    if (m_unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_file);
        // A free name takes the file at once; an existing file is replaced
        // through a hidden name, since linkat never replaces.
        placed = ::linkat(AT_FDCWD, self.c_str(), targetFolder, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
        if (!placed && errno != EEXIST)
            return fail();
        bool linked = placed;
        for (int attempt = 0; attempt < 100 && !linked; ++attempt) {
            // Marked before it has the hidden name, so a kill leaves a
            // leftover that the next sweep can prove its own.
            from = hiddenTemporaryName();
            if (!TemporaryMarker::mark(targetFolder, from, m_file) && errno == EEXIST)
                continue;
            linked = ::linkat(AT_FDCWD, self.c_str(), targetFolder, from.c_str(), AT_SYMLINK_FOLLOW) == 0;
            if (!linked) {
                const int err = errno;
                TemporaryMarker::unmark(targetFolder, from, m_file);
                errno = err;
                if (err != EEXIST)
                    return fail();
            }
        }
        if (!linked)
            return fail();
        fromFolder = targetFolder;
    }
    if (!placed && ::renameat(fromFolder, from.c_str(), targetFolder, name.c_str()) != 0) {
        const ErrorInfo result(lastSystemError(), CategorySystem);
        ::unlinkat(fromFolder, from.c_str(), 0);
        TemporaryMarker::unmark(fromFolder, from, m_file);
        m_hiddenName.clear();
        discard();
        return result;
    }
    // The file is the user's now: its marker goes.
    if (!placed && (m_unnamed || m_marked))
        TemporaryMarker::unmark(fromFolder, from, m_file);
    m_hiddenName.clear();
    m_marked = false;
    ErrorInfo result(0, CategorySuccess);
    if (m_file != InvalidHandle) {
        // A failing close can carry a delayed write error.
        if (::close(m_file) != 0 && errno != EINTR)
            result = ErrorInfo(lastSystemError(), CategorySystem);
        m_file = InvalidHandle;
    }
    if (sync && result.ok())
        (void)::fsync(targetFolder);
    m_folder = InvalidHandle;
    m_unnamed = false;
    return result;
}

ErrorInfo TemporaryFile::linkAs(NativeHandle targetFolder, const std::string& name)
{
    if (m_folder == InvalidHandle || (m_unnamed && m_file == InvalidHandle))
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    if (m_unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(m_file);
        if (::linkat(AT_FDCWD, self.c_str(), targetFolder, name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            return ErrorInfo(lastSystemError(), CategorySystem);
        m_folder = InvalidHandle;
        return ErrorInfo(0, CategorySuccess);
    }
    int moved = ::renameat2(m_folder, m_hiddenName.c_str(), targetFolder, name.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without RENAME_NOREPLACE: the name is checked first.
        struct stat st {};
        if (::fstatat(targetFolder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            return ErrorInfo(ErrorCode::FileExists, CategorySystem);
        moved = ::renameat(m_folder, m_hiddenName.c_str(), targetFolder, name.c_str());
    }
    if (moved != 0)
        return ErrorInfo(lastSystemError(), CategorySystem);
    m_hiddenName.clear();
    m_folder = InvalidHandle;
    return ErrorInfo(0, CategorySuccess);
}

void TemporaryFile::discard()
{
    // A hidden file goes while its lock is still held.
    if (!m_hiddenName.empty() && m_folder != InvalidHandle) {
        ::unlinkat(m_folder, m_hiddenName.c_str(), 0);
        if (m_marked)
            TemporaryMarker::unmark(m_folder, m_hiddenName);
    }
    m_hiddenName.clear();
    m_marked = false;
    if (m_file != InvalidHandle)
        ::close(m_file);
    m_file = InvalidHandle;
    m_folder = InvalidHandle;
    m_unnamed = false;
}

} // namespace PxaUtils
