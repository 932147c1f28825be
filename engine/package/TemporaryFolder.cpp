/*
 * Makes a private folder with mkdtemp, names or creates files inside it, and empties and removes
 * it on destruction. create() has to succeed first: until then m_path is empty, createFile()
 * refuses and the destructor does nothing. The folder is meant to stay flat, as the cleanup
 * unlinks its entries without descending into subfolders.
 */
#include "package/TemporaryFolder.h"

#include "core/SystemError.h"
#include "core/TempFile.h"
#include "core/Utf.h"
#include "package/TempName.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace PxaUtils {

namespace {
// Longest temporary folder path accepted, as for single temporary files.
constexpr size_t MaxTempFolderLength = 260;
} // namespace

TemporaryFolder::~TemporaryFolder()
{
    if (m_path.empty())
        return;
    const std::string folder = toUtf8(m_path);
    if (DIR* dir = ::opendir(folder.c_str())) {
        const int fd = ::dirfd(dir);
        // The names are collected before any is deleted, because readdir leaves it unspecified how
        // entries removed during the pass show up.
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        for (const std::string& name : names)
            ::unlinkat(fd, name.c_str(), 0);
        ::closedir(dir);
    }
    ::rmdir(folder.c_str());
}

ErrorInfo TemporaryFolder::create()
{
    const std::u16string base = tempFolderPath();
    // The limit counts UTF-16 units of the base path alone, without the name added below.
    if (base.empty() || base.size() > MaxTempFolderLength)
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    std::string templ = toUtf8(base) + "/PXAXXXXXX";
    // mkdtemp replaces the six X in place, so `templ` holds the real folder name afterwards.
    if (!::mkdtemp(templ.data()))
        return ErrorInfo(lastSystemError(), CategorySystem);
    m_path = fromUtf8(templ);
    return ErrorInfo(0, CategorySuccess);
}

std::u16string TemporaryFolder::newPath()
{
    const std::string folder = toUtf8(m_path);
    std::string path;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder + "/" + randomTempName();
        struct stat st {};
        // lstat does not follow links, so a dangling symbolic link counts as a name in use.
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            break;
    }
    return fromUtf8(path);
}

ErrorInfo TemporaryFolder::createFile(std::u16string& path, NativeHandle& handle)
{
    handle = InvalidHandle;
    if (m_path.empty())
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = toUtf8(m_path) + "/" + randomTempName();
        int fd;
        do {
            // O_EXCL makes the check for an existing file and the creation one step, so an
            // existing file is never opened by mistake.
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            handle = fd;
            path = fromUtf8(name);
            return ErrorInfo(0, CategorySuccess);
        }
        // Only a name already in use is worth another try. Any other error leaves the loop with
        // errno still set for the return below.
        if (errno != EEXIST)
            break;
    }
    return ErrorInfo(lastSystemError(), CategorySystem);
}

} // namespace PxaUtils
