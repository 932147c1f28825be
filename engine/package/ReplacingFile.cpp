/*
 * Writes a file under a temporary name and moves it into place by a rename within one folder.
 * create() opens that folder and leaves the rest to createIn(); commit() and the destructor both
 * end in discard(), which returns the object to its empty state. A non-empty m_tempName means that
 * a temporary file still has to be renamed or removed.
 */
#include "package/ReplacingFile.h"

#include "core/SystemError.h"
#include "core/Utf.h"
#include "package/TempName.h"

#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace PxaUtils {

ReplacingFile::~ReplacingFile()
{
    discard();
}

void ReplacingFile::closeOwnedFolder()
{
    if (m_ownedFolder != InvalidHandle)
        ::close(m_ownedFolder);
    m_ownedFolder = InvalidHandle;
}

ErrorInfo ReplacingFile::create(const std::u16string& targetPath)
{
    const std::string path = toUtf8(targetPath);
    const size_t slash = path.rfind('/');
    // "a/b" gives folder "a" and name "b", "/b" gives "/" and "b", and a bare "b" gives the
    // current folder. A path ending in a slash leaves an empty name and is refused before an
    // earlier file is discarded.
    const std::string folder = slash == std::string::npos ? std::string(".")
        : slash == 0                                        ? std::string(1, '/')
                                                            : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return ErrorInfo(ErrorCode::InvalidName, CategorySystem);

    discard();
    int fd;
    do {
        fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return ErrorInfo(lastSystemError(), CategorySystem);
    const ErrorInfo result = createIn(fd, name);
    // Ownership is recorded only after createIn(), whose own discard() would otherwise close the
    // folder just opened.
    if (result.ok())
        m_ownedFolder = fd;
    else
        ::close(fd);
    return result;
}

ErrorInfo ReplacingFile::createIn(NativeHandle folder, const std::string& targetName)
{
    discard();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = randomTempName();
        int fd;
        do {
            // O_EXCL makes the open fail if the name is taken, so no existing file is ever opened
            // here; only that failure leads to another random name.
            fd = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            m_folder = folder;
            m_targetName = targetName;
            m_tempName = name;
            m_file = fd;
            return ErrorInfo(0, CategorySuccess);
        }
        if (errno != EEXIST)
            break;
    }
    return ErrorInfo(lastSystemError(), CategorySystem);
}

NativeHandle ReplacingFile::release()
{
    // m_tempName stays set, so commit() can still rename the file and discard() can still remove
    // it.
    const NativeHandle file = m_file;
    m_file = InvalidHandle;
    return file;
}

ErrorInfo ReplacingFile::commit()
{
    if (m_tempName.empty())
        return ErrorInfo(ErrorCode::InvalidHandle, CategorySystem);
    ErrorInfo result(0, CategorySuccess);
    // A failing close can carry a delayed write error: the file is then not trusted.
    const int closed = m_file == InvalidHandle ? 0 : ::close(m_file);
    m_file = InvalidHandle;
    if (closed != 0)
        result = ErrorInfo(lastSystemError(), CategorySystem);
    else if (::renameat(m_folder, m_tempName.c_str(), m_folder, m_targetName.c_str()) != 0)
        result = ErrorInfo(lastSystemError(), CategorySystem);
    else
        m_tempName.clear();
    discard();
    return result;
}

void ReplacingFile::discard()
{
    if (m_file != InvalidHandle)
        ::close(m_file);
    m_file = InvalidHandle;
    // The unlink needs the folder descriptor, so it comes before closeOwnedFolder().
    if (!m_tempName.empty() && m_folder != InvalidHandle)
        ::unlinkat(m_folder, m_tempName.c_str(), 0);
    m_tempName.clear();
    m_targetName.clear();
    closeOwnedFolder();
    m_folder = InvalidHandle;
}

} // namespace PxaUtils
