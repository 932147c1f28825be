#include "CommandLine.h"

#include "AppConstants.h"

#include <QFileInfo>

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine info;
    QStringList words = arguments.mid(1);
    const qsizetype end = words.indexOf(QLatin1String("--"));
    if (end >= 0)
        words.removeAt(end);
    if (words.isEmpty())
        return info;
    if (words.size() == 1) {
        const QString& argument = words.first();
        info.autostart = end < 0 && argument.toLower() == QLatin1String(AppConstants::AutostartSwitch);
        if (info.autostart)
            return info;
        const QFileInfo file(argument);
        const QString suffix = file.suffix().toLower();
        if (file.isFile()
            && (suffix == QLatin1String(AppConstants::PackageSuffix)
                || suffix == QLatin1String(AppConstants::ContactKeySuffix))) {
            info.hasFile = true;
            info.filePath = argument;
            return info;
        }
    }
    // Anything else names files and folders for a new package.
    for (const QString& word : std::as_const(words)) {
        const QFileInfo item(word);
        if (item.exists())
            info.filesToEncrypt.append(item.absoluteFilePath());
    }
    return info;
}
