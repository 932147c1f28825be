/*
 * Builds the update page's address and the system values for its query, using nothing but the
 * arguments.
 */
#include "platform/SystemInfo.h"

#include <QRegularExpression>

namespace SystemInfo {

QString osArchitecture(const QString& cpuArchitecture)
{
    // The match is exact and case-sensitive; a name not listed, such as "arm64", ends as
    // "Unknown".
    if (cpuArchitecture == QLatin1String("x86_64"))
        return QStringLiteral("x64");
    if (cpuArchitecture == QLatin1String("i386"))
        return QStringLiteral("x86");
    if (cpuArchitecture == QLatin1String("ia64"))
        return QStringLiteral("IA64");
    return QStringLiteral("Unknown");
}

QString osVersion(const QString& kernelVersion)
{
    // A dot counts only with digits after it, so "5.15.rc1" gives "5.15".
    static const QRegularExpression leadingVersion(QStringLiteral("^\\d+(\\.\\d+)*"));
    const QRegularExpressionMatch match = leadingVersion.match(kernelVersion);
    return match.hasMatch() ? match.captured(0) : QStringLiteral("Unknown");
}

QString updateAddress(const QString& home, const QString& osarc, const QString& osver, const QString& appver)
{
    // The values are joined in unescaped, so they must already fit a URL query.
    return home + QStringLiteral("/update/update.php?osarc=") + osarc + QStringLiteral("&osver=") + osver
        + QStringLiteral("&appver=") + appver;
}

} // namespace SystemInfo
