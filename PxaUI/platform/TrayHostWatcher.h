#pragma once

#include <QObject>

#include <cstdint>

class QTimer;

// Tells when the desktop has a tray to show the program's icon in: a
// StatusNotifier host known to org.kde.StatusNotifierWatcher on the session
// bus, or an owner of the X tray selection (_NET_SYSTEM_TRAY_S<screen>).
//
// Qt chooses between its D-Bus tray and its X tray when a QSystemTrayIcon
// is constructed (and QSystemTrayIcon::isSystemTrayAvailable() fixes the
// D-Bus answer for the rest of the run), and never looks again. At login the
// program can start before the panel: a tray icon made then never shows in a
// StatusNotifier host that comes later. So the icon is made only once this
// watcher has seen a host, and nothing may ask Qt about the tray before.
class TrayHostWatcher : public QObject {
    Q_OBJECT
public:
    // Looks once now (so a tray that is already there is known at once),
    // then keeps watching until a host turns up.
    explicit TrayHostWatcher(QObject* parent = nullptr);
    ~TrayHostWatcher() override;

    [[nodiscard]] bool hostAvailable() const { return m_available; }

signals:
    // Once, when the first host turns up after construction.
    void hostArrived();

private slots:
    void onWatcherRegistered();
    void onHostRegistered();
    void pollXTray();

private:
    void found();
    void watchSessionBus();
    void watchXTray();
    [[nodiscard]] bool statusNotifierHostRegistered() const;
    [[nodiscard]] bool xTrayOwned() const;

    bool m_available = false;
    QTimer* m_xPoll = nullptr;
    uint32_t m_xSelection = 0;
};
