#include "platform/CrashReporter.h"
#include "platform/InstallerLock.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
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
        volatile int* nowhere = nullptr;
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
