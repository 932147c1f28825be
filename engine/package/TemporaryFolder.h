#pragma once

#include "core/ErrorInfo.h"
#include "core/FileHandle.h"

#include <string>

namespace PxaUtils {

// A private folder (mode 0700, "PXA<random>") in the temporary folder for the
// temporary files of one operation, removed with everything in it when the
// object goes out of scope, whatever the outcome.
//
// Files in it are made new, never truncated: on ext4, truncating a file
// (even an empty one) and then writing it makes its close start writing the
// whole file back, which stalls an operation on large files for seconds. A
// name handed out by newPath() does not exist yet, so a writer that creates
// its output with create-or-truncate creates it instead; as the folder is
// private, nobody else can put anything at that name in the meantime.
class TemporaryFolder {
public:
    TemporaryFolder() = default;
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Makes the folder. (13, 2) when the temporary folder path is unusable,
    // the system error when the folder cannot be made.
    [[nodiscard]] ErrorInfo create();

    // A new file name ("PXA<random>.tmp") in the folder, not yet used.
    [[nodiscard]] std::u16string newPath();
    // Creates a new empty file in the folder, open for reading and writing;
    // the caller owns the descriptor.
    [[nodiscard]] ErrorInfo createFile(std::u16string& path, NativeHandle& handle);

    [[nodiscard]] const std::u16string& path() const { return m_path; }

private:
    std::u16string m_path;
};

} // namespace PxaUtils
