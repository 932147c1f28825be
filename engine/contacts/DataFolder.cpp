/*
 * Works out the per-user data home from the environment, creates the program's folder below it and
 * tightens the permissions there. Nothing is cached: each call reads the environment again.
 * tightenDataFolder gets its path from dataFolderPath, which first tries to create a missing
 * folder.
 */
#include "contacts/DataFolder.h"

#include "core/Utf.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

std::string homeFolder()
{
    const char* home = std::getenv("HOME");
    // A relative HOME is passed over like an unset one, since it would depend on the current
    // folder.
    if (home && *home == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

// mkdir -p with mode 0700 for the folders it makes.
void makeFolders(const std::string& path)
{
    // For "/a/b" the search from index 1 yields "/a", then npos, with which substr returns the
    // whole "/a/b". Folders that exist make mkdir fail, which is ignored, and keep their mode.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty())
            ::mkdir(prefix.c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
}

} // namespace

std::u16string dataHomePath()
{
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string home = (xdg && *xdg == '/') ? std::string(xdg) : homeFolder() + "/.local/share";
    // The size check keeps a lone "/" from becoming empty.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return fromUtf8(home);
}

void tightenDataFolder()
{
    const std::string folder = toUtf8(dataFolderPath());
    ::chmod(folder.c_str(), 0700);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (const dirent* item = ::readdir(dir)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        // Links are left alone: their mode is not theirs, and their target
        // may be anything.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The mask leaves out the file type bits, so 0644 is changed and 0600 skipped. Sub-folders
        // are not entered.
        if (S_ISREG(st.st_mode) && (st.st_mode & 07777) != 0600)
            ::fchmodat(::dirfd(dir), name.c_str(), 0600, 0);
        else if (S_ISDIR(st.st_mode) && (st.st_mode & 07777) != 0700)
            ::fchmodat(::dirfd(dir), name.c_str(), 0700, 0);
    }
    ::closedir(dir);
}

std::u16string dataFolderPath()
{
    const std::string folder = toUtf8(dataHomePath()) + "/Parcelix";
    makeFolders(folder);
    return fromUtf8(folder + "/");
}

} // namespace PxaUtils
