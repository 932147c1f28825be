#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A session bus of the test's own: a dbus-daemon listening in a temporary
// folder for the life of the object, so tests never reach the user's bus.
// Child processes get it through DBUS_SESSION_BUS_ADDRESS = address().
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    [[nodiscard]] bool isValid() const { return !m_address.isEmpty(); }
    [[nodiscard]] QString address() const { return m_address; }
    // A new connection of this process to the bus under `name`.
    [[nodiscard]] QDBusConnection connect(const QString& name) const;

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};
