#include "MainWindow.h"
#include "platform/TrayHostWatcher.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMutex>
#include <QProcess>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <cstdio>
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
    QStringList registeredItems() const
    {
        QMutexLocker lock(&m_mutex);
        return m_items;
    }
    int protocolVersion() const { return 0; }
public slots:
    void RegisterStatusNotifierItem(const QString& item)
    {
        QMutexLocker lock(&m_mutex);
        m_items.append(item);
    }
    void RegisterStatusNotifierHost(const QString&) {}
signals:
    void StatusNotifierHostRegistered();

private:
    mutable QMutex m_mutex;
    QStringList m_items;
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
        // The stand-in answers on a thread of its own: the window's calls block.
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

    // The same under a real X server with Qt's own tray code: the icon made
    // once the host is there is Qt's D-Bus tray, which registers its item
    // with the watcher. (An icon made before the host would be Qt's X tray
    // for the rest of the run, and never reach the watcher.)
    void qtsOwnTrayRegistersWithTheLateHost()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            QSKIP("Xvfb is not installed");
        QProcess server;
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(xvfb, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QVERIFY(server.waitForStarted(5000));
        QVERIFY(server.waitForReadyRead(10000));
        const QString display = QLatin1Char(':') + QString::fromUtf8(server.readLine()).trimmed();

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PXA_TRAY_CHILD", "1");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", display);
        environment.remove("WAYLAND_DISPLAY");
        environment.insert("XDG_CURRENT_DESKTOP", "");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(program.waitForStarted(5000));
        // The window is up, with no tray anywhere.
        QVERIFY(program.waitForReadyRead(30000));
        QCOMPARE(program.readLine().trimmed(), QByteArray("up"));

        QDBusConnection panel = QDBusConnection::connectToBus(m_busAddress, "late panel");
        StandInWatcher watcher;
        QThread answering;
        watcher.moveToThread(&answering);
        answering.start();
        watcher.hostRegistered = true;
        QVERIFY(panel.registerObject("/StatusNotifierWatcher", &watcher,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                         | QDBusConnection::ExportAllProperties));
        QVERIFY(panel.registerService("org.kde.StatusNotifierWatcher"));
        const bool registered = QTest::qWaitFor([&] { return !watcher.registeredItems().isEmpty(); }, 20000);
        program.write("quit\n");
        program.waitForFinished(10000);
        panel.unregisterService("org.kde.StatusNotifierWatcher");
        QDBusConnection::disconnectFromBus("late panel");
        answering.quit();
        answering.wait();
        server.terminate();
        server.waitForFinished(5000);
        QVERIFY(registered);
    }

public:
    // The program's half of qtsOwnTrayRegistersWithTheLateHost: a window on
    // the X server that says when it is up, shows its tray icon once there is
    // one, and ends when told (or after a minute).
    static int runWindowForLateTray(int argc, char** argv)
    {
        QApplication app(argc, argv);
        PreparedHome home(PreparedHome::WithIdentity);
        ScriptedPrompts prompts;
        MainWindow window(nullptr, {"parcelix"});
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 2;
        std::fputs("up\n", stdout);
        std::fflush(stdout);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &window, [&window] {
            if (window.trayIcon && !window.trayIcon->isVisible())
                window.trayIcon->show();
        });
        poll.start(50);
        QSocketNotifier told(0, QSocketNotifier::Read);
        QObject::connect(&told, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        QTimer::singleShot(60000, &app, &QCoreApplication::quit);
        app.exec();
        return window.trayIcon ? 0 : 1;
    }

private:
    QString m_busAddress;
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("PXA_TRAY_CHILD"))
        return TrayHostTest::runWindowForLateTray(argc, argv);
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
