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
    // An unlimited setting becomes 1048576, a finite number the budget can be computed from.
    return limit.rlim_cur == RLIM_INFINITY ? 1u << 20 : static_cast<size_t>(limit.rlim_cur);
}

// The stored form of a relative native path: its components in the
// engine's form, separated by backslashes.
std::u16string storedFromNative(std::string_view path)
{
    std::u16string stored;
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (start)
            stored += u'\\';
        stored += pathFromNative(path.substr(start, end - start));
        start = end + 1;
    }
    return stored;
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

std::u16string PendingExtraction::displayPath(std::string_view relative) const
{
    std::u16string path = m_destinationPath;
    if (relative.empty())
        return path;
    if (path.empty() || path.back() != u'/')
        path += u'/';
    return path + pathFromNative(relative);
}

ErrorInfo PendingExtraction::failAt(std::string_view relative)
{
    return failAt(relative, ErrorInfo(lastSystemError(), CategorySystem));
}

ErrorInfo PendingExtraction::failAt(std::string_view relative, const ErrorInfo& error)
{
    m_failedPath = displayPath(relative);
    return error;
}

std::string_view PendingExtraction::pathOf(size_t file) const
{
    return m_files[file].path;
}

std::string_view PendingExtraction::folderOf(size_t file) const
{
    const std::string_view path = pathOf(file);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view PendingExtraction::targetNameOf(size_t file) const
{
    if (m_files[file].newName != NoName)
        return m_newNames[m_files[file].newName];
    const std::string_view path = pathOf(file);
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string PendingExtraction::targetPathOf(size_t file) const
{
    const std::string_view folder = folderOf(file);
    std::string path(folder);
    if (!folder.empty())
        path += '/';
    path += targetNameOf(file);
    return path;
}

std::u16string PendingExtraction::storedNameOf(size_t file) const
{
    const auto found = std::lower_bound(m_storedNames.begin(), m_storedNames.end(), file,
        [](const std::pair<uint32_t, std::u16string_view>& entry, size_t wanted) { return entry.first < wanted; });
    if (found != m_storedNames.end() && found->first == file)
        return std::u16string(found->second);
    return storedFromNative(m_files[file].path);
}

size_t PendingExtraction::firstFileAt(std::string_view path) const
{
    const auto found = std::lower_bound(m_byPath.begin(), m_byPath.end(), path,
        [&](uint32_t file, std::string_view wanted) { return pathOf(file) < wanted; });
    return found != m_byPath.end() && pathOf(*found) == path ? *found : SIZE_MAX;
}

ErrorInfo PendingExtraction::begin(const std::u16string& storedName)
{
    std::vector<std::string> components;
    if (!ExtractionFolder::splitStoredName(storedName, components) || m_files.size() >= NoName)
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);
    Pending pending;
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
            return failAt(std::string_view(), made);
        }
    }
    if (!created) {
        ErrorInfo made = openStaging();
        if (made.ok())
            made = pending.file.createHidden(m_staging, false);
        if (!made.ok())
            return failAt(std::string_view(), made);
    }
    // The components separated by '/', which none of them holds.
    std::string path;
    for (size_t i = 0; i < components.size(); ++i) {
        if (i)
            path += '/';
        path += components[i];
    }
    pending.path = m_names.add(path);
    if (storedFromNative(pending.path) != storedName)
        m_storedNames.emplace_back(static_cast<uint32_t>(m_files.size()), m_storedNameText.add(storedName));
    m_planned = false;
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
            return failAt(pathOf(m_files.size() - 1));
        at += step;
        if (hole)
            run = at;
        pending.endsInHole = hole;
    }
    if (!flush(size))
        return failAt(pathOf(m_files.size() - 1));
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
        return failAt(pathOf(m_files.size() - 1));
    // Files in the staging folder give their descriptor back at once.
    TemporaryFile& file = pending.file;
    return file.isUnnamed() ? ErrorInfo(0, CategorySuccess) : file.closeHidden();
}

ErrorInfo PendingExtraction::plan(std::vector<std::u16string>& existing)
{
    existing.clear();
    m_failedPath.clear();
    m_newNames.clear();
    // The files ordered by path (then by their order in the package): files
    // of one path follow each other, the first of them being the earliest.
    m_byPath.resize(m_files.size());
    for (size_t i = 0; i < m_files.size(); ++i)
        m_byPath[i] = static_cast<uint32_t>(i);
    std::sort(m_byPath.begin(), m_byPath.end(), [&](uint32_t a, uint32_t b) {
        const std::string_view left = pathOf(a);
        const std::string_view right = pathOf(b);
        return left < right || (left == right && a < b);
    });
    // The later of two files of one path wins.
    for (size_t k = 0; k < m_byPath.size(); ++k) {
        Pending& pending = m_files[m_byPath[k]];
        pending.newName = NoName;
        pending.targetExists = false;
        pending.superseded = k + 1 < m_byPath.size() && pathOf(m_byPath[k + 1]) == pathOf(m_byPath[k]);
    }

    // Folders the files so far need, each checked on disk once.
    std::set<std::string, std::less<>> folders;
    const NativeHandle destination = m_destination.handle();
    std::string folder;
    std::string target;
    for (size_t i = 0; i < m_files.size(); ++i) {
        const std::string_view path = pathOf(i);
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
            folder.assign(path.substr(0, slash));
            if (folders.count(folder))
                continue;
            // An earlier file of this path: it cannot be a folder too.
            if (firstFileAt(folder) < i)
                return failAt(folder, ErrorInfo(ErrorCode::PathNotFound, CategorySystem));
            struct stat st {};
            if (::fstatat(destination, folder.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
                if (S_ISLNK(st.st_mode))
                    return failAt(folder, ErrorInfo(ErrorCode::InvalidData, CategorySystem));
                if (!S_ISDIR(st.st_mode))
                    return failAt(folder, ErrorInfo(ErrorCode::PathNotFound, CategorySystem));
            } else if (errno != ENOENT) {
                return failAt(folder);
            }
            folders.insert(folder);
        }
        target.assign(path);
        // A folder an earlier file needs cannot be a file too.
        if (folders.count(target))
            return failAt(target, ErrorInfo(ErrorCode::Directory, CategorySystem));
        struct stat st {};
        if (::fstatat(destination, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                return failAt(target, ErrorInfo(ErrorCode::Directory, CategorySystem));
            m_files[i].targetExists = true;
            if (firstFileAt(path) == i)
                existing.push_back(displayPath(path));
        } else if (errno != ENOENT) {
            return failAt(target);
        }
    }
    m_planned = true;
    return ErrorInfo(0, CategorySuccess);
}

void PendingExtraction::chooseKeepBothNames()
{
    // One new name per existing target, free on disk and in the package;
    // the files of one path share it.
    std::set<std::string, std::less<>> taken;
    for (size_t i = 0; i < m_files.size(); ++i) {
        Pending& pending = m_files[i];
        if (!pending.targetExists)
            continue;
        pending.targetExists = false;
        const size_t first = firstFileAt(pathOf(i));
        if (first != i) {
            pending.newName = m_files[first].newName;
            continue;
        }
        const std::string_view folder = folderOf(i);
        const std::string base(targetNameOf(i));
        for (int n = 2;; ++n) {
            std::string name = numberedName(base, n);
            const std::string path = folder.empty() ? name : std::string(folder) + "/" + name;
            struct stat st {};
            if (!taken.count(path) && firstFileAt(path) == SIZE_MAX
                && ::fstatat(m_destination.handle(), path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
                taken.insert(path);
                pending.newName = static_cast<uint32_t>(m_newNames.size());
                m_newNames.push_back(std::move(name));
                break;
            }
        }
    }
}

namespace {

// What one reveal did, so that a failure can take it back: the folders it
// made and the files it placed (with the hidden name a replaced file waits
// under, and the inode the new name refers to).
struct RevealSteps {
    static constexpr uint32_t NoAside = UINT32_MAX;
    struct Placed {
        uint32_t file;
        uint32_t aside; // in `asides`; NoAside for a name that was free
        dev_t device;
        ino_t inode;
    };
    std::vector<std::string> folders;
    std::vector<Placed> placed;
    std::vector<std::string> asides;
};

// The folder the steps work in, opened once: the files of one folder follow
// each other, so the last one opened is kept.
class FolderCache {
public:
    explicit FolderCache(const ExtractionFolder& destination)
        : m_destination(destination)
    {
    }
    ErrorInfo open(std::string_view relative, NativeHandle& folder)
    {
        if (!m_folder || m_path != relative) {
            m_folder.reset();
            NativeHandle handle = InvalidHandle;
            const ErrorInfo opened = m_destination.openFolder(relative, handle);
            if (!opened.ok())
                return opened;
            m_folder.emplace(handle);
            m_path.assign(relative);
        }
        folder = m_folder->handle();
        return ErrorInfo(0, CategorySuccess);
    }
    void reset() { m_folder.reset(); }

private:
    const ExtractionFolder& m_destination;
    std::optional<FileHandle> m_folder;
    std::string m_path;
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

std::string_view parentOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

std::string_view lastComponent(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

ErrorInfo PendingExtraction::reveal(bool keepBoth, const std::function<bool()>& stopped)
{
    if (!m_planned) {
        std::vector<std::u16string> existing;
        const ErrorInfo planned = plan(existing);
        if (!planned.ok())
            return planned;
    }
    m_failedPath.clear();
    if (keepBoth)
        chooseKeepBothNames();

    RevealSteps steps;
    FolderCache folders(m_destination);
    const auto undo = [&]() {
        for (auto step = steps.placed.rbegin(); step != steps.placed.rend(); ++step) {
            NativeHandle folder = InvalidHandle;
            if (!folders.open(folderOf(step->file), folder).ok())
                continue;
            const std::string name(targetNameOf(step->file));
            if (step->aside != RevealSteps::NoAside) {
                // The old file goes back to its name; the new one goes with it.
                (void)::renameat(folder, steps.asides[step->aside].c_str(), folder, name.c_str());
                continue;
            }
            struct stat st {};
            if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == step->device
                && st.st_ino == step->inode)
                (void)::unlinkat(folder, name.c_str(), 0);
        }
        for (auto made = steps.folders.rbegin(); made != steps.folders.rend(); ++made) {
            NativeHandle parent = InvalidHandle;
            if (folders.open(parentOf(*made), parent).ok())
                (void)::unlinkat(parent, std::string(lastComponent(*made)).c_str(), AT_REMOVEDIR);
        }
        folders.reset();
    };
    const auto fail = [&](const ErrorInfo& error) {
        undo();
        return error;
    };

    // Every folder first, so that a folder that cannot be made (no space,
    // no inodes, no permission) fails before any file is seen.
    std::set<std::string, std::less<>> present;
    std::string name;
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].superseded)
            continue;
        const std::string_view path = pathOf(i);
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
            const std::string_view folder = path.substr(0, slash);
            if (present.count(folder))
                continue;
            present.emplace(folder);
            NativeHandle parent = InvalidHandle;
            const ErrorInfo opened = folders.open(parentOf(folder), parent);
            if (!opened.ok())
                return fail(failAt(parentOf(folder), opened));
            name.assign(lastComponent(folder));
            if (::mkdirat(parent, name.c_str(), 0777) == 0)
                steps.folders.emplace_back(folder);
            else if (errno != EEXIST)
                return fail(failAt(folder));
        }
    }
    // Every target folder must take new names.
    std::set<std::string, std::less<>> checked;
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].superseded || checked.count(folderOf(i)))
            continue;
        checked.emplace(folderOf(i));
        NativeHandle folder = InvalidHandle;
        const ErrorInfo opened = folders.open(folderOf(i), folder);
        if (!opened.ok())
            return fail(failAt(folderOf(i), opened));
        if (::faccessat(folder, ".", W_OK | X_OK, AT_EACCESS) != 0)
            return fail(failAt(targetPathOf(i)));
    }

    steps.placed.reserve(m_files.size());
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].superseded)
            continue;
        if (stopped && stopped())
            return fail(ErrorInfo(ErrorCode::Cancelled, CategorySystem));
        NativeHandle folder = InvalidHandle;
        const ErrorInfo opened = folders.open(folderOf(i), folder);
        if (!opened.ok())
            return fail(failAt(folderOf(i), opened));
        TemporaryFile& file = m_files[i].file;
        name.assign(targetNameOf(i));
        RevealSteps::Placed placed {static_cast<uint32_t>(i), RevealSteps::NoAside, 0, 0};
        if (!m_files[i].targetExists) {
            const ErrorInfo linked = file.linkAs(folder, name);
            if (!linked.ok())
                return fail(failAt(targetPathOf(i), linked));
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
                return fail(failAt(targetPathOf(i), linked));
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
            std::string aside;
            if (::renameat2(folder, hidden.c_str(), folder, name.c_str(), RENAME_EXCHANGE) == 0) {
                aside = hidden;
            } else if (errno == EINVAL || errno == ENOSYS) {
                // No exchange on this file system: the old file moves aside
                // first, then the new one takes its name.
                aside = moveAside(folder, name);
                if (aside.empty() || ::renameat(folder, hidden.c_str(), folder, name.c_str()) != 0) {
                    const ErrorInfo error = failAt(targetPathOf(i));
                    if (!aside.empty())
                        (void)::renameat(folder, aside.c_str(), folder, name.c_str());
                    (void)::unlinkat(folder, hidden.c_str(), 0);
                    return fail(error);
                }
            } else {
                const ErrorInfo error = failAt(targetPathOf(i));
                (void)::unlinkat(folder, hidden.c_str(), 0);
                return fail(error);
            }
            placed.aside = static_cast<uint32_t>(steps.asides.size());
            steps.asides.push_back(std::move(aside));
        }
        struct stat st {};
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            placed.device = st.st_dev;
            placed.inode = st.st_ino;
        }
        steps.placed.push_back(placed);
    }

    // Every file has its place: the replaced ones can go.
    for (const RevealSteps::Placed& step : steps.placed) {
        NativeHandle folder = InvalidHandle;
        if (step.aside != RevealSteps::NoAside && folders.open(folderOf(step.file), folder).ok())
            (void)::unlinkat(folder, steps.asides[step.aside].c_str(), 0);
    }
    folders.reset();
    m_files.clear();
    m_names.clear();
    m_storedNames.clear();
    m_storedNameText.clear();
    m_byPath.clear();
    m_planned = false;
    removeStaging();
    return ErrorInfo(0, CategorySuccess);
}

} // namespace PxaUtils
