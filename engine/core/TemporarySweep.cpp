#include "core/TemporarySweep.h"

// Leftovers of interrupted operations. This version's temporary files and
// staging folders (hidden ".PXA<10 letters or digits>.tmp") are removed only
// when they carry the temporary marker (see TemporaryMarker), belong to this
// user and no process holds their lock: a file of the user's that merely has
// such a name, or that a package delivered under one, is never touched.
// Earlier versions marked nothing: their files and folders ("PXA…") are
// removed only inside the temporary folder, when they are this user's,
// unlocked, and older than the current boot or than a day.

#include "core/TemporaryFile.h"
#include "core/TemporaryMarker.h"
#include "core/Utf.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

// "PXA", `letters` letters or digits, then `suffix`.
bool matchesTemporaryName(const std::string& name, size_t letters, const std::string& suffix)
{
    if (name.size() != 3 + letters + suffix.size() || name.compare(0, 3, "PXA") != 0
        || name.compare(3 + letters, std::string::npos, suffix) != 0)
        return false;
    for (size_t i = 3; i < 3 + letters; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

time_t bootTime()
{
    FILE* stat = std::fopen("/proc/stat", "re");
    if (!stat)
        return 0;
    char line[256];
    long long boot = 0;
    while (std::fgets(line, sizeof line, stat))
        if (std::sscanf(line, "btime %lld", &boot) == 1)
            break;
    std::fclose(stat);
    return static_cast<time_t>(boot);
}

enum class Kind { File, Folder };
enum class Proof { Marker, Age };

// Removes `name` in `folder` when it is this user's, of the kind expected,
// unlocked, and proven a leftover: by its marker, or (an earlier version's)
// by being older than the boot or a day.
void removeIfStale(int folder, const char* name, Kind kind, Proof proof)
{
    const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (kind == Kind::Folder ? O_DIRECTORY : 0);
    const int fd = ::openat(folder, name, flags);
    if (fd < 0)
        return;
    struct stat st {};
    const bool right = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid()
        && (kind == Kind::Folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
    const time_t now = std::time(nullptr);
    const bool proven = proof == Proof::Marker ? right && TemporaryMarker::isMarked(folder, name, fd)
                                               : st.st_mtime < bootTime() || st.st_mtime < now - 24 * 60 * 60;
    // The lock is taken and kept while removing, so nobody takes the
    // leftover over in the meantime.
    if (!right || !proven || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    if (kind == Kind::Folder) {
        if (DIR* dir = ::fdopendir(::dup(fd))) {
            while (const dirent* entry = ::readdir(dir))
                if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                    ::unlinkat(fd, entry->d_name, 0);
            ::closedir(dir);
        }
        ::unlinkat(folder, name, AT_REMOVEDIR);
    } else {
        ::unlinkat(folder, name, 0);
    }
    if (proof == Proof::Marker)
        TemporaryMarker::unmark(folder, name);
    ::close(fd);
}

void sweep(const std::string& path, bool temporaryFolder)
{
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    DIR* dir = ::fdopendir(::dup(folder));
    if (!dir) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() > 1 && name[0] == '.' && matchesTemporaryName(name.substr(1), 10, ".tmp")) {
            if (entry->d_type != DT_REG)
                removeIfStale(folder, name.c_str(), Kind::Folder, Proof::Marker);
            if (entry->d_type != DT_DIR)
                removeIfStale(folder, name.c_str(), Kind::File, Proof::Marker);
        } else if (temporaryFolder) {
            // The private folders and the files of earlier versions.
            if (matchesTemporaryName(name, 6, ""))
                removeIfStale(folder, name.c_str(), Kind::Folder, Proof::Age);
            else if (matchesTemporaryName(name, 6, ".tmp") || matchesTemporaryName(name, 10, ".tmp"))
                removeIfStale(folder, name.c_str(), Kind::File, Proof::Age);
        }
    }
    ::closedir(dir);
    TemporaryMarker::dropOrphanEntries(folder);
    ::close(folder);
}

} // namespace

void removeStaleTemporaries(const std::u16string& folder)
{
    if (!folder.empty())
        sweep(toUtf8(folder), false);
    sweep(toUtf8(temporaryFolderPath()), true);
}

} // namespace PxaUtils
