#include "platform/CrashReporter.h"
#include "platform/InstallerLock.h"
#include "platform/ShellServices.h"
#include "platform/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child half of the crash tests: installs the reporter and crashes the
// way the parent asked.
[[noreturn]] void crashAsChild(const QByteArray& how, const QString& folder)
{
    CrashReporter::InstallInfo info;
    info.appName = QStringLiteral("Parcelix");
    info.appVersion = QStringLiteral("1.0");
    info.emailTo = QStringLiteral("support@example.org");
    info.emailSubject = QStringLiteral("Parcelix Crash Report.");
    info.reportFolder = folder;
    if (CrashReporter::install(info) != 0)
        ::_exit(3);
    CrashReporter::addFile(folder + QStringLiteral("/../PxaCfg.xml"), QString(), QString(),
                           CrashReporter::AllowMissingFile);
    if (how == "segv") {
        // An address in the unmapped first page, not null itself, so that
        // the undefined-behaviour checks of a sanitizer build let the fault
        // happen instead of reporting the store.
        volatile int* nowhere = reinterpret_cast<volatile int*>(uintptr_t{16});
        *nowhere = 1;
    } else if (how == "terminate") {
        throw std::runtime_error("nobody catches this");
    } else if (how == "overflow") {
        // Recursion without end: the report is written on the alternate stack.
        struct Deep {
            static int down(int n) { volatile char pad[4096]; pad[0] = static_cast<char>(n); return down(n + 1) + pad[0]; }
        };
        Deep::down(0);
    }
    ::_exit(4);
}

} // namespace

// Receives on the test's bus: launcher updates and file manager calls.
class Recorder : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QList<QDBusMessage> updates;
    QStringList shownItems;
public slots:
    void record(const QDBusMessage& message) { updates.append(message); }
    void ShowItems(const QStringList& uris, const QString&) { shownItems += uris; }
};

class PlatformTest : public QObject {
    Q_OBJECT

private slots:
    void fatalFailuresLeaveAReportAndKeepTheirSignal_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("cause");
        QTest::newRow("null pointer") << QByteArray("segv") << SIGSEGV << QStringLiteral("Cause: signal 11 (SIGSEGV)");
        QTest::newRow("stack overflow") << QByteArray("overflow") << SIGSEGV << QStringLiteral("Cause: signal 11 (SIGSEGV)");
        QTest::newRow("uncaught exception") << QByteArray("terminate") << SIGABRT << QStringLiteral("Cause: std::terminate");
    }
    void fatalFailuresLeaveAReportAndKeepTheirSignal()
    {
        QFETCH(QByteArray, how);
        QFETCH(int, signal);
        QFETCH(QString, cause);
        QTemporaryDir home;
        const QString folder = home.path() + QStringLiteral("/Parcelix/CrashReports");
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PXA_CRASH_CHILD"), QString::fromLatin1(how));
        env.insert(QStringLiteral("PXA_CRASH_FOLDER"), folder);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(child.exitCode(), signal);

        const QStringList reports = CrashReporter::waitingReports(folder);
        QCOMPARE(reports.size(), 1);
        QFile report(reports.first());
        QVERIFY(report.open(QIODevice::ReadOnly));
        QCOMPARE(report.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());
        const QString text = QString::fromUtf8(report.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("Product: Parcelix\nVersion: 1.0\n")), qPrintable(text));
        QVERIFY2(text.contains(cause), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("Backtrace:\n")));
        QCOMPARE(CrashReporter::attachmentsOf(reports.first()),
                 QStringList({folder + QStringLiteral("/../PxaCfg.xml")}));
        // Only a complete report is offered; an offered one is not offered again.
        QVERIFY(QDir(folder).entryList({"*.part"}, QDir::Files).isEmpty());
        CrashReporter::markOffered(reports.first());
        QVERIFY(CrashReporter::waitingReports(folder).isEmpty());
    }

    void workerThreadsNeedTheProcessReporter()
    {
        // This process never installed the reporter.
        QVERIFY(CrashReporter::installForCurrentThread(0) != 0);
    }

    // The launcher progress and the file manager's "show item", on a bus of
    // the test's own: what goes out is what docks and file managers read.
    void desktopServicesSpeakTheFreedesktopInterfaces()
    {
        QProcess bus;
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!bus.waitForStarted(5000))
            QSKIP("dbus-daemon is not installed");
        QVERIFY(bus.waitForReadyRead(5000));
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

        QDBusConnection listener = QDBusConnection::connectToBus(address, "listener");
        QVERIFY(listener.isConnected());
        // The stand-ins answer on a thread of their own: the program's calls block.
        Recorder recorder;
        QThread answering;
        recorder.moveToThread(&answering);
        answering.start();
        QVERIFY(listener.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &recorder,
                                 SLOT(record(QDBusMessage))));
        // A file manager stand-in that records the items it was asked to show.
        QVERIFY(listener.registerService("org.freedesktop.FileManager1"));
        QVERIFY(listener.registerObject("/org/freedesktop/FileManager1", "org.freedesktop.FileManager1", &recorder,
                                        QDBusConnection::ExportAllSlots));

        TaskbarProgress taskbar;
        QVERIFY(taskbar.exists());
        taskbar.setProgressValue(25, 100);
        taskbar.setNoProgress();
        QTRY_COMPARE(recorder.updates.size(), 2);
        QCOMPARE(recorder.updates.at(0).arguments().at(0).toString(), QStringLiteral("application://parcelix.desktop"));
        const QVariantMap shown = qdbus_cast<QVariantMap>(recorder.updates.at(0).arguments().at(1));
        QCOMPARE(shown.value("progress").toDouble(), 0.25);
        QCOMPARE(shown.value("progress-visible").toBool(), true);
        const QVariantMap hidden = qdbus_cast<QVariantMap>(recorder.updates.at(1).arguments().at(1));
        QCOMPARE(hidden.value("progress-visible").toBool(), false);

        ShellServices::showItemInFolder("/tmp/a b/report.pxa");
        QTRY_COMPARE(recorder.shownItems, QStringList{"file:///tmp/a%20b/report.pxa"});

        answering.quit();
        answering.wait();
        QDBusConnection::disconnectFromBus("listener");
        bus.kill();
        bus.waitForFinished();
    }

    void installerLockIsHeldSharedAndNeverFollowsALink()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("ParcelixSetup_7C1E5A2B-94D3-4F60-8B1A-3E2D5C7F9A14");
        QVERIFY(InstallerLock::holdIn(dir.path(), name));
        const QByteArray path = QFile::encodeName(dir.path() + '/' + name);
        // Another holder may share the lock; an installer asking for it
        // exclusively learns that the program runs.
        const int other = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_SH | LOCK_NB), 0);
        ::flock(other, LOCK_UN);
        QCOMPARE(::flock(other, LOCK_EX | LOCK_NB), -1);
        ::close(other);
        // A second start holds it as well.
        QVERIFY(InstallerLock::holdIn(dir.path(), name));

        QTemporaryDir linked;
        QFile target(linked.path() + QStringLiteral("/target"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("keep");
        target.close();
        QVERIFY(QFile::link(target.fileName(), linked.path() + '/' + name));
        QVERIFY(!InstallerLock::holdIn(linked.path(), name));
        QVERIFY(target.open(QIODevice::ReadOnly));
        QCOMPARE(target.readAll(), QByteArray("keep"));
    }

    // Something other than the program's own lock file under the lock's
    // name costs the lock, never the start: a FIFO is not waited on, and a
    // file of another user in a shared sticky folder (where
    // fs.protected_regular refuses creating opens of it) is opened as it is.
    void installerLockNeverHoldsTheStart()
    {
        QTemporaryDir dir;
        const QString name = QStringLiteral("ParcelixSetup_7C1E5A2B-94D3-4F60-8B1A-3E2D5C7F9A14");
        const QByteArray fifo = QFile::encodeName(dir.path() + '/' + name);
        QCOMPARE(::mkfifo(fifo.constData(), 0644), 0);
        std::atomic<int> result{-1};
        std::thread opener([&] { result = InstallerLock::holdIn(dir.path(), name) ? 1 : 0; });
        const bool returned = QTest::qWaitFor([&] { return result.load() >= 0; }, 5000);
        if (!returned) {
            // Let the blocked open go, so the failure is reported rather than hung.
            const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            opener.join();
            ::close(writer);
            QFAIL("opening the lock waited on a FIFO");
        }
        opener.join();
        QCOMPARE(result.load(), 0);

        if (::geteuid() != 0)
            QSKIP("making another user's file needs root");
        QTemporaryDir shared;
        QVERIFY(QFile::setPermissions(shared.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                         | QFileDevice::ExeOwner | QFileDevice::ReadOther
                                                         | QFileDevice::WriteOther | QFileDevice::ExeOther));
        const QByteArray sharedPath = QFile::encodeName(shared.path());
        QCOMPARE(::chmod(sharedPath.constData(), 01777), 0);
        const QByteArray lock = sharedPath + '/' + QFile::encodeName(name);
        const int made = ::open(lock.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(made >= 0);
        ::close(made);
        QCOMPARE(::chown(lock.constData(), 65534, 65534), 0); // nobody
        // A second user, neither the file's owner nor the folder's, starts.
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(4242, 4242, 4242) != 0
                || ::setresuid(4242, 4242, 4242) != 0)
                ::_exit(3);
            if (::access(sharedPath.constData(), X_OK) != 0)
                ::_exit(4); // the temporary folder is private to its owner
            ::_exit(InstallerLock::holdIn(shared.path(), name) ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status));
        if (WEXITSTATUS(status) == 4)
            QSKIP("the temporary folder cannot be reached by another user");
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

int main(int argc, char** argv)
{
    const QByteArray how = qgetenv("PXA_CRASH_CHILD");
    if (!how.isEmpty())
        crashAsChild(how, qEnvironmentVariable("PXA_CRASH_FOLDER"));
    QCoreApplication app(argc, argv);
    PlatformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PlatformTest.moc"
