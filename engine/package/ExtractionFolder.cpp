#include "package/ExtractionFolder.h"

#include "core/SystemError.h"
#include "core/NativePath.h"
#include "core/Utf.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PxaUtils {

namespace {

int openFolderAt(NativeHandle parent, const char* name, bool followLinks)
{
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (!followLinks)
        flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::openat(parent, name, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}


} // namespace

ExtractionFolder::~ExtractionFolder()
{
    if (m_folder != InvalidHandle)
        ::close(m_folder);
}

ErrorInfo ExtractionFolder::open(const std::u16string& folder)
{
    if (m_folder != InvalidHandle)
        ::close(m_folder);
    // The destination itself is the user's choice and may be reached through a link.
    m_folder = openFolderAt(AT_FDCWD, toUtf8(folder).c_str(), true);
    if (m_folder == InvalidHandle)
        return ErrorInfo(ErrorCode::Directory, CategorySystem);
    return ErrorInfo(0, CategorySuccess);
}

bool ExtractionFolder::splitStoredName(const std::u16string& storedName, std::vector<std::string>& components)
{
    components.clear();
    if (storedName.find(u'/') != std::u16string::npos || storedName.find(u'\0') != std::u16string::npos)
        return false;
    size_t start = 0;
    while (true) {
        const size_t end = storedName.find(u'\\', start);
        const std::u16string part = storedName.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
        if (part.empty() || part == u"." || part == u"..")
            return false;
        components.push_back(nativeFromPath(part));
        if (end == std::u16string::npos)
            break;
        start = end + 1;
    }
    return true;
}

ErrorInfo ExtractionFolder::openFolder(std::string_view relative, NativeHandle& folder) const
{
    folder = InvalidHandle;
    if (m_folder == InvalidHandle)
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    int current = ::fcntl(m_folder, F_DUPFD_CLOEXEC, 0);
    if (current < 0)
        return ErrorInfo(lastSystemError(), CategorySystem);
    std::string name;
    for (size_t start = 0; start < relative.size();) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        name.assign(relative.substr(start, end - start));
        start = end + 1;
        const int next = openFolderAt(current, name.c_str(), false);
        if (next < 0) {
            const int err = errno;
            struct stat st {};
            const bool isLink = err == ELOOP
                || (err == ENOTDIR && ::fstatat(current, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode));
            ::close(current);
            return ErrorInfo(isLink ? ErrorCode::InvalidData : errorFromErrno(err), CategorySystem);
        }
        ::close(current);
        current = next;
    }
    folder = current;
    return ErrorInfo(0, CategorySuccess);
}

} // namespace PxaUtils
