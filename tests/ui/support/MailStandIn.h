#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A stand-in xdg-email, first on PATH for the life of the object. Like the
// real one it fails (exit 2) when a file given with --attach does not exist
// at the moment it runs. Each call leaves a record: its arguments, whether
// every attachment was there, and the soft and hard core-dump limits it was
// started with.
class MailStandIn {
public:
    // The script and its records go below `folder`.
    explicit MailStandIn(const QString& folder);
    ~MailStandIn();
    MailStandIn(const MailStandIn&) = delete;
    MailStandIn& operator=(const MailStandIn&) = delete;

    // Waits up to 10 s for a call; false when none came.
    [[nodiscard]] bool waitForCall();
    // What the last call recorded (empty when there was none).
    [[nodiscard]] QStringList arguments() const;
    [[nodiscard]] bool attachmentsFound() const;
    // "soft hard", as the shell's ulimit prints them ("unlimited" or blocks).
    [[nodiscard]] QString coreLimits() const;
    // Forgets the last call.
    void reset();

private:
    [[nodiscard]] QStringList linesStartingWith(const QString& prefix) const;

    QString m_log;
    QByteArray m_savedPath;
};
