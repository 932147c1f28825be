#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"

#include <string>
#include <sys/types.h>

namespace PxaUtils {

// Every temporary file the engine makes is a TemporaryFile: nobody can see
// it until it is complete, and a leftover is always recognisable as this
// program's (TemporaryMarker) and removed by the next operation
// (removeStaleTemporaries, TemporarySweep.h).
//
// The file is an unnamed file (O_TMPFILE) in the folder it will be given its
// name in. A kill leaves nothing of it. Where the file system has no unnamed files (vfat, exfat,
// NFS), it is a hidden file ".PXA<random>.tmp" in that folder instead, held
// with an exclusive lock while it is written and marked as this program's
// temporary (TemporaryMarker), so that the next operation can tell a leftover
// (marked, unlocked) from a file in use or a user's file of such a name.
// Whenever the file has a hidden name it carries the marker and the lock;
// the marker is taken off once the file has its final name.
//
// publish() gives the file its final name: an unnamed file is linked to it
// (linkat of /proc/self/fd/N, since AT_EMPTY_PATH needs a capability) when
// the name is free, else linked to a hidden temporary name and renamed over
// the target, because linkat never replaces a file; a hidden file is renamed
// directly.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&& other) noexcept;

    // Creates the file in `folder` (a descriptor this object does not own,
    // which must stay open until publish or discard), open for reading and
    // writing. With `unnamedOnly` the hidden fallback is not taken: the
    // result is then ErrorCode::NotSupported where unnamed files are not supported.
    [[nodiscard]] ErrorInfo create(NativeHandle folder, bool unnamedOnly = false);
    // A hidden locked file in `folder`, even where unnamed files exist;
    // marked unless `mark` is false (a file inside a marked staging folder,
    // which goes with the folder).
    [[nodiscard]] ErrorInfo createHidden(NativeHandle folder, bool mark = true);

    // A file that is never to have a name (a spool), private to this user
    // (mode 0600): an unnamed file that cannot be linked into the file
    // system either (O_EXCL); where the file system has no unnamed files, a
    // hidden file, marked and locked like any other, whose name goes again at
    // once. The caller owns the descriptor. InvalidHandle with errno set when
    // none can be made.
    [[nodiscard]] static NativeHandle openScratch(NativeHandle folder);

    [[nodiscard]] NativeHandle handle() const { return m_file; }
    [[nodiscard]] bool isUnnamed() const { return m_unnamed; }
    [[nodiscard]] bool isOpen() const { return m_file != InvalidHandle; }

    // A hidden file only: closes the descriptor; the file stays under its
    // hidden name for publish() (so that many files need no descriptors).
    [[nodiscard]] ErrorInfo closeHidden();

    // Gives the file the name `name` in `targetFolder` (on the same file
    // system), replacing an existing file of that name. With `sync` the data
    // reach the disk first and the folder after. With `keepMode` an existing
    // target's permission bits pass to the new file. The descriptor is closed
    // afterwards, whatever the outcome; on failure the file is discarded.
    [[nodiscard]] ErrorInfo publish(NativeHandle targetFolder, const std::string& name, bool sync = false,
                                    bool keepMode = false);
    // Gives the file the name `name` in `targetFolder` (same file system)
    // only when that name is free: EEXIST's error otherwise, nothing
    // replaced. The file stays open (an unnamed one) and this object no
    // longer removes it: the name is the caller's from now on.
    [[nodiscard]] ErrorInfo linkAs(NativeHandle targetFolder, const std::string& name);
    // Drops the file: an unnamed one vanishes with its descriptor, a hidden
    // one is removed.
    void discard();

private:
    [[nodiscard]] ErrorInfo createHiddenWithMode(NativeHandle folder, bool mark, mode_t mode);

    NativeHandle m_folder = InvalidHandle;
    NativeHandle m_file = InvalidHandle;
    std::string m_hiddenName;
    bool m_unnamed = false;
    bool m_marked = false;
};

// The temporary folder: $TMPDIR when set and non-empty, else /tmp, without a
// trailing slash.
[[nodiscard]] std::u16string temporaryFolderPath();

// A random name "PXA<10 letters or digits>.tmp", the form of every temporary
// name; it carries nothing of the content (a package's outer entries are
// stored under such names).
[[nodiscard]] std::string temporaryName();
// The hidden form ".PXA<10 letters or digits>.tmp" that temporary files and
// staging folders have while they are named.
[[nodiscard]] std::string hiddenTemporaryName();

} // namespace PxaUtils
