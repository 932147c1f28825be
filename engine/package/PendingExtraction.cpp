/*
 * Keeps extracted files out of sight until the caller has verified the package, then gives them
 * their names. begin, write and end handle one entry after another and work on the last element of
 * m_files. plan then checks the targets against the disk and against each other without changing
 * the destination, and reveal publishes the files under the names that plan recorded. A file is
 * held unnamed while the descriptor budget lasts, otherwise as a hidden file in one staging folder
 * inside the destination.
 */
#include "package/PendingExtraction.h"

#include "core/FileIo.h"
#include "core/NativePath.h"
#include "core/SystemError.h"
#include "core/Utf.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

// Descriptors left to the rest of the program when files are held open.
constexpr size_t DescriptorReserve = 256;

// Raises the soft limit of open descriptors to the hard limit and gives the
// new soft limit.
size_t raiseDescriptorLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        struct rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    // An unlimited setting becomes 1048576, a finite number the budget can be computed from.
    return limit.rlim_cur == RLIM_INFINITY ? 1u << 20 : static_cast<size_t>(limit.rlim_cur);
}

// Joins the first `count` components, so a smaller count gives a parent folder: {"a", "b", "c"}
// with 2 gives "a/b", and 0 gives an empty string.
std::string joined(const std::vector<std::string>& components, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i)
            path += '/';
        path += components[i];
    }
    return path;
}

// "name (n).suffix": the number goes before the last suffix, if there is one
// (a leading dot does not start a suffix).
std::string numberedName(const std::string& name, int n)
{
    // With n = 2, "data.tar.gz" becomes "data.tar (2).gz" and ".profile" becomes ".profile (2)".
    const size_t dot = name.rfind('.');
    const std::string number = " (" + std::to_string(n) + ")";
    if (dot == std::string::npos || dot == 0)
        return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

} // namespace

PendingExtraction::~PendingExtraction()
{
    // Only an empty folder can be removed, so the files that may lie in the staging folder go
    // first.
    m_files.clear();
    removeStaging();
}

ErrorInfo PendingExtraction::open(const std::u16string& destination)
{
    m_destinationPath = destination;
    // Trailing slashes are dropped for display only, and a lone "/" is kept.
    while (m_destinationPath.size() > 1 && m_destinationPath.back() == u'/')
        m_destinationPath.pop_back();
    const size_t limit = raiseDescriptorLimit();
    // A limit of 1024 gives a budget of 768 files; at 256 or less it stays 0 and begin() puts
    // every file into the staging folder.
    if (m_budget == 0)
        m_budget = limit > DescriptorReserve ? limit - DescriptorReserve : 0;
    return m_destination.open(destination);
}

ErrorInfo PendingExtraction::openStaging()
{
    // The folder is made when the first file needs it and shared by the later ones.
    if (m_staging != InvalidHandle)
        return ErrorInfo(0, CategorySuccess);
    const NativeHandle destination = m_destination.handle();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hiddenTempName();
        if (::mkdirat(destination, name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return ErrorInfo(lastSystemError(), CategorySystem);
        }
        // O_NOFOLLOW with O_DIRECTORY makes this fail if something else, such as a link, has taken
        // the name since mkdirat.
        const int fd = ::openat(destination, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // The error is saved before unlinkat, which may change errno.
            const ErrorInfo result(lastSystemError(), CategorySystem);
            ::unlinkat(destination, name.c_str(), AT_REMOVEDIR);
            return result;
        }
        // The lock tells the next operation that the folder is in use.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        m_staging = fd;
        m_stagingName = name;
        return ErrorInfo(0, CategorySuccess);
    }
    return ErrorInfo(ErrorCode::FileExists, CategorySystem);
}

void PendingExtraction::removeStaging()
{
    // The name is removed while the descriptor, and with it the lock, is still held.
    if (m_staging == InvalidHandle)
        return;
    ::unlinkat(m_destination.handle(), m_stagingName.c_str(), AT_REMOVEDIR);
    ::close(m_staging);
    m_staging = InvalidHandle;
    m_stagingName.clear();
}

std::u16string PendingExtraction::displayPath(const std::vector<std::string>& components) const
{
    std::u16string path = m_destinationPath;
    if (path.empty() || path.back() != u'/')
        path += u'/';
    return path + pathFromNative(joined(components, components.size()));
}

ErrorInfo PendingExtraction::begin(const std::u16string& storedName)
{
    Pending pending;
    // A name that cannot be split is refused before any file is made. extractPackage does not give
    // up at once on InvalidData: it lets the package's digest finish, to tell damage from a bad
    // name.
    if (!ExtractionFolder::splitStoredName(storedName, pending.components))
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    bool created = false;
    if (m_unnamedAvailable && m_unnamedHeld < m_budget) {
        const ErrorInfo made = pending.file.create(m_destination.handle(), true);
        if (made.ok()) {
            created = true;
            ++m_unnamedHeld;
        } else if (made.code() == ErrorCode::NotSupported) {
            // Not tried again for later files; they go straight to the staging folder.
            m_unnamedAvailable = false;
        } else if (made.code() == ErrorCode::TooManyOpenFiles) {
            // Descriptors ran out sooner than expected. If 300 files are held, the budget becomes
            // 300, so this file and the later ones use the staging folder.
            m_budget = m_unnamedHeld;
        } else {
            return made;
        }
    }
    if (!created) {
        ErrorInfo made = openStaging();
        if (made.ok())
            made = pending.file.createHidden(m_staging);
        if (!made.ok())
            return made;
    }
    // Added only once its file exists, so write() and end() find a usable file at the back.
    m_files.push_back(std::move(pending));
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo PendingExtraction::write(const uint8_t* data, size_t size)
{
    if (m_files.empty() || !writeFile(m_files.back().file.handle(), data, size))
        return ErrorInfo(lastSystemError(), CategorySystem);
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo PendingExtraction::end()
{
    if (m_files.empty())
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    // Files in the staging folder give their descriptor back at once.
    UnnamedFile& file = m_files.back().file;
    // An unnamed file must stay open, because its descriptor is the only hold on its content until
    // it is published.
    return file.isUnnamed() ? ErrorInfo(0, CategorySuccess) : file.closeHidden();
}

ErrorInfo PendingExtraction::plan(std::vector<std::u16string>& existing)
{
    existing.clear();
    m_targetNames.assign(m_files.size(), std::string());
    m_targetExists.assign(m_files.size(), false);
    enum class Planned { File, Folder };
    // Paths the package itself will occupy, so that entries in conflict are found before anything
    // is published. "a" followed by "a/b" fails at the folder check with Directory; "a/b" followed
    // by "a" fails at the target check with AccessDenied.
    std::map<std::string, Planned> planned;
    std::set<std::string> listed;
    const NativeHandle destination = m_destination.handle();
    for (size_t i = 0; i < m_files.size(); ++i) {
        const std::vector<std::string>& components = m_files[i].components;
        // For "a/b/c" this checks "a", then "a/b". The outermost folder must come first:
        // AT_SYMLINK_NOFOLLOW covers only the last component of a path, so links higher up are
        // caught by the earlier rounds.
        for (size_t k = 1; k < components.size(); ++k) {
            const std::string folder = joined(components, k);
            const auto known = planned.find(folder);
            if (known != planned.end()) {
                if (known->second == Planned::File)
                    return ErrorInfo(ErrorCode::Directory, CategorySystem);
                continue;
            }
            struct stat st {};
            if (::fstatat(destination, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                // A link in place of a folder could lead out of the destination.
                if (S_ISLNK(st.st_mode))
                    return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
                if (!S_ISDIR(st.st_mode))
                    return ErrorInfo(ErrorCode::Directory, CategorySystem);
            } else if (errno != ENOENT) {
                return ErrorInfo(lastSystemError(), CategorySystem);
            }
            planned[folder] = Planned::Folder;
        }
        const std::string target = joined(components, components.size());
        const auto known = planned.find(target);
        if (known != planned.end() && known->second == Planned::Folder)
            return ErrorInfo(ErrorCode::AccessDenied, CategorySystem);
        struct stat st {};
        // A link at the target counts as an existing file and is not followed.
        if (::fstatat(destination, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                return ErrorInfo(ErrorCode::AccessDenied, CategorySystem);
            m_targetExists[i] = true;
            // A target stored twice is marked for both files but listed once for the user.
            if (listed.insert(target).second)
                existing.push_back(displayPath(components));
        } else if (errno != ENOENT) {
            return ErrorInfo(lastSystemError(), CategorySystem);
        }
        planned[target] = Planned::File;
        m_targetNames[i] = components.back();
    }
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo PendingExtraction::reveal(bool keepBoth)
{
    // Without an earlier plan() the checks are made now, and the list of existing files is not
    // passed on.
    if (m_targetNames.size() != m_files.size()) {
        std::vector<std::u16string> existing;
        const ErrorInfo planned = plan(existing);
        if (!planned.ok())
            return planned;
    }
    if (keepBoth) {
        // One new name per existing target, free on disk and in the package.
        std::set<std::string> taken;
        // Names of the package's own files are taken from the start. If "a.txt" exists and the
        // package holds "a.txt" and "a (2).txt", the first becomes "a (3).txt", provided that is
        // free on disk.
        for (const Pending& p : m_files)
            taken.insert(joined(p.components, p.components.size()));
        // Entries with the same target share one new name.
        std::map<std::string, std::string> renamed;
        for (size_t i = 0; i < m_files.size(); ++i) {
            if (!m_targetExists[i])
                continue;
            const std::vector<std::string>& components = m_files[i].components;
            const std::string target = joined(components, components.size());
            auto found = renamed.find(target);
            if (found == renamed.end()) {
                const std::string folder = joined(components, components.size() - 1);
                std::string name;
                for (int n = 2;; ++n) {
                    name = numberedName(components.back(), n);
                    const std::string path = folder.empty() ? name : folder + "/" + name;
                    struct stat st {};
                    // Only ENOENT proves a name free; after another error the next number is
                    // tried.
                    if (!taken.count(path) && ::fstatat(m_destination.handle(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
                        && errno == ENOENT) {
                        taken.insert(path);
                        break;
                    }
                }
                found = renamed.emplace(target, name).first;
            }
            m_targetNames[i] = found->second;
        }
    }
    // The files of one folder follow each other in a package: the folder
    // opened for one file serves the next ones of that folder too.
    std::optional<FileHandle> parent;
    const std::vector<std::string>* parentOf = nullptr;
    // Compares all but the last component, so {"a", "x"} and {"a", "y"} match. Both lists must be
    // non-empty for end() - 1 to be valid.
    const auto sameFolder = [](const std::vector<std::string>& a, const std::vector<std::string>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end() - 1, b.begin());
    };
    for (size_t i = 0; i < m_files.size(); ++i) {
        const std::vector<std::string>& components = m_files[i].components;
        if (!parentOf || !sameFolder(*parentOf, components)) {
            // The previous folder is closed before the next is opened, so this loop keeps one
            // folder descriptor at a time. parentOf points into m_files, which must not change
            // size during the loop.
            parent.reset();
            parentOf = nullptr;
            NativeHandle folder = InvalidHandle;
            const ErrorInfo opened = m_destination.openParentOf(components, folder);
            if (!opened.ok())
                return opened;
            parent.emplace(folder);
            parentOf = &components;
        }
        // A failure ends the loop, and nothing here takes back the files already published.
        const ErrorInfo result = m_files[i].file.publish(parent->handle(), m_targetNames[i]);
        if (!result.ok())
            return result;
    }
    // Same order as in the destructor, whose own removeStaging() then finds nothing to do.
    m_files.clear();
    removeStaging();
    return ErrorInfo(0, CategorySuccess);
}

} // namespace PxaUtils
