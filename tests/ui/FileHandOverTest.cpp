#include "EncryptButton.h"
#include "MainWindow.h"
#include "PackageWorkflow.h"
#include "files/FilePaths.h"
#include "package/FileSet.h"
#include "platform/SingleInstance.h"
#include "support/PreparedHome.h"
#include "support/PrivateSessionBus.h"
#include "support/ScriptedPrompts.h"

#include <QProcess>
#include <QtTest>

namespace {

void writeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("content");
}

} // namespace

// Starting with files to encrypt (what a file manager's "Encrypt with
// Parcelix" runs), and later starts handing their files to the running
// window over a session bus of the test's own.
class FileHandOverTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(m_bus.isValid(), "dbus-daemon did not start");
        // The window's own bus use (launcher progress) and the programs it
        // starts stay on the private bus too.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus.address().toUtf8());
        m_connection = m_bus.connect(QStringLiteral("window"));
        QVERIFY(m_connection.isConnected());
    }

    void startWithFilesOpensTheEncryptSideAndALaterStartAddsToIt()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        ScriptedPrompts prompts;
        const QString files = home.filesFolder();
        writeFile(files + "/a.txt");
        writeFile(files + "/folder/x.txt");
        writeFile(files + "/folder/sub/y.txt");
        writeFile(files + "/later/b.txt");
        writeFile(files + "/later/c.txt");

        MainWindow window(nullptr, {"parcelix", files + "/a.txt", files + "/folder/"});
        QVERIFY(!window.startAbandoned());
        window.show();
        QTRY_COMPARE(window.workflow->files().count(), size_t(3));
        QVERIFY(window.workflow->files().contains(FilePaths::toEngine(files + "/folder/sub/y.txt")));
        QCOMPARE(window.side, MainWindow::Side::Encrypt);
        QCOMPARE(window.encryptButton->mode(), EncryptButtonMode::Encrypt);

        // No instance on the bus yet: nothing takes the files.
        QVERIFY(!SingleInstance::handToRunningInstance({files + "/later/b.txt"}, m_connection));

        SingleInstance instance(m_connection);
        QCOMPARE(instance.registerOnBus(), SingleInstance::Registration::Owner);
        instance.deliverTo([&window] { return window.readyForFiles(); },
                           [&window](const QStringList& paths) { window.addFilesToEncrypt(paths); });

        // The real program, started in another folder with relative names,
        // hands them over and ends without a window of its own.
        QProcess later;
        later.setWorkingDirectory(files + "/later");
        later.start(PXA_GUI_PATH, {"b.txt", "c.txt", "missing.txt"});
        QVERIFY(later.waitForStarted());
        // The window's event loop answers the call while the program waits.
        QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 30000);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);
        QTRY_COMPARE(window.workflow->files().count(), size_t(5));
        QVERIFY(window.workflow->files().contains(FilePaths::toEngine(files + "/later/b.txt")));
        QVERIFY(window.workflow->files().contains(FilePaths::toEngine(files + "/later/c.txt")));
        QCOMPARE(prompts.asked().size(), 0);
    }

    // Files that arrive while a package is open wait for the encrypt side.
    void filesWaitWhileAPackageIsOpen()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        ScriptedPrompts prompts;
        const QString files = home.filesFolder();
        writeFile(files + "/report.pxa");
        writeFile(files + "/d.txt");
        MainWindow window(nullptr, {"parcelix", files + "/report.pxa"});
        window.show();
        QCOMPARE(window.side, MainWindow::Side::Decrypt);
        SingleInstance instance(m_connection);
        instance.deliverTo([&window] { return window.readyForFiles(); },
                           [&window](const QStringList& paths) { window.addFilesToEncrypt(paths); });

        instance.AddFiles({files + "/d.txt", "relative.txt", files + "/none.txt"});
        QTest::qWait(700);
        QCOMPARE(instance.waiting(), QStringList{files + "/d.txt"});
        QCOMPARE(window.workflow->files().count(), size_t(0));
        QCOMPARE(window.side, MainWindow::Side::Decrypt);

        window.on_ClosePackage();
        QTRY_COMPARE(window.workflow->files().count(), size_t(1));
        QVERIFY(window.workflow->files().contains(FilePaths::toEngine(files + "/d.txt")));
        QVERIFY(instance.waiting().isEmpty());
        QCOMPARE(window.side, MainWindow::Side::Encrypt);
    }

private:
    PrivateSessionBus m_bus;
    QDBusConnection m_connection{QString()};
};

QTEST_MAIN(FileHandOverTest)
#include "FileHandOverTest.moc"
