/*
 * Builds the per-user file paths on top of dataFolderPath(), so asking for either file also
 * creates the folder.
 */
#include "AppConstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>

namespace AppConstants {

QString dataFolderPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + QLatin1String(ProductName) + QLatin1Char('/');
    // The user's contacts live here: readable by the user only.
    if (!QFileInfo::exists(path)) {
        // Without the trailing slash absolutePath() gives the parent; with it, mkpath() would
        // create the folder itself with default permissions before mkdir() could apply 0700.
        const QString folder = QDir::cleanPath(path);
        QDir().mkpath(QFileInfo(folder).absolutePath());
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    }
    return path;
}

QString settingsFilePath()
{
    return dataFolderPath() + QLatin1String(SettingsFileName);
}

QString contactsFilePath()
{
    return dataFolderPath() + QLatin1String(ContactsFileName);
}

} // namespace AppConstants
