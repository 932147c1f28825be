#include "SingleInstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFileInfo>

#include <utility>

const QString SingleInstance::ServiceName = QStringLiteral("org.parcelix.Parcelix");
const QString SingleInstance::ObjectPath = QStringLiteral("/org/parcelix/Parcelix");

namespace {

const QString InterfaceName = QStringLiteral("org.parcelix.Parcelix");
// How long a later start waits for the running instance to answer before it
// comes up on its own.
constexpr int HandOverTimeoutMs = 10000;
constexpr int RetryIntervalMs = 300;

} // namespace

SingleInstance::SingleInstance(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    m_retry.setInterval(RetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, &SingleInstance::deliverWhenReady);
}

SingleInstance::~SingleInstance()
{
    if (!m_exported)
        return;
    if (QDBusConnectionInterface* bus = m_bus.interface())
        (void)bus->unregisterService(ServiceName);
    m_bus.unregisterObject(ObjectPath);
}

SingleInstance::Registration SingleInstance::registerOnBus()
{
    QDBusConnectionInterface* bus = m_bus.isConnected() ? m_bus.interface() : nullptr;
    if (!bus)
        return Registration::NoBus;
    if (!m_exported) {
        // The object first: once the name is ours, calls find it there.
        m_exported = m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots);
        if (!m_exported)
            return Registration::NoBus;
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        bus->registerService(ServiceName, QDBusConnectionInterface::QueueService,
                             QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid())
        return Registration::NoBus;
    return reply.value() == QDBusConnectionInterface::ServiceRegistered ? Registration::Owner : Registration::Queued;
}

void SingleInstance::deliverTo(Ready ready, Deliver deliver)
{
    m_ready = std::move(ready);
    m_deliver = std::move(deliver);
    // From the event loop, once the window is shown.
    QTimer::singleShot(0, this, &SingleInstance::deliverWhenReady);
}

bool SingleInstance::handToRunningInstance(const QStringList& paths, const QDBusConnection& bus)
{
    if (paths.isEmpty() || !bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, InterfaceName, QStringLiteral("AddFiles"));
    // Nothing is started on demand: without a running instance this start
    // becomes the instance.
    call.setAutoStartService(false);
    call << paths;
    const QDBusMessage reply = bus.call(call, QDBus::Block, HandOverTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void SingleInstance::AddFiles(const QStringList& paths)
{
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isAbsolute() && info.exists())
            m_waiting.append(info.absoluteFilePath());
    }
    // After the bus call has been answered, so the caller can end meanwhile.
    QTimer::singleShot(0, this, &SingleInstance::deliverWhenReady);
}

void SingleInstance::deliverWhenReady()
{
    if (m_waiting.isEmpty()) {
        m_retry.stop();
        return;
    }
    if (!m_ready || !m_ready()) {
        if (!m_retry.isActive())
            m_retry.start();
        return;
    }
    m_retry.stop();
    const QStringList batch = std::exchange(m_waiting, {});
    m_deliver(batch);
}
