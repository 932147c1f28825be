/*
 * Picks the temporary folder and creates a uniquely named file in it. The name is claimed on disk
 * first, then the same file is opened again through FileHandle, and path is set only once both
 * have worked.
 */
#include "core/TempFile.h"

#include "core/SystemError.h"
#include "core/Utf.h"

#include <cerrno>
#include <fcntl.h>
#include <climits>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace PxaUtils {

namespace {
// Longest temporary folder path accepted, in UTF-16 characters including
// its trailing separator, as the Windows routine had.
constexpr size_t MaxTempFolderLength = 260;
} // namespace

std::u16string tempFolderPath()
{
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    // Stops at one character, so "/" remains the root folder instead of becoming empty.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return fromUtf8(dir);
}

ErrorInfo createTempFile(std::u16string& path, FileHandle& file)
{
    const std::u16string folder = tempFolderPath();
    const std::string dir = toUtf8(folder);
    // The added 1 is the separator: 259 characters pass, 260 do not.
    if (folder.empty() || folder.size() + 1 > MaxTempFolderLength)
        return ErrorInfo(ErrorCode::InvalidData, CategorySystem);

    // The six X are replaced in place, hence the writable copy below; the 4 passed to mkostemps is
    // the length of ".tmp".
    std::string templ = dir + "/PXAXXXXXX.tmp";
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    // mkstemps creates the file with mode 0600 and O_EXCL.
    const int fd = ::mkostemps(buffer.data(), 4, O_CLOEXEC);
    if (fd < 0)
        return ErrorInfo(lastSystemError(), CategorySystem);
    ::close(fd);

    const std::u16string name = fromUtf8(buffer.data());
    if (!file.open(name, FileDisposition::CreateAlways, FileAccess::ReadWrite, FileShare::ReadWrite)) {
        // Taken before unlink, which can change errno.
        const ErrorInfo result(lastSystemError(), CategorySystem);
        ::unlink(buffer.data());
        return result;
    }
    path = name;
    return ErrorInfo(0, CategorySuccess);
}

} // namespace PxaUtils
