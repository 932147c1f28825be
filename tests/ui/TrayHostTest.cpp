#include "MainWindow.h"
#include "platform/TrayHostWatcher.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <memory>

// A stand-in for the desktop's org.kde.StatusNotifierWatcher: it knows a
// StatusNotifier host once told so, and records the items that register.
class StandInWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
public:
    std::atomic<bool> hostRegistered{false};
    bool isHostRegistered() const { return hostRegistered; }
    QStringList registeredItems() const { return {}; }
    int protocolVersion() const { return 0; }
public slots:
    void RegisterStatusNotifierItem(const QString&) {}
    void RegisterStatusNotifierHost(const QString&) {}
signals:
    void StatusNotifierHostRegistered();
};

// The tray icon is made only once the desktop has a tray: a program started
// at login before the panel gets its icon when the panel's StatusNotifier
// host arrives. Everything runs on a private session bus of this test.
class TrayHostTest : public QObject {
    Q_OBJECT
public:
    explicit TrayHostTest(QString busAddress)
        : m_busAddress(std::move(busAddress))
    {
    }

private slots:
    void initTestCase()
    {
        if (m_busAddress.isEmpty())
            QSKIP("dbus-daemon could not be started");
        QVERIFY(QDBusConnection::sessionBus().isConnected());
    }

    // Rows: whether the watcher comes up with a host already known, or the
    // host registers with it afterwards.
    void trayIconComesWithTheHost_data()
    {
        QTest::addColumn<bool>("hostFirst");
        QTest::newRow("host registers after the watcher") << false;
        QTest::newRow("watcher comes with its host") << true;
    }
    void trayIconComesWithTheHost()
    {
        QFETCH(bool, hostFirst);
        PreparedHome home(PreparedHome::WithIdentity);
        ScriptedPrompts prompts;
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!window.trayIcon);
        // No tray yet: minimising is a normal minimise, nothing is hidden away.
        window.showMinimized();
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        window.showNormal();

        QDBusConnection panel = QDBusConnection::connectToBus(m_busAddress, "panel");
        QVERIFY(panel.isConnected());
        StandInWatcher watcher;
        QThread answering;
        watcher.moveToThread(&answering);
        answering.start();
        watcher.hostRegistered = hostFirst;
        QVERIFY(panel.registerObject("/StatusNotifierWatcher", &watcher,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                         | QDBusConnection::ExportAllProperties));
        QVERIFY(panel.registerService("org.kde.StatusNotifierWatcher"));
        if (!hostFirst) {
            QTest::qWait(300);
            QVERIFY(!window.trayIcon); // a watcher without a host is no tray
            watcher.hostRegistered = true;
            QVERIFY(panel.send(QDBusMessage::createSignal("/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                                                          "StatusNotifierHostRegistered")));
        }
        QTRY_VERIFY(window.trayIcon);
        QCOMPARE(window.trayIcon->toolTip(), QStringLiteral("Ready"));

        panel.unregisterService("org.kde.StatusNotifierWatcher");
        panel.unregisterObject("/StatusNotifierWatcher");
        QDBusConnection::disconnectFromBus("panel");
        answering.quit();
        answering.wait();
    }

private:
    QString m_busAddress;
};

int main(int argc, char** argv)
{
    // A session bus of this test's own, in place before anything connects.
    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address"});
    QString address;
    if (bus.waitForStarted(5000) && bus.waitForReadyRead(5000))
        address = QString::fromUtf8(bus.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    int result = 0;
    {
        QApplication app(argc, argv);
        TrayHostTest test(address);
        result = QTest::qExec(&test, argc, argv);
    }
    bus.kill();
    bus.waitForFinished();
    return result;
}

#include "TrayHostTest.moc"
