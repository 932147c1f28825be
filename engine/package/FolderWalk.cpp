#include "package/FolderWalk.h"

#include "core/NativePath.h"
#include "package/PrivateFolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

std::string canonical(const std::string& path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string childPath(const std::string& folder, const char* name)
{
    return folder == "/" ? "/" + std::string(name) : folder + "/" + name;
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

} // namespace

FolderWalk::FolderWalk(FileFound onFile, IssueFound onIssue, const std::atomic_bool* cancelled)
    : m_onFile(std::move(onFile))
    , m_onIssue(std::move(onIssue))
    , m_cancelled(cancelled)
    , m_private(privateFolders())
{
    for (const std::string& folder : m_private) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0)
            m_privateIds.insert({ st.st_dev, st.st_ino });
    }
}

bool FolderWalk::keepGoing()
{
    if (!m_stopped && m_cancelled && m_cancelled->load())
        m_stopped = true;
    return !m_stopped;
}

bool FolderWalk::report(WalkIssue issue, const std::string& path, int error, bool folder)
{
    if (m_onIssue && !m_onIssue(WalkReport { issue, path, error, folder }))
        m_stopped = true;
    return !m_stopped;
}

bool FolderWalk::collect(int folderFd, const char* name, const std::string& path)
{
    // Relative to the open folder, which saves resolving the whole path again.
    if (m_checkReadable && ::faccessat(folderFd, name, R_OK, AT_EACCESS) != 0)
        return report(WalkIssue::Unreadable, path, errno);
    if (!m_onFile(pathFromNative(path)))
        m_stopped = true;
    return !m_stopped;
}

bool FolderWalk::walk(const std::string& chosen)
{
    if (!keepGoing())
        return false;
    std::string path = chosen;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        report(err == ENOENT || err == ENOTDIR ? WalkIssue::Missing : WalkIssue::Unreadable, path, err);
        return keepGoing();
    }
    if (isInPrivateFolder(canonical(path), m_private)) {
        report(WalkIssue::PrivateRefused, path, 0);
        return keepGoing();
    }
    if (S_ISDIR(st.st_mode))
        walkFolder(path);
    else if (S_ISREG(st.st_mode))
        collect(AT_FDCWD, path.c_str(), path);
    else
        report(WalkIssue::NotRegular, path, 0);
    return keepGoing();
}

void FolderWalk::walkFolder(const std::string& root)
{
    std::vector<std::string> pending { root };
    while (!pending.empty() && keepGoing()) {
        const std::string folder = std::move(pending.back());
        pending.pop_back();
        struct stat st {};
        if (::stat(folder.c_str(), &st) != 0) {
            report(WalkIssue::Unreadable, folder, errno, true);
            continue;
        }
        const std::pair<dev_t, ino_t> id { st.st_dev, st.st_ino };
        if (!m_entered.insert(id).second)
            continue;
        // Inside a chosen folder a private folder can only be met as itself
        // (a link into one is caught where the link is found).
        if (folder != root && m_privateIds.count(id) != 0) {
            report(WalkIssue::PrivateSkipped, folder, 0);
            continue;
        }
        const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
        if (!dir) {
            report(WalkIssue::Unreadable, folder, errno, true);
            continue;
        }
        // The folder is read to its end and closed before any sub-folder is
        // opened, so deep trees hold one descriptor at a time.
        std::vector<std::string> subfolders;
        while (keepGoing()) {
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                if (errno != 0)
                    report(WalkIssue::Unreadable, folder, errno, true);
                break;
            }
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
                continue;
            if (!visitEntry(::dirfd(dir.get()), entry->d_name, childPath(folder, entry->d_name), entry->d_type, subfolders))
                break;
        }
        // Depth first, in the order the folder listed them.
        std::reverse(subfolders.begin(), subfolders.end());
        for (std::string& sub : subfolders)
            pending.push_back(std::move(sub));
    }
}

bool FolderWalk::visitEntry(int folderFd, const char* name, const std::string& path, unsigned char type,
    std::vector<std::string>& subfolders)
{
    if (type == DT_REG)
        return collect(folderFd, name, path);
    if (type == DT_DIR) {
        subfolders.push_back(path);
        return true;
    }
    if (type != DT_LNK && type != DT_UNKNOWN)
        return report(WalkIssue::NotRegular, path, 0);

    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        const int err = errno;
        struct stat link {};
        const bool dangling = (err == ENOENT || err == ELOOP) && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
        return report(dangling ? WalkIssue::BrokenLink : WalkIssue::Unreadable, path, err);
    }
    // A link may lead into a private folder from anywhere.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && isInPrivateFolder(canonical(path), m_private))
        return report(WalkIssue::PrivateSkipped, path, 0);
    if (S_ISDIR(st.st_mode)) {
        subfolders.push_back(path);
        return true;
    }
    if (S_ISREG(st.st_mode))
        return collect(folderFd, name, path);
    return report(WalkIssue::NotRegular, path, 0);
}

} // namespace PxaUtils
