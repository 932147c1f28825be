/*
 * Keeps the latest progress and broadcasts the whole state after each change. The setters store
 * before they call send(), so the getters stay current even when there is no bus and nothing goes
 * out.
 */
#include "TaskbarProgress.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

// The bus is looked at just once, here; one that appears later is not picked up.
TaskbarProgress::TaskbarProgress(const QString& desktopId)
    : m_appUri(QStringLiteral("application://") + desktopId)
    , m_exists(QDBusConnection::sessionBus().isConnected())
{
}

void TaskbarProgress::setNoProgress()
{
    m_visible = false;
    m_progress = 0.0;
    send();
}

void TaskbarProgress::setProgressValue(quint64 done, quint64 total)
{
    m_visible = true;
    // 150 of 100 gives 1.0, and a total of zero gives 0.0 instead of a division by zero.
    m_progress = total == 0 ? 0.0 : static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    send();
}

void TaskbarProgress::send()
{
    if (!m_exists)
        return;
    // The process id in the path keeps the entries of several running instances apart.
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/canonical/unity/launcherentry/%1").arg(QCoreApplication::applicationPid()),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), m_progress);
    properties.insert(QStringLiteral("progress-visible"), m_visible);
    signal << m_appUri << properties;
    QDBusConnection::sessionBus().send(signal);
}
