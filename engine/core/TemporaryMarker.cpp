#include "core/TemporaryMarker.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace PxaUtils::TemporaryMarker {

namespace {

// Errors that mean "this file system keeps no user attributes".
bool attributesUnsupported(int err)
{
    return err == ENOTSUP || err == EOPNOTSUPP || err == EPERM || err == ENOSYS;
}

std::string procPath(NativeHandle folder, const std::string& name)
{
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

// The fallback folder in `folder`, opened; made (0700) with `create`. It must
// be this user's own folder, not a link.
int openFallback(NativeHandle folder, bool create)
{
    if (create && ::mkdirat(folder, Folder, 0700) != 0 && errno != EEXIST)
        return -1;
    const int fd = ::openat(folder, Folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

std::string entryText(ino_t inode)
{
    return std::to_string(static_cast<unsigned long long>(inode)) + " " + bootId() + "\n";
}

void removeFallbackIfEmpty(NativeHandle folder)
{
    (void)::unlinkat(folder, Folder, AT_REMOVEDIR);
}

} // namespace

const std::string& bootId()
{
    static const std::string id = [] {
        std::string text;
        if (FILE* file = std::fopen("/proc/sys/kernel/random/boot_id", "re")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, file))
                text = line;
            std::fclose(file);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text.empty() ? std::string("unknown") : text;
    }();
    return id;
}

bool mark(NativeHandle folder, const std::string& name, NativeHandle item)
{
    const std::string& id = bootId();
    if (::fsetxattr(item, Attribute, id.data(), id.size(), 0) == 0)
        return true;
    if (!attributesUnsupported(errno))
        return false;
    struct stat st {};
    if (::fstat(item, &st) != 0)
        return false;
    const std::string text = entryText(st.st_ino);
    // Another process may remove the empty fallback folder between our
    // mkdir and our entry: then it is made again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fallback = openFallback(folder, true);
        if (fallback < 0)
            return false;
        const int entry = ::openat(fallback, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        const int err = errno;
        if (entry >= 0) {
            const bool written = ::write(entry, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(entry);
            if (!written)
                (void)::unlinkat(fallback, name.c_str(), 0);
            ::close(fallback);
            return written;
        }
        ::close(fallback);
        if (err != ENOENT) {
            errno = err;
            return false;
        }
    }
    return false;
}

void unmark(NativeHandle folder, const std::string& name, NativeHandle item)
{
    if (item != InvalidHandle)
        (void)::fremovexattr(item, Attribute);
    else
        (void)::lremovexattr(procPath(folder, name).c_str(), Attribute);
    const int fallback = openFallback(folder, false);
    if (fallback < 0)
        return;
    (void)::unlinkat(fallback, name.c_str(), 0);
    ::close(fallback);
    removeFallbackIfEmpty(folder);
}

bool isMarked(NativeHandle folder, const std::string& name, NativeHandle item)
{
    char value[64];
    const ssize_t size = ::fgetxattr(item, Attribute, value, sizeof value);
    if (size > 0)
        return true;
    if (size < 0 && !attributesUnsupported(errno) && errno != ENODATA)
        return false;
    const int fallback = openFallback(folder, false);
    if (fallback < 0)
        return false;
    bool marked = false;
    struct stat st {};
    const int entry = ::openat(fallback, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (entry >= 0) {
        char text[128] = {};
        const ssize_t got = ::read(entry, text, sizeof text - 1);
        unsigned long long inode = 0;
        marked = got > 0 && std::sscanf(text, "%llu", &inode) == 1 && ::fstat(item, &st) == 0
            && inode == static_cast<unsigned long long>(st.st_ino);
        ::close(entry);
    }
    ::close(fallback);
    return marked;
}

void dropOrphanEntries(NativeHandle folder)
{
    const int fallback = openFallback(folder, false);
    if (fallback < 0)
        return;
    const time_t dayAgo = std::time(nullptr) - 24 * 60 * 60;
    if (DIR* dir = ::fdopendir(::dup(fallback))) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            struct stat item {};
            if (name == "." || name == ".." || ::fstatat(folder, entry->d_name, &item, AT_SYMLINK_NOFOLLOW) == 0
                || errno != ENOENT)
                continue;
            // An entry is made before its item has a name: only one of an
            // earlier boot, or a day old, is surely an orphan.
            const int fd = ::openat(fallback, entry->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0)
                continue;
            char text[128] = {};
            const ssize_t got = ::read(fd, text, sizeof text - 1);
            struct stat st {};
            const bool old = ::fstat(fd, &st) == 0 && st.st_mtime < dayAgo;
            ::close(fd);
            const std::string_view content(text, got > 0 ? static_cast<size_t>(got) : 0);
            const bool thisBoot = content.find(bootId()) != std::string_view::npos;
            if (!thisBoot || old)
                (void)::unlinkat(fallback, entry->d_name, 0);
        }
        ::closedir(dir);
    }
    ::close(fallback);
    removeFallbackIfEmpty(folder);
}

} // namespace PxaUtils::TemporaryMarker
