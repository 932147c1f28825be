#include "package/PendingExtraction.h"

#include "core/FileIo.h"
#include "core/NativePath.h"
#include "core/SystemError.h"
#include "core/TemporaryMarker.h"
#include "core/Utf.h"
#include "stream/StreamFileWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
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

// Whole blocks of zeros (of this size, at this alignment in the file) are
// not written but left as holes, so that a sparse file comes back sparse.
constexpr uint64_t HoleBlock = 4096;

bool allZero(const uint8_t* data, size_t size)
{
    return size > 0 && data[0] == 0 && std::memcmp(data, data + 1, size - 1) == 0;
}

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
    return limit.rlim_cur == RLIM_INFINITY ? 1u << 20 : static_cast<size_t>(limit.rlim_cur);
}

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
    const size_t dot = name.rfind('.');
    const std::string number = " (" + std::to_string(n) + ")";
    if (dot == std::string::npos || dot == 0)
        return name + number;
    return name.substr(0, dot) + number + name.substr(dot);
}

} // namespace

PendingExtraction::~PendingExtraction()
{
    m_files.clear();
    removeStaging();
}

ErrorInfo PendingExtraction::open(const std::u16string& destination)
{
    m_destinationPath = destination;
    while (m_destinationPath.size() > 1 && m_destinationPath.back() == u'/')
        m_destinationPath.pop_back();
    const size_t limit = raiseDescriptorLimit();
    if (m_budget == 0)
        m_budget = limit > DescriptorReserve ? limit - DescriptorReserve : 0;
    return m_destination.open(destination);
}

ErrorInfo PendingExtraction::openStaging()
{
    if (m_staging != InvalidHandle)
        return ErrorInfo(0, CategorySuccess);
    const NativeHandle destination = m_destination.handle();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = hiddenTemporaryName();
        if (::mkdirat(destination, name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return ErrorInfo(lastSystemError(), CategorySystem);
        }
        const int fd = ::openat(destination, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const ErrorInfo result(lastSystemError(), CategorySystem);
            ::unlinkat(destination, name.c_str(), AT_REMOVEDIR);
            return result;
        }
        // The lock tells the next operation that the folder is in use, the
        // marker that it is a leftover of this program once the lock is free.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        (void)TemporaryMarker::mark(destination, name, fd);
        m_staging = fd;
        m_stagingName = name;
        return ErrorInfo(0, CategorySuccess);
    }
    return ErrorInfo(ErrorCode::FileExists, CategorySystem);
}

void PendingExtraction::removeStaging()
{
    if (m_staging == InvalidHandle)
        return;
    ::unlinkat(m_destination.handle(), m_stagingName.c_str(), AT_REMOVEDIR);
    TemporaryMarker::unmark(m_destination.handle(), m_stagingName);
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

std::u16string PendingExtraction::displayPath(const std::string& relative) const
{
    std::u16string path = m_destinationPath;
    if (relative.empty())
        return path;
    if (path.empty() || path.back() != u'/')
        path += u'/';
    return path + pathFromNative(relative);
}

ErrorInfo PendingExtraction::failAt(const std::string& relative)
{
    return failAt(relative, ErrorInfo(lastSystemError(), CategorySystem));
}

ErrorInfo PendingExtraction::failAt(const std::string& relative, const ErrorInfo& error)
{
    m_failedPath = displayPath(relative);
    return error;
}

ErrorInfo PendingExtraction::begin(const std::u16string& storedName)
{
    Pending pending;
    if (!ExtractionFolder::splitStoredName(storedName, pending.components))
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    bool created = false;
    if (m_unnamedAvailable && m_unnamedHeld < m_budget) {
        const ErrorInfo made = pending.file.create(m_destination.handle(), true);
        if (made.ok()) {
            created = true;
            ++m_unnamedHeld;
        } else if (made.code() == ErrorCode::NotSupported) {
            m_unnamedAvailable = false;
        } else if (made.code() == ErrorCode::TooManyOpenFiles) {
            m_budget = m_unnamedHeld;
        } else {
            return failAt(std::string(), made);
        }
    }
    if (!created) {
        ErrorInfo made = openStaging();
        if (made.ok())
            made = pending.file.createHidden(m_staging, false);
        if (!made.ok())
            return failAt(std::string(), made);
    }
    m_files.push_back(std::move(pending));
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo PendingExtraction::write(const uint8_t* data, size_t size)
{
    if (m_files.empty())
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    Pending& pending = m_files.back();
    const NativeHandle fd = pending.file.handle();
    // Runs of data are written in one piece each; whole zero blocks between
    // them are skipped.
    size_t run = 0;
    size_t at = 0;
    const auto flush = [&](size_t to) {
        const bool written = to == run || writeAllAt(fd, data + run, to - run, pending.size + run);
        run = to;
        return written;
    };
    while (at < size) {
        const uint64_t offset = pending.size + at;
        const size_t step = static_cast<size_t>(std::min<uint64_t>(size - at, HoleBlock - offset % HoleBlock));
        const bool hole = step == HoleBlock && allZero(data + at, step);
        if (hole && !flush(at))
            return failAt(joined(pending.components, pending.components.size()));
        at += step;
        if (hole)
            run = at;
        pending.endsInHole = hole;
    }
    if (!flush(size))
        return failAt(joined(pending.components, pending.components.size()));
    pending.size += size;
    return ErrorInfo(0, CategorySuccess);
}

ErrorInfo PendingExtraction::end()
{
    if (m_files.empty())
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    Pending& pending = m_files.back();
    // A file that ends in a hole gets its full length.
    if (pending.endsInHole && ::ftruncate(pending.file.handle(), static_cast<off_t>(pending.size)) != 0)
        return failAt(joined(pending.components, pending.components.size()));
    // Files in the staging folder give their descriptor back at once.
    TemporaryFile& file = pending.file;
    return file.isUnnamed() ? ErrorInfo(0, CategorySuccess) : file.closeHidden();
}

ErrorInfo PendingExtraction::plan(std::vector<std::u16string>& existing)
{
    existing.clear();
    m_failedPath.clear();
    m_targetNames.assign(m_files.size(), std::string());
    m_targetExists.assign(m_files.size(), false);
    enum class Planned { File, Folder };
    std::map<std::string, Planned> planned;
    std::set<std::string> listed;
    const NativeHandle destination = m_destination.handle();
    for (size_t i = 0; i < m_files.size(); ++i) {
        const std::vector<std::string>& components = m_files[i].components;
        for (size_t k = 1; k < components.size(); ++k) {
            const std::string folder = joined(components, k);
            const auto known = planned.find(folder);
            if (known != planned.end()) {
                if (known->second == Planned::File)
                    return failAt(folder, ErrorInfo(ErrorCode::PathNotFound, CategorySystem));
                continue;
            }
            struct stat st {};
            if (::fstatat(destination, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISLNK(st.st_mode))
                    return failAt(folder, ErrorInfo(ErrorCode::InvalidData, CategorySystem));
                if (!S_ISDIR(st.st_mode))
                    return failAt(folder, ErrorInfo(ErrorCode::PathNotFound, CategorySystem));
            } else if (errno != ENOENT) {
                return failAt(folder);
            }
            planned[folder] = Planned::Folder;
        }
        const std::string target = joined(components, components.size());
        const auto known = planned.find(target);
        if (known != planned.end() && known->second == Planned::Folder)
            return failAt(target, ErrorInfo(ErrorCode::Directory, CategorySystem));
        struct stat st {};
        if (::fstatat(destination, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                return failAt(target, ErrorInfo(ErrorCode::Directory, CategorySystem));
            m_targetExists[i] = true;
            if (listed.insert(target).second)
                existing.push_back(displayPath(components));
        } else if (errno != ENOENT) {
            return failAt(target);
        }
        planned[target] = Planned::File;
        m_targetNames[i] = components.back();
    }
    return ErrorInfo(0, CategorySuccess);
}

void PendingExtraction::chooseKeepBothNames()
{
    // One new name per existing target, free on disk and in the package.
    std::set<std::string> taken;
    for (const Pending& p : m_files)
        taken.insert(joined(p.components, p.components.size()));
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
                if (!taken.count(path) && ::fstatat(m_destination.handle(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0
                    && errno == ENOENT) {
                    taken.insert(path);
                    break;
                }
            }
            found = renamed.emplace(target, name).first;
        }
        m_targetNames[i] = found->second;
        m_targetExists[i] = false;
    }
}

namespace {

// What one reveal did, so that a failure can take it back: the folders it
// made (file index and depth) and the names it gave.
struct RevealSteps {
    struct Placed {
        size_t file;
        std::string name;
        std::string aside; // where the replaced file waits; empty for a name that was free
        dev_t device;
        ino_t inode;
    };
    std::vector<std::pair<size_t, size_t>> folders;
    std::vector<Placed> placed;
};

// The folder of the file `index` refers to, opened for the steps on it; the
// last one is kept, since the files of one folder follow each other.
class FolderCache {
public:
    FolderCache(const ExtractionFolder& destination, const std::vector<std::vector<std::string>*>& components)
        : m_destination(destination)
        , m_components(components)
    {
    }
    ErrorInfo open(size_t file, size_t depth, NativeHandle& folder)
    {
        const std::vector<std::string>& components = *m_components[file];
        if (!m_folder || m_depth != depth || !std::equal(components.begin(), components.begin() + depth,
                m_components[m_file]->begin())) {
            m_folder.reset();
            NativeHandle handle = InvalidHandle;
            const ErrorInfo opened = m_destination.openFolder(components, depth, handle);
            if (!opened.ok())
                return opened;
            m_folder.emplace(handle);
            m_file = file;
            m_depth = depth;
        }
        folder = m_folder->handle();
        return ErrorInfo(0, CategorySuccess);
    }
    void reset() { m_folder.reset(); }

private:
    const ExtractionFolder& m_destination;
    const std::vector<std::vector<std::string>*>& m_components;
    std::optional<FileHandle> m_folder;
    size_t m_file = 0;
    size_t m_depth = 0;
};

// Renames `from` to a new hidden name in `folder` that nothing holds yet.
// Gives the name, or empty with errno set.
std::string moveAside(NativeHandle folder, const std::string& from)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string aside = hiddenTemporaryName();
        if (::renameat2(folder, from.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0)
            return aside;
        if (errno == EINVAL || errno == ENOSYS) {
            struct stat st {};
            if (::fstatat(folder, aside.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                continue;
            if (::renameat(folder, from.c_str(), folder, aside.c_str()) == 0)
                return aside;
        }
        if (errno != EEXIST)
            return {};
    }
    errno = EEXIST;
    return {};
}

} // namespace

ErrorInfo PendingExtraction::reveal(bool keepBoth, const std::function<bool()>& stopped)
{
    if (m_targetNames.size() != m_files.size()) {
        std::vector<std::u16string> existing;
        const ErrorInfo planned = plan(existing);
        if (!planned.ok())
            return planned;
    }
    m_failedPath.clear();
    if (keepBoth)
        chooseKeepBothNames();

    std::vector<std::vector<std::string>*> components;
    for (Pending& p : m_files)
        components.push_back(&p.components);
    const auto folderOf = [&](size_t i) { return joined(*components[i], components[i]->size() - 1); };
    const auto pathOf = [&](size_t i) {
        const std::string folder = folderOf(i);
        return folder.empty() ? m_targetNames[i] : folder + "/" + m_targetNames[i];
    };
    // The later of two files of one name wins; the earlier is dropped.
    std::vector<bool> superseded(m_files.size(), false);
    {
        std::map<std::string, size_t> last;
        for (size_t i = 0; i < m_files.size(); ++i) {
            const auto [found, inserted] = last.emplace(pathOf(i), i);
            if (!inserted) {
                superseded[found->second] = true;
                found->second = i;
            }
        }
    }

    RevealSteps steps;
    FolderCache folders(m_destination, components);
    const auto undo = [&]() {
        for (auto step = steps.placed.rbegin(); step != steps.placed.rend(); ++step) {
            NativeHandle folder = InvalidHandle;
            if (!folders.open(step->file, components[step->file]->size() - 1, folder).ok())
                continue;
            if (!step->aside.empty()) {
                // The old file goes back to its name; the new one goes with it.
                (void)::renameat(folder, step->aside.c_str(), folder, step->name.c_str());
                continue;
            }
            struct stat st {};
            if (::fstatat(folder, step->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == step->device
                && st.st_ino == step->inode)
                (void)::unlinkat(folder, step->name.c_str(), 0);
        }
        for (auto made = steps.folders.rbegin(); made != steps.folders.rend(); ++made) {
            NativeHandle parent = InvalidHandle;
            if (folders.open(made->first, made->second - 1, parent).ok())
                (void)::unlinkat(parent, (*components[made->first])[made->second - 1].c_str(), AT_REMOVEDIR);
        }
        folders.reset();
    };
    const auto fail = [&](const ErrorInfo& error) {
        undo();
        return error;
    };

    // Every folder first, so that a folder that cannot be made (no space,
    // no inodes, no permission) fails before any file is seen.
    std::set<std::string> present;
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (superseded[i])
            continue;
        for (size_t depth = 1; depth < components[i]->size(); ++depth) {
            const std::string folder = joined(*components[i], depth);
            if (!present.insert(folder).second)
                continue;
            NativeHandle parent = InvalidHandle;
            const ErrorInfo opened = folders.open(i, depth - 1, parent);
            if (!opened.ok())
                return fail(failAt(joined(*components[i], depth - 1), opened));
            if (::mkdirat(parent, (*components[i])[depth - 1].c_str(), 0777) == 0)
                steps.folders.emplace_back(i, depth);
            else if (errno != EEXIST)
                return fail(failAt(folder));
        }
    }
    // Every target folder must take new names.
    std::set<std::string> checked;
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (superseded[i] || !checked.insert(folderOf(i)).second)
            continue;
        NativeHandle folder = InvalidHandle;
        const ErrorInfo opened = folders.open(i, components[i]->size() - 1, folder);
        if (!opened.ok())
            return fail(failAt(folderOf(i), opened));
        if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
            return fail(failAt(pathOf(i)));
    }

    for (size_t i = 0; i < m_files.size(); ++i) {
        if (superseded[i])
            continue;
        if (stopped && stopped())
            return fail(ErrorInfo(ErrorCode::Cancelled, CategorySystem));
        NativeHandle folder = InvalidHandle;
        const ErrorInfo opened = folders.open(i, components[i]->size() - 1, folder);
        if (!opened.ok())
            return fail(failAt(folderOf(i), opened));
        TemporaryFile& file = m_files[i].file;
        const std::string& name = m_targetNames[i];
        RevealSteps::Placed placed {i, name, {}, 0, 0};
        if (!m_targetExists[i]) {
            const ErrorInfo linked = file.linkAs(folder, name);
            if (!linked.ok())
                return fail(failAt(pathOf(i), linked));
        } else {
            // The new file takes a hidden name beside the old one, and the
            // two are exchanged: the old one waits under the hidden name.
            // An unnamed file is marked before it has the hidden name; the
            // marker goes again once the exchange is done or undone.
            std::string hidden;
            const NativeHandle item = file.isUnnamed() ? file.handle() : InvalidHandle;
            ErrorInfo linked(ErrorCode::FileExists, CategorySystem);
            for (int attempt = 0; attempt < 100 && linked.code() == ErrorCode::FileExists; ++attempt) {
                hidden = hiddenTemporaryName();
                if (item != InvalidHandle && !TemporaryMarker::mark(folder, hidden, item) && errno == EEXIST)
                    continue;
                linked = file.linkAs(folder, hidden);
                if (!linked.ok() && item != InvalidHandle)
                    TemporaryMarker::unmark(folder, hidden, item);
            }
            if (!linked.ok())
                return fail(failAt(pathOf(i), linked));
            const struct Unmark {
                NativeHandle folder;
                const std::string& name;
                NativeHandle item;
                ~Unmark()
                {
                    if (item != InvalidHandle)
                        TemporaryMarker::unmark(folder, name, item);
                }
            } unmark {folder, hidden, item};
            if (::renameat2(folder, hidden.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
                placed.aside = hidden;
            } else if (errno == EINVAL || errno == ENOSYS) {
                // No exchange on this file system: the old file moves aside
                // first, then the new one takes its name.
                placed.aside = moveAside(folder, name);
                if (placed.aside.empty() || ::renameat(folder, hidden.c_str(), folder, name.c_str()) != 0) {
                    const ErrorInfo error = failAt(pathOf(i));
                    if (!placed.aside.empty())
                        (void)::renameat(folder, placed.aside.c_str(), folder, name.c_str());
                    (void)::unlinkat(folder, hidden.c_str(), 0);
                    return fail(error);
                }
            } else {
                const ErrorInfo error = failAt(pathOf(i));
                (void)::unlinkat(folder, hidden.c_str(), 0);
                return fail(error);
            }
        }
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            placed.device = st.st_dev;
            placed.inode = st.st_ino;
        }
        steps.placed.push_back(std::move(placed));
    }

    // Every file has its place: the replaced ones can go.
    for (const RevealSteps::Placed& step : steps.placed) {
        NativeHandle folder = InvalidHandle;
        if (!step.aside.empty() && folders.open(step.file, components[step.file]->size() - 1, folder).ok())
            (void)::unlinkat(folder, step.aside.c_str(), 0);
    }
    folders.reset();
    m_files.clear();
    removeStaging();
    return ErrorInfo(0, CategorySuccess);
}

} // namespace PxaUtils
