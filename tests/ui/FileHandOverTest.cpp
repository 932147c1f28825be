#include "EncryptButton.h"
#include "MainWindow.h"
#include "PackageWorkflow.h"
#include "files/FilePaths.h"
#include "package/FileSet.h"
#include "platform/SingleInstance.h"
#include "contactlist/PxaListWidget.h"
#include "support/DetailsDialogScript.h"
#include "support/IsolatedHome.h"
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

    // A package handed over while files wait to be encrypted waits in turn:
    // opening it would set the user's files aside.
    void aPackageWaitsWhileFilesAreChosen()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        ScriptedPrompts prompts;
        const QString package = home.packageForAlice();
        QVERIFY(!package.isEmpty());
        const QString files = home.filesFolder();
        writeFile(files + "/d.txt");
        MainWindow window(nullptr, {"parcelix", files + "/d.txt"});
        window.show();
        QTRY_COMPARE(window.workflow->files().count(), size_t(1));
        SingleInstance instance(m_connection);
        instance.openWith([&window] { return window.readyToOpen(); },
                          [&window](const QString& path) { (void)window.openNamedFile(path); },
                          [](const QString&) {});

        instance.OpenFile(package, QString());
        QTest::qWait(700);
        QCOMPARE(window.side, MainWindow::Side::Encrypt);
        QCOMPARE(window.workflow->files().count(), size_t(1));

        // Once the files are gone (encrypted, or taken away), the package opens.
        window.resetWindow();
        QTRY_COMPARE(window.side, MainWindow::Side::Decrypt);
        QCOMPARE(window.workflow->packagePath(), QDir::toNativeSeparators(package));
    }

    // A start while the window runs hands over to it, whatever it names:
    // without arguments it brings the minimised window back, with a package
    // (named relative to the start's folder) the window opens it, with a
    // contact key file it imports it; with "--autostart" it ends and the
    // window stays as it was. The later start never shows a window.
    void laterStartsHandOverToTheRunningWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("no arguments") << QStringList{} << true;
        QTest::newRow("package") << QStringList{"for-alice.pxa"} << true;
        QTest::newRow("key file") << QStringList{"Dave.pxak"} << true;
        QTest::newRow("at login") << QStringList{"--autostart"} << false;
    }
    void laterStartsHandOverToTheRunningWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, comesBack);
        PreparedHome home(PreparedHome::WithIdentity);
        ScriptedPrompts prompts;
        const QString package = home.packageForAlice();
        QVERIFY(!package.isEmpty());
        QVERIFY(!makeKeyFileWithOpenssl(home.filesFolder(), "Dave", "Dave.pxak").isEmpty());

        MainWindow window(nullptr, {"parcelix"});
        window.show();
        window.setWindowState(Qt::WindowMinimized);
        QTRY_VERIFY(window.isMinimized());
        SingleInstance instance(m_connection);
        QCOMPARE(instance.registerOnBus(), SingleInstance::Registration::Owner);
        instance.deliverTo([&window] { return window.readyForFiles(); },
                           [&window](const QStringList& paths) { window.addFilesToEncrypt(paths); });
        QStringList tokens;
        instance.openWith([&window] { return window.readyToOpen(); },
                          [&window](const QString& path) { (void)window.openNamedFile(path); },
                          [&window, &tokens](const QString& token) {
                              tokens << token;
                              window.bringToFront(token);
                          });

        // The key file's contact is added with its details as they come.
        DetailsDialogScript details;
        details.accept();

        QProcess later;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DESKTOP_STARTUP_ID", "launcher-1_TIME4242");
        later.setProcessEnvironment(environment);
        later.setWorkingDirectory(home.filesFolder());
        later.start(PXA_GUI_PATH, arguments);
        QVERIFY(later.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(later.state() == QProcess::NotRunning, 30000);
        QCOMPARE(later.exitStatus(), QProcess::NormalExit);
        QCOMPARE(later.exitCode(), 0);

        if (!comesBack) {
            QTest::qWait(500);
            QVERIFY(window.isMinimized());
            QVERIFY(tokens.isEmpty());
            QCOMPARE(window.side, MainWindow::Side::Encrypt);
            return;
        }
        QTRY_VERIFY(!window.isMinimized());
        QCOMPARE(tokens, QStringList{"launcher-1_TIME4242"});
        const QString named = arguments.value(0);
        if (named.endsWith(".pxa")) {
            QTRY_COMPARE(window.side, MainWindow::Side::Decrypt);
            QCOMPARE(window.workflow->packagePath(), QDir::toNativeSeparators(package));
        } else {
            QCOMPARE(window.side, MainWindow::Side::Encrypt);
        }
        QTRY_COMPARE(window.contactsList()->findItems("Dave", Qt::MatchExactly).size(), named == "Dave.pxak" ? 1 : 0);
        QCOMPARE(details.shown(), named == "Dave.pxak" ? 1 : 0);
    }

private:
    PrivateSessionBus m_bus;
    QDBusConnection m_connection{QString()};
};

QTEST_MAIN(FileHandOverTest)
#include "FileHandOverTest.moc"
