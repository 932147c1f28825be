#include "SingleInstance.h"

#include "AppConstants.h"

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

void SingleInstance::openWith(Ready ready, Open open, Activation activate)
{
    m_readyToOpen = std::move(ready);
    m_open = std::move(open);
    m_activate = std::move(activate);
    QTimer::singleShot(0, this, &SingleInstance::deliverWhenReady);
}

namespace {

// Calls `method` of the running instance; true when it answered in time.
bool callRunningInstance(const QDBusConnection& bus, const QString& method, const QVariantList& arguments)
{
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(SingleInstance::ServiceName, SingleInstance::ObjectPath,
                                                       InterfaceName, method);
    // Nothing is started on demand: without a running instance this start
    // becomes the instance.
    call.setAutoStartService(false);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, HandOverTimeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

bool SingleInstance::activateRunningInstance(const QString& activationToken, const QDBusConnection& bus)
{
    return callRunningInstance(bus, QStringLiteral("Activate"), {activationToken});
}

bool SingleInstance::openInRunningInstance(const QString& path, const QString& activationToken,
                                           const QDBusConnection& bus)
{
    return callRunningInstance(bus, QStringLiteral("OpenFile"), {path, activationToken});
}

bool SingleInstance::handToRunningInstance(const QStringList& paths, const QDBusConnection& bus)
{
    return !paths.isEmpty() && callRunningInstance(bus, QStringLiteral("AddFiles"), {paths});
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

void SingleInstance::Activate(const QString& activationToken)
{
    // From the event loop, after the call has been answered.
    QTimer::singleShot(0, this, [this, activationToken] {
        if (m_activate)
            m_activate(activationToken);
    });
}

void SingleInstance::OpenFile(const QString& path, const QString& activationToken)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (info.isAbsolute() && info.isFile()
        && (suffix == QLatin1String(AppConstants::PackageSuffix)
            || suffix == QLatin1String(AppConstants::ContactKeySuffix)))
        m_waitingToOpen.append(info.absoluteFilePath());
    // The window comes forward at once, also while the file waits for it.
    Activate(activationToken);
    QTimer::singleShot(0, this, &SingleInstance::deliverWhenReady);
}

void SingleInstance::deliverWhenReady()
{
    // The files to encrypt, in one batch, then the packages and key files
    // one at a time: each may open a dialog, and the next waits for it.
    if (!m_waiting.isEmpty() && m_ready && m_ready()) {
        const QStringList batch = std::exchange(m_waiting, {});
        m_deliver(batch);
    }
    if (!m_waitingToOpen.isEmpty() && m_readyToOpen && m_readyToOpen())
        m_open(m_waitingToOpen.takeFirst());
    if (m_waiting.isEmpty() && m_waitingToOpen.isEmpty())
        m_retry.stop();
    else if (!m_retry.isActive())
        m_retry.start();
}
