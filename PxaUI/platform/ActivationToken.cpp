#include "platform/ActivationToken.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ActivationToken {
namespace {

QString variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value).trimmed() : QString();
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window)
{
    const std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> reply(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    return reply ? reply->root : xcb_window_t{XCB_WINDOW_NONE};
}

// A client message to the root window, as the window manager and the
// launchers listen for them.
void sendToRoot(xcb_connection_t* connection, xcb_window_t root, const xcb_client_message_event_t& message,
                uint32_t mask)
{
    xcb_send_event(connection, 0, root, mask, reinterpret_cast<const char*>(&message));
}

// "remove: ID=..." ends the launcher's startup notification (the busy
// cursor) of the later start, which shows no window of its own. The message
// goes in pieces of 20 bytes, the first as _NET_STARTUP_INFO_BEGIN, and ends
// with a zero byte.
void endStartupNotification(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root,
                            const QString& token)
{
    QByteArray escaped;
    for (const char c : token.toUtf8()) {
        if (c == '"' || c == '\\' || c == ' ')
            escaped += '\\';
        escaped += c;
    }
    const QByteArray text = "remove: ID=" + escaped + '\0';
    const xcb_atom_t begin = atom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = atom(connection, "_NET_STARTUP_INFO");
    if (begin == XCB_ATOM_NONE || more == XCB_ATOM_NONE)
        return;
    for (qsizetype offset = 0; offset < text.size(); offset += 20) {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = window;
        message.type = offset == 0 ? begin : more;
        std::memcpy(message.data.data8, text.constData() + offset, std::min<qsizetype>(20, text.size() - offset));
        sendToRoot(connection, root, message, XCB_EVENT_MASK_PROPERTY_CHANGE);
    }
}

// Asks the window manager to activate `window` on behalf of the user's
// action at `time` (the click that made the later start): a window manager
// that prevents focus stealing compares it with the user's last action
// elsewhere, where Qt's own request carries only the window's last event.
void activateAt(xcb_connection_t* connection, xcb_window_t window, xcb_window_t root, uint32_t time)
{
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = active;
    message.data.data32[0] = 1; // the request comes from an application
    message.data.data32[1] = time;
    sendToRoot(connection, root, message,
               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT);
}

void presentOnX11(QWidget* window, const QString& token)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = rootOf(connection, id);
    if (root == XCB_WINDOW_NONE)
        return;
    if (const unsigned long time = startupTime(token))
        activateAt(connection, id, root, static_cast<uint32_t>(time));
    endStartupNotification(connection, id, root, token);
    xcb_flush(connection);
}

} // namespace

QString ofThisStart()
{
    const QString wayland = variable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? variable("DESKTOP_STARTUP_ID") : wayland;
}

unsigned long startupTime(const QString& token)
{
    static const QRegularExpression time(QStringLiteral("_TIME(\\d+)$"));
    const QRegularExpressionMatch match = time.match(token);
    bool ok = false;
    const unsigned long value = match.hasMatch() ? match.captured(1).toULong(&ok) : 0;
    // X11 times are 32-bit.
    return ok && value <= 0xffffffffUL ? value : 0;
}

void bringForward(QWidget* window, const QString& token)
{
    if (!window)
        return;
    // On Wayland the token would have to reach Qt's xdg-activation through
    // the environment, which other threads (the keyring's, the package
    // worker's) read meanwhile: changing it under them is not safe, so there
    // the window asks to be activated as it is.
    window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
    if (!token.isEmpty() && QGuiApplication::platformName() == QLatin1String("xcb"))
        presentOnX11(window, token);
}

} // namespace ActivationToken
