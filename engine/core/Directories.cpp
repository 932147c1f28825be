#include "core/Directories.h"

#include "core/SystemError.h"
#include "core/Utf.h"

#include <cerrno>
#include <sys/stat.h>

namespace PxaUtils {

ErrorInfo createDirectories(std::u16string base, std::u16string relative)
{
    if (base.empty() || relative.empty())
        return ErrorInfo(ErrorCode::InvalidParameter, CategorySystem);
    if (relative.back() != u'/')
        relative.push_back(u'/');

    bool ok = true;
    size_t slash;
    while (ok && (slash = relative.find(u'/')) != std::u16string::npos) {
        const std::u16string part = relative.substr(0, slash);
        relative.erase(0, slash + 1);
        // A doubled separator (base ending in '/', or an empty part) is
        // harmless: the system treats it as one.
        base.push_back(u'/');
        base += part;
        if (::mkdir(toUtf8(base).c_str(), 0777) != 0) {
            struct stat st {};
            ok = errno == EEXIST && ::stat(toUtf8(base).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
    }
    return ok ? ErrorInfo(0, CategorySuccess) : ErrorInfo(ErrorCode::Directory, CategorySystem);
}

} // namespace PxaUtils
