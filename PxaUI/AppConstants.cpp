#include "AppConstants.h"

#include <QDir>
#include <QStandardPaths>

namespace AppConstants {

QString dataFolderPath()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QLatin1Char('/')
        + QLatin1String(ProductName) + QLatin1Char('/');
    QDir().mkpath(path);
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
