#include "EncryptButton.h"
#include "MainWindow.h"
#include "contactlist/ContactPanel.h"
#include "WindowTray.h"
#include "PackageWorkflow.h"
#include "TrayPlacement.h"
#include "ui_MainWindow.h"
#include "OptionsDialog.h"
#include "contactlist/ContactItemData.h"
#include "contacts/ContactRecord.h"
#include "contactlist/PxaListWidget.h"
#include "contacts/XmlConfig.h"
#include "platform/Autostart.h"
#include "platform/SystemInfo.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

// The window's tray, options, mail and web actions, on a prepared data home
// with the user "Alice" and the contacts "Bob" and "Carol". Mail goes to a
// stand-in xdg-email on PATH that records its arguments, one per line.
class TrayMailTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PreparedHome> home;
    std::unique_ptr<ScriptedPrompts> prompts;
    // Declared after the home and the prompts, so it would also be destroyed before them.
    std::unique_ptr<MainWindow> window;
    // PATH as it was before the first test. Each change of PATH starts from this value, so it does
    // not grow from test to test.
    QByteArray oldPath;
    // The file the mail script writes. It exists only after a mail program was started, so its
    // absence is what the "nothing was mailed" checks look for.
    QString log;

    void installMailStandIn()
    {
        const QString bin = home->path() + QStringLiteral("/bin");
        QDir().mkpath(bin);
        QFile script(bin + QStringLiteral("/xdg-email"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        const QByteArray target = log.toUtf8();
        // The arguments go to a ".part" file that is renamed when complete. recordedMail() waits
        // for the final name to exist, and without the rename it could read a half-written list.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + target + ".part\"\n"
                     "mv \"" + target + ".part\" \"" + target + "\"\n");
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The script's folder comes first, so it wins over an installed xdg-email. The old PATH
        // must follow, as the script itself needs mv.
        qputenv("PATH", bin.toUtf8() + ":" + oldPath);
    }

    // Waits for the mail script to finish and returns its arguments in order; the list is empty if
    // nothing arrives in time.
    QStringList recordedMail()
    {
        // The QTRY macros leave the function with a plain "return;", which does not compile in one
        // that returns a list, hence the lambda. A timeout marks the test as failed but leaves
        // only the lambda, and the open below then fails.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(log), 10000); }();
        QFile f(log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        // Drops the empty piece after the last newline. The mail body, a single blank, is not
        // empty and stays in the list.
        lines.removeAll(QString());
        return lines;
    }

    // Answers the next options dialog: sets "Start application on Windows
    // startup." and presses the given button.
    void answerOptionsDialog(bool startAtLogin, QDialogButtonBox::StandardButton button)
    {
        // Must be scheduled before on_Options() is called: the dialog blocks the caller, and the
        // timer fires in the dialog's own event loop, when it is the active modal widget.
        QTimer::singleShot(0, this, [=] {
            auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->findChild<QCheckBox*>(QStringLiteral("chkStartAtLogin"))->setChecked(startAtLogin);
            dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(button)->click();
        });
    }

private slots:
    void initTestCase()
    {
        home = std::make_unique<PreparedHome>(PreparedHome::WithIdentity);
        QVERIFY(home->isValid());
        QDir().mkpath(home->filesFolder());
        log = home->path() + QStringLiteral("/mail.log");
        // Saved here because init(), which runs after this function, already changes PATH.
        oldPath = qgetenv("PATH");
        prompts = std::make_unique<ScriptedPrompts>();
        window = std::make_unique<MainWindow>(nullptr, QStringList{QStringLiteral("parcelix")});
        QVERIFY(!window->startAbandoned());
        window->show();
    }
    void cleanupTestCase()
    {
        // The window goes first, while its data home and the scripted prompts still exist.
        window.reset();
        qputenv("PATH", oldPath);
    }
    // Runs before each test and each data row. Without it recordedMail() could return the mail of
    // the test before, and a PATH emptied by one test would still be in force in the next.
    void init()
    {
        QFile::remove(log);
        prompts->clear();
        installMailStandIn();
    }

    void packageMailAddressesEveryRecipient()
    {
        PxaListWidget* contacts = window->contactsList();
        contacts->selectAll();
        window->panel->moveToRecipients();
        PxaListWidget* recipients = window->recipientsList();
        QCOMPARE(recipients->count(), 3);
        QStringList addresses;
        std::shared_ptr<PxaUtils::ContactRecord> bob;
        for (int row = 0; row < recipients->count(); ++row) {
            const ContactItemData data = itemData(recipients->item(row));
            if (data.record->name() == u"Bob")
                bob = data.record;
            else
                addresses << QString::fromStdU16String(data.record->email());
        }
        QVERIFY(bob);
        const std::u16string bobsAddress = bob->email();
        bob->setEmail(u""); // a contact without an address
        window->workflow->setPackagePath(home->filesFolder() + QStringLiteral("/Bericht für Zoë.pxa"));
        prompts->replyButton(QMessageBox::Ok);
        QVERIFY(window->emailPackage());
        bob->setEmail(bobsAddress);
        QCOMPARE(recordedMail(), QStringList({QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                              QStringLiteral("Emailing: Bericht für Zoë.pxa"), QStringLiteral("--body"),
                                              QStringLiteral(" "), QStringLiteral("--attach"), window->workflow->packagePath(),
                                              QStringLiteral("mailto:") + addresses.join(QLatin1Char(','))}));
        // The user is told who was left out.
        QCOMPARE(prompts->asked().size(), 1);
        QCOMPARE(prompts->asked().at(0).text,
                 QStringLiteral("These recipients were left out of the mail because their e-mail address is missing "
                                "or not valid; add them in your mail program:\nBob"));
        window->resetWindow(); // forget the package and return the recipients
    }

    void encryptAndEmailMailsTheNewPackage()
    {
        const QString source = home->filesFolder() + QStringLiteral("/note.txt");
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("for Bob");
        file.close();
        window->workflow->addPaths({source});
        QListWidgetItem* bob = window->contactsList()->findItems(QStringLiteral("Bob"), Qt::MatchExactly).value(0);
        QVERIFY(bob);
        window->contactsList()->clearSelection();
        bob->setSelected(true);
        window->panel->moveToRecipients();

        const QString package = home->filesFolder() + QStringLiteral("/for bob"); // the suffix is added
        prompts->replyPath(package);
        window->on_EncryptAndSend();
        QTRY_VERIFY_WITH_TIMEOUT(window->encryptButton->mode() != EncryptButtonMode::Cancel, 60000);
        QVERIFY(QFile::exists(package + QStringLiteral(".pxa")));
        QCOMPARE(recordedMail(),
                 QStringList({QStringLiteral("--utf8"), QStringLiteral("--subject"), QStringLiteral("Emailing: for bob.pxa"),
                              QStringLiteral("--body"), QStringLiteral(" "), QStringLiteral("--attach"),
                              package + QStringLiteral(".pxa"), QStringLiteral("mailto:bob@example.org")}));
        QCOMPARE(prompts->unanswered(), 0);
    }

    // "Encrypt and Email" that fails says so as Encrypt does; one that made
    // the package but found no mail program says where the package is.
    void encryptAndEmailThatCannotMailIsReported_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("encryption failed") << false;
        QTest::newRow("no mail program") << true;
    }
    void encryptAndEmailThatCannotMailIsReported()
    {
        QFETCH(bool, readable);
        // A failure keeps what was chosen: each case starts afresh.
        window->resetWindow();
        const QString source = home->filesFolder() + QStringLiteral("/report.txt");
        QFile::remove(source);
        if (readable) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("for Bob");
            qputenv("PATH", (home->path() + QStringLiteral("/empty")).toUtf8());
        }
        window->workflow->addPaths({source});
        QListWidgetItem* bob = window->contactsList()->findItems(QStringLiteral("Bob"), Qt::MatchExactly).value(0);
        QVERIFY(bob);
        window->contactsList()->clearSelection();
        bob->setSelected(true);
        window->panel->moveToRecipients();

        const QString package = home->filesFolder() + QStringLiteral("/unsent.pxa");
        QFile::remove(package);
        prompts->replyPath(package);
        if (!readable)
            prompts->replyCustom(0); // Continue past the missing file
        prompts->replyButton(QMessageBox::Ok);
        window->on_EncryptAndSend();
        QTRY_VERIFY_WITH_TIMEOUT(window->encryptButton->mode() != EncryptButtonMode::Cancel, 60000);
        QCOMPARE(prompts->unanswered(), 0);
        const UserPrompts::Message shown = prompts->asked().last().message;
        if (readable) {
            QVERIFY(QFile::exists(package));
            QCOMPARE(shown.text, QStringLiteral("The package was created, but no mail program could be started to "
                                                "send it. The package is here:\n")
                                     + package);
            QCOMPARE(shown.customButtons.value(0).text, QStringLiteral("Details"));
        } else {
            QCOMPARE(shown.text, QStringLiteral("The process of Encryption has been completed Unsuccessfully."));
            QCOMPARE(shown.icon, QMessageBox::Critical);
        }
        QVERIFY(!QFile::exists(log));
    }

    // The key mail has no mailto: argument, so the user picks the recipient in the mail program.
    // Reading the attached file back shows that it holds the right certificate, not just that it
    // has the right name.
    void ownKeyMailAttachesTheKeyFile()
    {
        window->on_EMailKey();
        const QString keyPath = QDir::temp().absoluteFilePath(QStringLiteral("Alice.pxak"));
        QCOMPARE(recordedMail(), QStringList({QStringLiteral("--utf8"), QStringLiteral("--subject"),
                                              QStringLiteral("Emailing: Alice Tester Key File."), QStringLiteral("--body"),
                                              QStringLiteral(" "), QStringLiteral("--attach"), keyPath}));
        // The attachment is the user's certificate, and stays for the mail program.
        const PxaUtils::CertItem item = PxaUtils::ContactRecord::readKeyFile(keyPath.toStdU16String());
        QVERIFY(window->ownRecord);
        QVERIFY(item.certificate().sameCertificate(window->ownRecord->certItem().certificate()));
    }

    void keyFileThatCannotBeWrittenIsReported()
    {
        const QByteArray oldTmp = qgetenv("TMPDIR");
        // A temporary "folder" that is a file: nothing can be written below it.
        const QString notAFolder = home->path() + QStringLiteral("/not-a-folder");
        QFile file(notAFolder);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        qputenv("TMPDIR", notAFolder.toUtf8());
        window->on_EMailKey();
        // Restored before the checks, so that a failing one does not leave later tests without a
        // temporary folder. If TMPDIR was unset it is now empty, and Qt then falls back to its
        // default.
        qputenv("TMPDIR", oldTmp);
        QCOMPARE(prompts->asked().size(), 1);
        QCOMPARE(prompts->asked().at(0).text, QStringLiteral("An error occurred during sending contact key file."));
        QCOMPARE(prompts->asked().at(0).message.icon, QMessageBox::Critical);
        // The mail program would run as a separate process, so the log is given time to appear
        // before its absence counts.
        QTest::qWait(200);
        QVERIFY(!QFile::exists(log));
    }

    void noMailProgramStartsNothing()
    {
        qputenv("PATH", (home->path() + QStringLiteral("/empty")).toUtf8());
        window->on_EMailKey();
        window->workflow->setPackagePath(home->filesFolder() + QStringLiteral("/x.pxa"));
        QVERIFY(!window->emailPackage());
        window->resetWindow();
        QTest::qWait(200);
        QVERIFY(!QFile::exists(log));
        QCOMPARE(prompts->asked().size(), 0);
    }

    // Goes through Cancel, OK with the box ticked and OK with it cleared. The box is ticked before
    // Cancel as well, so a dialog that stored its state at once would be caught.
    void optionsAcceptedWriteTheAutostartEntryCancelChangesNothing()
    {
        const QString entry = Autostart::entryPath();
        // Makes sure that the entry lies in the prepared home before anything writes or deletes
        // it, so the real user's autostart folder is not touched.
        QVERIFY(entry.startsWith(home->path()));
        answerOptionsDialog(true, QDialogButtonBox::Cancel);
        window->on_Options();
        QVERIFY(!QFile::exists(entry));
        QVERIFY(!window->options.startOnLogin);

        answerOptionsDialog(true, QDialogButtonBox::Ok);
        window->on_Options();
        QVERIFY(window->options.startOnLogin);
        QVERIFY(QFile::exists(entry));
        QFile f(entry);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains("Exec=" + Autostart::quoteExecArgument(QCoreApplication::applicationFilePath()).toUtf8()
                                     + " --autostart\n"));
        f.close();
        // Read back from the settings file, since the window's own options would look right even
        // if nothing had been saved.
        PxaUtils::XmlConfig stored;
        QVERIFY(stored.load(home->settingsFile().toStdU16String()).ok());
        QVERIFY(stored.getBool(u"StartOnLogin"));

        answerOptionsDialog(false, QDialogButtonBox::Ok);
        window->on_Options();
        QVERIFY(!QFile::exists(entry));
    }

    void trayStateMachine()
    {
        // Where the desktop has no tray, there is no tray icon and minimising
        // is a normal minimise.
        QVERIFY(!window->tray->icon());
        window->showMinimized();
        QTest::qWait(50);
        QVERIFY(window->isVisible());
        window->showNormal();
        // Restore without a tray only brings the window back.
        window->hide();
        window->tray->restoreWindow();
        QVERIFY(window->isVisible());
        // A tray arrives.
        window->tray->create();
        QCOMPARE(window->tray->icon()->toolTip(), window->ui->lineEdit->text());
        QCOMPARE(window->tray->menu()->actions().size(), 5); // restore, options, separator, about, quit
        QCOMPARE(window->tray->restoreAction()->text(), QStringLiteral("&Restore"));
        QVERIFY(window->tray->restoreAction()->font().bold());

        window->tray->hideWindow(40, 50);
        QTRY_VERIFY(window->isHidden());
        QVERIFY(window->tray->icon()->isVisible());
        PxaUtils::XmlConfig stored;
        QVERIFY(stored.load(home->settingsFile().toStdU16String()).ok());
        QVERIFY(stored.getBool(u"FirstTimeMinimized")); // the one-time notice was shown

        window->tray->activate(QSystemTrayIcon::Trigger); // pops up as a frameless tool window
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowType(), Qt::Tool);
        window->tray->activate(QSystemTrayIcon::Trigger); // and hides again
        QVERIFY(window->isHidden());
        window->tray->activate(QSystemTrayIcon::Context); // nothing
        QVERIFY(window->isHidden());
        window->tray->activate(QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isVisible());
        QCOMPARE(window->windowType(), Qt::Window);
        QVERIFY(!window->tray->icon()->isVisible());
    }

    // The 300 x 200 pop-up sits in the right-hand corner next to the panel,
    // also on a screen that does not start at 0, 0.
    void trayPopupLandsInTheCornerByThePanel_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("position");
        // The right edge less the width gives 1920 - 300 = 1620, and the bottom of the free area
        // less the height gives 1040 - 200 = 840.
        QTest::newRow("bottom panel") << QRect(0, 0, 1920, 1080) << QRect(0, 0, 1920, 1040) << QPoint(1620, 840);
        // With the panel on top the free area starts at 32, and the pop-up hangs from there
        // instead of standing on the bottom edge.
        QTest::newRow("top panel") << QRect(0, 0, 1920, 1080) << QRect(0, 32, 1920, 1048) << QPoint(1620, 32);
        // The screen's own offset counts: 1920 + 1280 - 300 = 2900 across, and 984 - 200 = 784
        // down.
        QTest::newRow("second screen, bottom panel")
            << QRect(1920, 0, 1280, 1024) << QRect(1920, 0, 1280, 984) << QPoint(2900, 784);
        // A panel on the left does not pull the pop-up over to it: 48 + 1872 - 300 = 1620 is still
        // the right edge, and 1080 + 1080 - 200 = 1960 the bottom.
        QTest::newRow("second screen below, left panel")
            << QRect(0, 1080, 1920, 1080) << QRect(48, 1080, 1872, 1080) << QPoint(1620, 1960);
    }
    void trayPopupLandsInTheCornerByThePanel()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QPoint, position);
        QCOMPARE(trayPopupPosition(screen, available, QSize(300, 200)), position);
    }

    void updateAddress_data()
    {
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<QString>("kernel");
        QTest::addColumn<QString>("url");
        // Only the leading numbers of the kernel release are sent: "6.1.0-18-amd64" becomes 6.1.0,
        // and the two-part "4.19" below stays as it is.
        QTest::newRow("x86_64") << "x86_64" << "6.1.0-18-amd64"
                                << "https://www.parcelix.org/update/update.php?osarc=x64&osver=6.1.0&appver=1.0";
        QTest::newRow("i386") << "i386" << "5.10.0" << "https://www.parcelix.org/update/update.php?osarc=x86&osver=5.10.0&appver=1.0";
        QTest::newRow("ia64") << "ia64" << "4.19" << "https://www.parcelix.org/update/update.php?osarc=IA64&osver=4.19&appver=1.0";
        // A processor without a name of its own and a release without a number are both sent as
        // "Unknown", so the address keeps all its parameters.
        QTest::newRow("other") << "arm64" << "weird" << "https://www.parcelix.org/update/update.php?osarc=Unknown&osver=Unknown&appver=1.0";
    }
    void updateAddress()
    {
        QFETCH(QString, cpu);
        QFETCH(QString, kernel);
        QFETCH(QString, url);
        QCOMPARE(SystemInfo::updateAddress(QLatin1String(AppConstants::HomeAddress), SystemInfo::osArchitecture(cpu),
                                           SystemInfo::osVersion(kernel), QLatin1String(AppConstants::Version)),
                 url);
    }
};

// Supplies main() with a QApplication and runs the private slots in the order of their
// declaration, which the tests on the shared window depend on.
QTEST_MAIN(TrayMailTest)
#include "TrayMailTest.moc"
