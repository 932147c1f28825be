#include "files/FolderPlaces.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace FolderPlaces {
namespace {

// True when `path` is `folder` itself or lies below it.
bool within(const QString& path, const QString& folder)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path == folder || path.startsWith(base);
}

bool mountedByTheUser(const QString& path, const QString& home)
{
    for (const char* folder : {"/media/", "/run/media/", "/mnt/"}) {
        if (path.startsWith(QLatin1String(folder)))
            return true;
    }
    return path != home && within(path, home);
}

} // namespace

QList<Place> from(const QString& home, const QList<Mount>& mounts)
{
    const QString cleanHome = QDir::cleanPath(home);
    QList<Place> places{{QCoreApplication::translate("AddFilesDialog", "Home"), cleanHome}};
    for (const Mount& mount : mounts) {
        const QString path = QDir::cleanPath(mount.rootPath);
        if (!mount.ready || !mountedByTheUser(path, cleanHome))
            continue;
        const QString name = mount.displayName.isEmpty() || mount.displayName == mount.rootPath
            ? QFileInfo(path).fileName()
            : mount.displayName;
        places.append({name, path});
    }
    return places;
}

QList<Place> current()
{
    QList<Mount> mounts;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        mounts.append({volume.rootPath(), volume.displayName(), volume.isValid() && volume.isReady()});
    return from(QDir::homePath(), mounts);
}

} // namespace FolderPlaces
