/*
 * Turns local paths into file URIs and passes them on by one of two routes: ChildProcess opens
 * them, or callFileManager() sends them over the session bus. Only showItemInFolder() uses the
 * result of the bus call, to choose its fallback.
 */
#include "ShellServices.h"

#include "platform/ChildProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

namespace {

// Calls a method of the freedesktop file manager interface with the item's
// URI; true when a file manager answered without an error.
bool callFileManager(const QString& method, const QString& path)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Blocks the calling thread for up to five seconds; a timeout comes back as an error message
    // and so gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

namespace ShellServices {

void openWithDefaultAction(const QString& path)
{
    ChildProcess::openUrl(QUrl::fromLocalFile(path));
}

void openDocument(const QString& path)
{
    ChildProcess::openUrl(QUrl::fromLocalFile(path));
}

void showProperties(QWidget*, const QString& path)
{
    callFileManager(QStringLiteral("ShowItemProperties"), path);
}

void showItemInFolder(const QString& path)
{
    if (path.isEmpty())
        return;
    if (callFileManager(QStringLiteral("ShowItems"), path))
        return;
    // absolutePath() drops the last component: "/home/u/x.txt" opens "/home/u".
    const QFileInfo info(path);
    ChildProcess::openUrl(QUrl::fromLocalFile(info.absolutePath()));
}

} // namespace ShellServices
