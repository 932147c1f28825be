#pragma once

// File helpers of the certificate store and the key containers: where the
// per-user data home is, private folders, whole-file reads with a bound and
// atomic replacement. Not part of the public interface.

#include "core/ErrorInfo.h"

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace PxaUtils::StoreFiles {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; empty
// when neither is known. UTF-8, without a trailing slash.
[[nodiscard]] std::string dataHome();

// Creates `path` (and its missing parents) and leaves it with mode 0700.
[[nodiscard]] ErrorInfo ensurePrivateFolder(const std::string& path);

// Reads a whole regular file of at most maxSize bytes. ErrorCode::FileNotFound when missing,
// ErrorCode::InvalidData when larger than maxSize or not a regular file (a FIFO or device
// is refused without blocking).
[[nodiscard]] ErrorInfo readWholeFile(const std::string& path, size_t maxSize, std::vector<uint8_t>& bytes);

// Replaces `path` with `bytes`: writes a temporary file in the same folder
// with `mode`, flushes it to disk, renames it over the target and flushes the
// folder. On failure the previous file is untouched and no temporary remains.
[[nodiscard]] ErrorInfo writeFileAtomically(const std::string& path, const uint8_t* data, size_t size, mode_t mode);

// Why a file could not be read or written, in plain lower-case words (the
// same the command line uses), for texts such as "... cannot be read (permission denied)".
[[nodiscard]] std::string reasonOf(int err);

// Writes a file the user chose (an exported key file, a key backup): an
// unnamed file in the target's folder (see TemporaryFile; a hidden locked file
// where the file system has none) that gets its name, replacing an existing
// file, only once it is complete and on disk. A kill can leave at most a
// hidden temporary that carries this program's marker (an existing file is
// replaced through a hidden name, since a link never replaces); the next
// write into the folder sweeps such leftovers first, by their marker, never
// by their name alone.
[[nodiscard]] ErrorInfo writeUserFile(const std::string& path, const uint8_t* data, size_t size, mode_t mode);

// A file's new content written beside it and flushed to disk, not yet in
// its place: commit() renames it over the target (and flushes the folder);
// without a commit the temporary file is removed again. Lets a change write
// everything that needs space first and put it in place only when all of
// it was written. writeFileAtomically is prepare and commit in one.
class PendingFile {
public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    [[nodiscard]] ErrorInfo prepare(const std::string& path, const uint8_t* data, size_t size, mode_t mode);
    [[nodiscard]] ErrorInfo commit();

private:
    std::string m_path;
    std::string m_temporary;
};

// Marks one durable step of a change (a file flushed to disk, a rename or
// removal made). Tests stop a process at each such step: with
// PARCELIX_TEST_KILL_AT_STEP=N in its environment the process kills itself
// with SIGKILL at its N-th step (counted while the variable is set), as a
// crash or a power cut would stop it.
void stepDone();

// Flushes a folder's entries (a rename or removal in it) to disk.
void syncFolder(const std::string& folder);

// The creation mode a user's ordinary new file gets (0666 without the umask).
[[nodiscard]] mode_t defaultFileMode();

} // namespace PxaUtils::StoreFiles
