#include "InstallerLock.h"

#include <QFile>

#include <cstdlib>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace InstallerLock {

bool holdIn(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty())
        return false;
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
    // Readable by everybody, so another user's installer can take the lock too.
    const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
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
