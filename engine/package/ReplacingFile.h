#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"

#include <string>

namespace PxaUtils {

// A file that replaces its target only once it is complete: it is written
// under a temporary name ("PXA<random>.tmp") in the target's own folder and
// renamed over the target by commit(). Until then an existing target stays
// untouched; a file that is never committed is removed on destruction.
class ReplacingFile {
public:
    ReplacingFile() = default;
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Creates the temporary file beside targetPath, open for reading and writing.
    [[nodiscard]] ErrorInfo create(const std::u16string& targetPath);
    // The same inside an open folder (a descriptor this object does not own,
    // which must stay open until commit or discard); targetName is a single
    // file name within that folder.
    [[nodiscard]] ErrorInfo createIn(NativeHandle folder, const std::string& targetName);

    [[nodiscard]] NativeHandle handle() const { return m_file; }
    [[nodiscard]] bool isOpen() const { return m_file != InvalidHandle; }
    // Hands the open descriptor to a new owner, who closes it before commit().
    [[nodiscard]] NativeHandle release();

    // Closes the file (unless it was released) and renames it over the target. On failure the
    // temporary file is removed and the target is left as it was.
    [[nodiscard]] ErrorInfo commit();
    // Closes and removes the temporary file; the target is left as it was.
    void discard();

private:
    void closeOwnedFolder();

    NativeHandle m_ownedFolder = InvalidHandle; // opened by create(), closed with it
    NativeHandle m_folder = InvalidHandle;
    std::string m_targetName;
    std::string m_tempName;
    NativeHandle m_file = InvalidHandle;
};

} // namespace PxaUtils
