/*
 * Hands paths to the desktop, either through the system's default opener or by a call to the file
 * manager over the session bus. Only showInFolder acts on a failed call, by falling back to the
 * opener.
 */
#include "files/FileShell.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileShell {

namespace {

bool callFileManager(const QString& method, const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Blocks the caller for at most three seconds; a timeout or an error reply counts as failure.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

void openPath(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void showProperties(const QString& path, QWidget* window)
{
    Q_UNUSED(window);
    callFileManager(QStringLiteral("ShowItemProperties"), path);
}

void showInFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    // The fallback opens the parent folder without selecting the file.
    if (!callFileManager(QStringLiteral("ShowItems"), path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace FileShell
