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

namespace {

// Sub-folders deeper than this are not the program's.
constexpr int MaxTightenDepth = 8;

// Folders at most 0700 and files at most 0600 in the open folder `dir` and
// below: what others may do is taken away, and nothing is given (a folder
// the user made read-only stays so). Symbolic links are left alone (their
// mode is not theirs and their target may be anything) and never followed:
// each folder is opened with O_NOFOLLOW.
void tightenFolder(int dir, int depth)
{
    struct stat st {};
    // Best effort, here and for the files: what cannot be tightened is read as it is.
    if (::fstat(dir, &st) == 0 && (st.st_mode & 07077) != 0) {
        [[maybe_unused]] const int tightened = ::fchmod(dir, st.st_mode & 0700);
    }
    const int listing = ::dup(dir);
    DIR* entries = listing >= 0 ? ::fdopendir(listing) : nullptr;
    if (!entries) {
        if (listing >= 0)
            ::close(listing);
        return;
    }
    while (const dirent* item = ::readdir(entries)) {
        const std::string name = item->d_name;
        if (name == "." || name == ".." || ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && (st.st_mode & 07177) != 0) {
            [[maybe_unused]] const int tightened = ::fchmodat(dir, name.c_str(), st.st_mode & 0600, 0);
        } else if (S_ISDIR(st.st_mode) && depth < MaxTightenDepth) {
            const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                tightenFolder(sub, depth + 1);
                ::close(sub);
            }
        }
    }
    ::closedir(entries);
}

} // namespace

void tightenDataFolder()
{
    const std::string home = toUtf8(dataHomePath());
    for (const char* name : { "Parcelix", "Parcelix Keys", "Parcelix Certificate Store", "Parcelix Own Certificates" }) {
        // A folder that is missing stays missing; one that is a link is not followed.
        const int dir = ::open((home + "/" + name).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0)
            continue;
        tightenFolder(dir, 0);
        ::close(dir);
    }
}

std::u16string dataFolderPath()
{
    const std::string folder = toUtf8(dataHomePath()) + "/Parcelix";
    makeFolders(folder);
    return fromUtf8(folder + "/");
}

} // namespace PxaUtils
