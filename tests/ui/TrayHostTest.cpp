#include "MainWindow.h"
#include "WindowTray.h"
#include "platform/TrayHostWatcher.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"
#include "support/VirtualDisplay.h"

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

// The desktop's panel on the test's bus: a stand-in watcher registered as
// org.kde.StatusNotifierWatcher for the life of the object. It answers on a
// thread of its own, as the window's calls to it block. It is registered
// before it moves there: the bus gives it a child object that relays its
// signals, and a child made for an object of another thread would have no
// parent and never be freed.
class StandInPanel {
public:
    static constexpr const char* Path = "/StatusNotifierWatcher";
    static constexpr const char* Service = "org.kde.StatusNotifierWatcher";

    StandInPanel(const QString& busAddress, const QString& connectionName, bool hostRegistered)
        : m_name(connectionName)
        , m_connection(QDBusConnection::connectToBus(busAddress, connectionName))
    {
        watcher.hostRegistered = hostRegistered;
        m_valid = m_connection.isConnected()
            && m_connection.registerObject(Path, &watcher,
                                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                               | QDBusConnection::ExportAllProperties);
        watcher.moveToThread(&m_answering);
        m_answering.start();
        m_valid = m_valid && m_connection.registerService(Service);
    }
    ~StandInPanel()
    {
        m_connection.unregisterService(Service);
        m_connection.unregisterObject(Path);
        // Back to this thread, where it is destroyed: the relay objects to
        // its signals only in the object's own thread.
        QThread* here = QThread::currentThread();
        QMetaObject::invokeMethod(
            &watcher, [this, here] { watcher.moveToThread(here); }, Qt::BlockingQueuedConnection);
        m_answering.quit();
        m_answering.wait();
        QDBusConnection::disconnectFromBus(m_name);
    }
    StandInPanel(const StandInPanel&) = delete;
    StandInPanel& operator=(const StandInPanel&) = delete;

    [[nodiscard]] bool isValid() const { return m_valid; }
    // The panel's host comes up after its watcher.
    [[nodiscard]] bool announceHost()
    {
        watcher.hostRegistered = true;
        return m_connection.send(QDBusMessage::createSignal(Path, Service, "StatusNotifierHostRegistered"));
    }

private:
    QString m_name;
    QDBusConnection m_connection;
    QThread m_answering;
    bool m_valid = false;

public:
    // Declared last: destroyed first, back in the thread that made it.
    StandInWatcher watcher;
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
        QVERIFY(!window.tray->icon());
        // No tray yet: minimising is a normal minimise, nothing is hidden away.
        window.showMinimized();
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        window.showNormal();

        StandInPanel panel(m_busAddress, "panel", hostFirst);
        QVERIFY(panel.isValid());
        if (!hostFirst) {
            QTest::qWait(300);
            QVERIFY(!window.tray->icon()); // a watcher without a host is no tray
            QVERIFY(panel.announceHost());
        }
        QTRY_VERIFY(window.tray->icon());
        QCOMPARE(window.tray->icon()->toolTip(), QStringLiteral("Ready"));
    }

    // The same under a real X server with Qt's own tray code: the icon made
    // once the host is there is Qt's D-Bus tray, which registers its item
    // with the watcher. (An icon made before the host would be Qt's X tray
    // for the rest of the run, and never reach the watcher.)
    void qtsOwnTrayRegistersWithTheLateHost()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        VirtualDisplay server;
        QVERIFY(server.isValid());

        QProcess program;
        QProcessEnvironment environment = server.environment();
        environment.insert("PXA_TRAY_CHILD", "1");
        environment.insert("XDG_CURRENT_DESKTOP", "");
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(program.waitForStarted(5000));
        // The window is up, with no tray anywhere.
        QVERIFY(program.waitForReadyRead(30000));
        QCOMPARE(program.readLine().trimmed(), QByteArray("up"));

        bool registered = false;
        {
            StandInPanel panel(m_busAddress, "late panel", true);
            QVERIFY(panel.isValid());
            registered = QTest::qWaitFor([&] { return !panel.watcher.registeredItems().isEmpty(); }, 20000);
            program.write("quit\n");
            program.waitForFinished(10000);
        }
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
            if (window.tray->icon() && !window.tray->icon()->isVisible())
                window.tray->icon()->show();
        });
        poll.start(50);
        QSocketNotifier told(0, QSocketNotifier::Read);
        QObject::connect(&told, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        QTimer::singleShot(60000, &app, &QCoreApplication::quit);
        app.exec();
        return window.tray->icon() ? 0 : 1;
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
