#include "StandInSecretService.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QTimer>

namespace {

const QString Root = QStringLiteral("/org/freedesktop/secrets");
const QString CollectionPath = Root + QStringLiteral("/collection/login");
const QString ItemPath = CollectionPath + QStringLiteral("/1");
const QString SessionPath = Root + QStringLiteral("/session/1");

// A secret as the protocol sends it: session, parameters, value, content type.
struct WireSecret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument& operator<<(QDBusArgument& argument, const WireSecret& secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, WireSecret& secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

using SecretsByItem = QMap<QDBusObjectPath, WireSecret>;
using Attributes = QMap<QString, QString>;

} // namespace

Q_DECLARE_METATYPE(WireSecret)
Q_DECLARE_METATYPE(SecretsByItem)
Q_DECLARE_METATYPE(Attributes)

StandInSecretService::StandInSecretService(QDBusConnection connection, QByteArray secretText, int delayMs)
    : m_connection(std::move(connection))
    , m_secretText(std::move(secretText))
    , m_delayMs(delayMs)
{
    qDBusRegisterMetaType<WireSecret>();
    qDBusRegisterMetaType<SecretsByItem>();
    qDBusRegisterMetaType<Attributes>();
    m_valid = m_connection.isConnected()
        && m_connection.registerVirtualObject(Root, this, QDBusConnection::SubPath)
        && m_connection.registerService(QStringLiteral("org.freedesktop.secrets"));
}

StandInSecretService::~StandInSecretService()
{
    m_connection.unregisterService(QStringLiteral("org.freedesktop.secrets"));
    m_connection.unregisterObject(Root, QDBusConnection::UnregisterTree);
}

QString StandInSecretService::introspect(const QString&) const
{
    return QString();
}

bool StandInSecretService::handleMessage(const QDBusMessage& message, const QDBusConnection& connection)
{
    const QString member = message.member();
    const QString path = message.path();
    m_calls.append(member);
    QList<QVariant> reply;
    if (member == QLatin1String("GetAll") || member == QLatin1String("Get")) {
        const QString interface = message.arguments().value(0).toString();
        QVariantMap properties;
        if (path == Root) {
            properties.insert(QStringLiteral("Collections"),
                              QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(CollectionPath)}));
        } else if (path == CollectionPath) {
            properties.insert(QStringLiteral("Items"), QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(ItemPath)}));
            properties.insert(QStringLiteral("Label"), QStringLiteral("Login"));
            properties.insert(QStringLiteral("Locked"), false);
            properties.insert(QStringLiteral("Created"), QVariant::fromValue(quint64(0)));
            properties.insert(QStringLiteral("Modified"), QVariant::fromValue(quint64(0)));
        } else if (path == ItemPath) {
            properties.insert(QStringLiteral("Attributes"), QVariant::fromValue(Attributes{}));
            properties.insert(QStringLiteral("Label"), QStringLiteral("key"));
            properties.insert(QStringLiteral("Locked"), false);
            properties.insert(QStringLiteral("Created"), QVariant::fromValue(quint64(0)));
            properties.insert(QStringLiteral("Modified"), QVariant::fromValue(quint64(0)));
        }
        if (member == QLatin1String("Get")) {
            const QString name = message.arguments().value(1).toString();
            reply << QVariant::fromValue(QDBusVariant(properties.value(name)));
        } else {
            reply << properties;
        }
        Q_UNUSED(interface);
    } else if (member == QLatin1String("OpenSession")) {
        if (message.arguments().value(0).toString() != QLatin1String("plain")) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.NotSupported"),
                                                     QStringLiteral("only plain sessions")));
            return true;
        }
        reply << QVariant::fromValue(QDBusVariant(QString())) << QVariant::fromValue(QDBusObjectPath(SessionPath));
    } else if (member == QLatin1String("SearchItems")) {
        reply << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(ItemPath)})
              << QVariant::fromValue(QList<QDBusObjectPath>{});
        // Answered once the "prompt" has been answered.
        message.setDelayedReply(true);
        const QDBusMessage answer = message.createReply(reply);
        QDBusConnection sender = connection;
        QTimer::singleShot(m_delayMs, this, [sender, answer]() mutable { sender.send(answer); });
        return true;
    } else if (member == QLatin1String("Unlock")) {
        reply << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(ItemPath)})
              << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/")));
    } else if (member == QLatin1String("GetSecrets")) {
        SecretsByItem secrets;
        secrets.insert(QDBusObjectPath(ItemPath),
                       WireSecret{QDBusObjectPath(SessionPath), QByteArray(), m_secretText, QStringLiteral("text/plain")});
        reply << QVariant::fromValue(secrets);
    } else if (member == QLatin1String("GetSecret")) {
        reply << QVariant::fromValue(
            WireSecret{QDBusObjectPath(SessionPath), QByteArray(), m_secretText, QStringLiteral("text/plain")});
    } else if (member == QLatin1String("Close")) {
    } else {
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member));
        return true;
    }
    connection.send(message.createReply(reply));
    return true;
}
