#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>
#include <QStringList>

// A Secret Service of the test's own on a private bus: one unlocked
// collection holding one item whose secret the test chooses, answered over
// the plain session. Its search answers only after `delayMs`, as a keyring
// does while its unlock prompt waits for the user's password. It records the
// calls it was asked, so a test can tell a call that completed from one that
// was given up.
class StandInSecretService : public QDBusVirtualObject {

public:
    // Serves on `connection` (a connection of its own to the private bus).
    StandInSecretService(QDBusConnection connection, QByteArray secretText, int delayMs);
    ~StandInSecretService() override;

    [[nodiscard]] bool isValid() const { return m_valid; }
    [[nodiscard]] const QStringList& calls() const { return m_calls; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    [[nodiscard]] QString introspect(const QString& path) const override;

private:
    QDBusConnection m_connection;
    QByteArray m_secretText;
    int m_delayMs;
    bool m_valid = false;
    QStringList m_calls;
};
