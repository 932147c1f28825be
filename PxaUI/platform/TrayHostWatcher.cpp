/*
 * Finds out whether the desktop has a place for a tray icon, now or later, by two routes: a
 * StatusNotifier host on the session bus, and an owner of the X system tray selection. The
 * constructor sets up both watches and then asks each route directly. If neither has a tray yet,
 * bus signals or the X poll lead to found(), which emits hostArrived() at most once. m_available
 * ends the search, and nothing here clears it again.
 */
#include "platform/TrayHostWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace {

const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString WatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");

// An answer from the watcher is quick; a hung bus must not hold the start.
constexpr int CallTimeoutMs = 2000;
constexpr int XPollIntervalMs = 2000;

// Null when Qt runs on another platform such as Wayland; the X route then stays off and only the
// bus is watched.
xcb_connection_t* xConnection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The X screen the program runs on: the number after the dot of DISPLAY.
int xScreenNumber()
{
    const char* display = std::getenv("DISPLAY");
    const char* dot = display ? std::strrchr(display, '.') : nullptr;
    const char* colon = display ? std::strrchr(display, ':') : nullptr;
    // ":0.1" gives 1 and ":0" gives 0. In "my.host:0" the last dot stands before the colon and
    // belongs to the host name, so the screen is 0 as well.
    if (!dot || !colon || dot < colon)
        return 0;
    return std::atoi(dot + 1);
}

} // namespace

TrayHostWatcher::TrayHostWatcher(QObject* parent)
    : QObject(parent)
{
    // The watches come before the questions, so a host that registers in between is still noticed.
    // xTrayOwned() also needs the atom that watchXTray() fetches.
    watchSessionBus();
    watchXTray();
    m_available = statusNotifierHostRegistered() || xTrayOwned();
    // A tray found here emits no hostArrived(), since nobody can be connected to this object yet.
    if (m_available && m_xPoll)
        m_xPoll->stop();
}

TrayHostWatcher::~TrayHostWatcher() = default;

void TrayHostWatcher::watchSessionBus()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    auto* watcher = new QDBusServiceWatcher(WatcherService, bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &TrayHostWatcher::onWatcherRegistered);
    // The subscription goes by service name, so it can be made before any watcher runs. The slot
    // is looked up by its text at run time: renaming onHostRegistered() without this string would
    // still compile but lose the signal.
    bus.connect(WatcherService, WatcherPath, WatcherInterface, QStringLiteral("StatusNotifierHostRegistered"), this,
                SLOT(onHostRegistered()));
}

void TrayHostWatcher::watchXTray()
{
    xcb_connection_t* connection = xConnection();
    if (!connection)
        return;
    const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(xScreenNumber());
    // The 0 asks the X server to create the atom if it is missing, so there is something to poll
    // for even before any tray has started. Screen 0 gives "_NET_SYSTEM_TRAY_S0".
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    if (!reply)
        return;
    m_xSelection = reply->atom;
    // xcb allocates replies with malloc and leaves them to the caller, hence free() and not
    // delete.
    std::free(reply);
    // A tray manager announces itself with a client message to the root
    // window, which Qt does not hand on: looking now and then is enough for
    // a tray that comes once, at login.
    m_xPoll = new QTimer(this);
    m_xPoll->setInterval(XPollIntervalMs);
    connect(m_xPoll, &QTimer::timeout, this, &TrayHostWatcher::pollXTray);
    m_xPoll->start();
}

bool TrayHostWatcher::statusNotifierHostRegistered() const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Asking for the name first avoids a blocking call to a watcher that is not there.
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(WatcherService))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(WatcherService, WatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << WatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    // Properties.Get wraps its value in a D-Bus variant, so it is unwrapped twice; a reply of
    // another type ends as false.
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

bool TrayHostWatcher::xTrayOwned() const
{
    xcb_connection_t* connection = xConnection();
    // Zero means no atom was obtained, so there is no selection to ask about.
    if (!connection || m_xSelection == 0)
        return false;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, m_xSelection), nullptr);
    if (!reply)
        return false;
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

void TrayHostWatcher::onWatcherRegistered()
{
    // The watcher may come up with its hosts already known, or hosts
    // register later (onHostRegistered).
    if (statusNotifierHostRegistered())
        found();
}

void TrayHostWatcher::onHostRegistered()
{
    // The signal itself says that a host is there, so the property is not read again.
    found();
}

void TrayHostWatcher::pollXTray()
{
    if (xTrayOwned())
        found();
}

void TrayHostWatcher::found()
{
    // Both routes can report a tray; the first one wins and later reports end here.
    if (m_available)
        return;
    // Set before the signal goes out, so a slot that leads back into found() does not emit a
    // second time.
    m_available = true;
    if (m_xPoll)
        m_xPoll->stop();
    emit hostArrived();
}
