#pragma once

#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace PxaUtils {

// What the walk met instead of a file it could collect.
enum class WalkIssue {
    Missing,          // a chosen path that does not exist
    Unreadable,       // a folder that cannot be listed, or a file that cannot be read (see setCheckReadable)
    BrokenLink,       // a symbolic link inside a folder whose target does not exist
    NotRegular,       // a pipe, socket or device inside a folder (reading it could block)
    PrivateSkipped,   // the user's key, certificate or data folder met inside a chosen folder
    PrivateRefused,   // a chosen path that is, or lies in, one of those folders
};

struct WalkReport {
    WalkIssue issue;
    std::string path;   // native (bytes)
    int error = 0;      // errno where the system gave one
    bool folder = false; // an Unreadable report about a folder rather than a file
};

// Turns the files and folders a user chose into the files to pack, as the
// window, the command line and the file-manager action all do: a chosen file
// as it is, a chosen folder with every file below it, hidden ones included,
// following symbolic links but entering no folder twice (folders are
// identified by device and inode, so a folder reached again through a link is
// skipped). Folders themselves are never collected.
//
// Names are read as bytes and handed on through pathFromNative, so a name
// that is not UTF-8 is collected like any other. The user's private folders
// (privateFolders()) are never walked into; choosing one of them, or a path
// inside one, is refused.
//
// Everything the walk cannot collect is reported to `onIssue`; nothing is
// left out silently. Either callback returns false to stop the walk.
class FolderWalk {
public:
    using FileFound = std::function<bool(const std::u16string& path)>;
    using IssueFound = std::function<bool(const WalkReport& report)>;

    FolderWalk(FileFound onFile, IssueFound onIssue, const std::atomic_bool* cancelled = nullptr);

    // Walks one chosen item, an absolute native path. False once the walk was
    // stopped (by a callback or the cancel flag); later calls then do nothing.
    bool walk(const std::string& chosen);

    [[nodiscard]] bool stopped() const { return m_stopped; }

    // Also report each file this process may not read (as Unreadable), so the
    // caller can decide before anything is written. Off by default: the check
    // costs a system call per file, several times the walk itself, and
    // creating a package reports such a file anyway.
    void setCheckReadable(bool check) { m_checkReadable = check; }

private:
    void walkFolder(const std::string& folder);
    bool visitEntry(int folderFd, const char* name, const std::string& path, unsigned char type,
        std::vector<std::string>& subfolders);
    bool collect(int folderFd, const char* name, const std::string& path);
    bool report(WalkIssue issue, const std::string& path, int error, bool folder = false);
    bool keepGoing();

    FileFound m_onFile;
    IssueFound m_onIssue;
    const std::atomic_bool* m_cancelled;
    std::vector<std::string> m_private;                 // canonical paths
    std::set<std::pair<dev_t, ino_t>> m_privateIds;     // the same folders
    std::set<std::pair<dev_t, ino_t>> m_entered;
    bool m_checkReadable = false;
    bool m_stopped = false;
};

} // namespace PxaUtils
