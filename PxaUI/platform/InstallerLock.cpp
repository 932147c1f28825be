#include "InstallerLock.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace InstallerLock {

bool holdIn(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    // Non-blocking, so that a FIFO put under this name cannot hold the start;
    // readable by everybody, so another user's installer can take the lock too.
    constexpr int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(path.constData(), flags | O_CREAT, 0644);
    // In a shared sticky folder such as /tmp, fs.protected_regular refuses
    // an O_CREAT open of another user's file even when it exists: open it as
    // it is.
    if (fd < 0 && (errno == EACCES || errno == EPERM))
        fd = ::open(path.constData(), flags);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open (and the lock held) until the process ends.
    return true;
}

int holdLocalAndGlobal(const QString& name)
{
    int held = 0;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && holdIn(QFile::decodeName(runtime), name))
        ++held;
    if (holdIn(QStringLiteral("/tmp"), name))
        ++held;
    return held;
}

} // namespace InstallerLock
