#include "platform/Autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace Autostart {

QString entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/autostart/Parcelix.desktop");
}

QString quoteExecArgument(const QString& argument)
{
    // Inside double quotes, '"', '`', '$' and '\' are escaped with a backslash.
    QString quoted;
    quoted.reserve(argument.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // The value is then a string value: each backslash is escaped once more,
    // and a literal percent sign is doubled so it is not a field code.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return quoted;
}

QString escapeStringValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': escaped += QStringLiteral("\\\\"); break;
        case '\n': escaped += QStringLiteral("\\n"); break;
        case '\t': escaped += QStringLiteral("\\t"); break;
        case '\r': escaped += QStringLiteral("\\r"); break;
        default: escaped += c; break;
        }
    }
    // Leading blanks of a value are dropped unless escaped.
    if (escaped.startsWith(QLatin1Char(' ')))
        escaped.replace(0, 1, QStringLiteral("\\s"));
    return escaped;
}

QString entryText(const QString& executablePath)
{
    // TryExec makes the entry inert once the program is gone; the delay and
    // the start after the panel give the desktop's tray time to come up.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Parcelix\n"
                          "Comment=Encrypted file packages for chosen recipients\n"
                          "Icon=parcelix\n"
                          "TryExec=%2\n"
                          "Exec=%1 --autostart\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n"
                          "X-GNOME-Autostart-Delay=%3\n"
                          "X-KDE-autostart-after=panel\n")
        .arg(quoteExecArgument(executablePath), escapeStringValue(executablePath),
             QString::number(StartDelaySeconds));
}

bool setRunAtLogin(bool on, const QString& executablePath)
{
    const QString path = entryPath();
    if (!on)
        return !QFileInfo::exists(path) || QFile::remove(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(entryText(executablePath).toUtf8());
    return file.commit();
}

} // namespace Autostart
