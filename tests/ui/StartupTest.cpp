#include "CrashReports.h"
#include "EncryptButton.h"
#include "MainWindow.h"
#include "PackageWorkflow.h"
#include "PackageThread.h"
#include "contactlist/ActionRules.h"
#include "contactlist/ContactItemData.h"
#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contactlist/PxaListWidget.h"
#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"
#include "certstore/CertificateFile.h"
#include "identity/KeyContainer.h"
#include "package/PackageEngine.h"
#include "platform/CrashReporter.h"
#include "support/MailStandIn.h"
#include "support/DetailsDialogScript.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"
#include "ui_MainWindow.h"
#include "identity/IdentityCertificate.h"

#include <QSystemTrayIcon>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Just the beginning of the question; the full text goes on to name the backup folder, which
// differs from run to run.
const QString ResetQuestion =
    QStringLiteral("An error occurred during application startup. Do you want to reset all changes that were made?");

// A file that cannot be opened gives a marker, so a lost file differs from one that was emptied.
// Two lost files still compare equal.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

private slots:
    // One argument is "--autostart", a package or key file to open, or an
    // item to encrypt; several arguments are all items to encrypt.
    void commandLineOpensOneFileOrNamesFilesToEncrypt_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<QString>("fileToOpen");
        QTest::addColumn<QStringList>("toEncrypt");
        QTest::newRow("none") << QStringList() << false << QString() << QStringList();
        QTest::newRow("autostart") << QStringList{"--autostart"} << true << QString() << QStringList();
        QTest::newRow("autostart in capitals") << QStringList{"--AutoStart"} << true << QString() << QStringList();
        QTest::newRow("package") << QStringList{"DIR/a.pxa"} << false << "DIR/a.pxa" << QStringList();
        QTest::newRow("package in capitals") << QStringList{"DIR/B.PXA"} << false << "DIR/B.PXA" << QStringList();
        QTest::newRow("key file") << QStringList{"DIR/c.pxak"} << false << "DIR/c.pxak" << QStringList();
        QTest::newRow("other file") << QStringList{"DIR/a.txt"} << false << QString() << QStringList{"DIR/a.txt"};
        QTest::newRow("folder") << QStringList{"DIR/sub"} << false << QString() << QStringList{"DIR/sub"};
        QTest::newRow("missing file") << QStringList{"DIR/none.pxa"} << false << QString() << QStringList();
        QTest::newRow("package after --") << QStringList{"--", "DIR/a.pxa"} << false << "DIR/a.pxa" << QStringList();
        QTest::newRow("the switch after -- is a file name") << QStringList{"--", "--autostart"} << false << QString()
                                                          << QStringList();
        QTest::newRow("several, the missing and the switch left out")
            << QStringList{"DIR/a.txt", "DIR/none", "--autostart", "DIR/sub", "DIR/a.pxa"} << false << QString()
            << QStringList{"DIR/a.txt", "DIR/sub", "DIR/a.pxa"};
    }
    void commandLineOpensOneFileOrNamesFilesToEncrypt()
    {
        QFETCH(QStringList, extra);
        QFETCH(bool, autostart);
        QFETCH(QString, fileToOpen);
        QFETCH(QStringList, toEncrypt);
        QTemporaryDir dir;
        for (const char* name : {"a.pxa", "B.PXA", "c.pxak", "a.txt"})
            QFile(dir.filePath(name)).open(QIODevice::WriteOnly);
        QVERIFY(QDir(dir.path()).mkdir("sub"));
        const auto resolve = [&dir](QStringList list) {
            for (QString& item : list)
                item.replace("DIR", dir.path());
            return list;
        };
        const CommandLine info = CommandLine::parse(QStringList{"parcelix"} + resolve(extra));
        QCOMPARE(info.autostart, autostart);
        QCOMPARE(info.hasFile, !fileToOpen.isEmpty());
        QCOMPARE(info.filePath, resolve({fileToOpen}).first());
        QCOMPARE(info.filesToEncrypt, resolve(toEncrypt));
    }

    void firstStartAsksForTheOwnContactOnly()
    {
        PreparedHome home;
        ScriptedPrompts prompts;
        DetailsDialogScript details;
        // The reply has to be scripted first, since the dialog opens inside the window's
        // constructor.
        details.cancel();
        {
            // The inner block destroys the window before the files are looked at, so anything
            // written while it closes is included.
            MainWindow window(nullptr, {"parcelix"});
            QVERIFY(window.startAbandoned());
        }
        QCOMPARE(prompts.asked().size(), 0);
        QCOMPARE(details.shown(), 1);
        QCOMPARE(details.titles().value(0), QStringLiteral("Enter Your Own Contact Information"));
        // Cancelled: the next start is a first run again.
        QVERIFY(QFileInfo::exists(home.settingsFile()));
        QVERIFY(!QFileInfo::exists(home.contactsFile()));
        // The identity may not be created before the details are accepted, or a cancelled start
        // would leave a certificate behind.
        QCOMPARE(PreparedHome::storeCertificateCount(), 0);
    }

    void firstStartAcceptedBringsUpTheWindowWithTheOwner()
    {
        PreparedHome home;
        ScriptedPrompts prompts;
        DetailsDialogScript details;
        details.accept("Dora");
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        QCOMPARE(itemTexts(window.contactsList()), QStringList{"Dora"});
        QVERIFY(window.ownRecord);
        QCOMPARE(QString::fromStdU16String(window.ownRecord->name()), QStringLiteral("Dora"));
        QVERIFY(itemData(window.contactsList()->item(0)).isOwner);
        QVERIFY(window.workflow);
        QCOMPARE(prompts.asked().size(), 0);

        // Once the window is up it offers, once, to back up the new key.
        QTRY_COMPARE(prompts.asked().size(), 1);
        const UserPrompts::Message offer = prompts.asked().first().message;
        QCOMPARE(offer.icon, QMessageBox::Question);
        QVERIFY(offer.text.contains("back up your key now"));
        QCOMPARE(offer.customButtons.size(), 2);
        QCOMPARE(offer.customButtons.at(0).text, QStringLiteral("Back Up Now"));
        QCOMPARE(offer.customButtons.at(1).text, QStringLiteral("Later"));
        QCOMPARE(offer.customButtons.at(1).role, QMessageBox::RejectRole);
        // Later: nothing else is asked, and the next start does not offer again.
        MainWindow next(nullptr, {"parcelix"});
        QTest::qWait(50);
        QCOMPARE(prompts.asked().size(), 1);
    }

    // The contacts file and the store out of step: repaired without deleting
    // a certificate, told in one message, and the window comes up.
    void dataOutOfStepIsRepaired_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("told");
        QTest::newRow("list deleted") << "list" << QStringList{"Alice", "Bob", "Carol"}
                                      << "The contact \"Bob\" was missing from the contact list";
        QTest::newRow("entry renamed") << "entry" << QStringList{"Alice", "Bob", "Carol"}
                                       << "The contact list entry \"Robert\" had no certificate";
        QTest::newRow("certificate gone") << "certificate" << QStringList{"Alice", "Carol"}
                                          << "The contact list entry \"Bob\" had no certificate";
    }
    void dataOutOfStepIsRepaired()
    {
        QFETCH(QString, damage);
        QFETCH(QStringList, names);
        QFETCH(QString, told);
        PreparedHome home(PreparedHome::WithIdentity);
        if (damage == "list") {
            QVERIFY(QFile::remove(home.contactsFile()));
        } else if (damage == "certificate") {
            QVERIFY(PxaUtils::CertStore::deleteCertificate(PxaUtils::CertStore::findByCommonName(u"Bob")).ok());
        } else {
            QByteArray xml = fileBytes(home.contactsFile());
            xml.replace("Name=\"Bob\"", "Name=\"Robert\"");
            QFile file(home.contactsFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(xml);
        }
        const int certificatesBefore = PreparedHome::storeCertificateCount();
        ScriptedPrompts prompts;
        prompts.replyButton(QMessageBox::Ok);
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().first().message.icon, QMessageBox::Information);
        QVERIFY2(prompts.asked().first().text.contains(told), qPrintable(prompts.asked().first().text));
        QCOMPARE(itemTexts(window.contactsList()), names);
        QCOMPARE(PreparedHome::storeCertificateCount(), certificatesBefore);
    }

    // Only data that cannot be read at all brings the reset question. Its
    // default is No; Yes moves the data into the dated folder the question
    // names and leaves the key folder alone.
    void unreadableDataAsksToMoveItAside_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("reset");
        QTest::newRow("list garbage, answer No") << "list" << false;
        QTest::newRow("list garbage, answer Yes") << "list" << true;
        QTest::newRow("store index garbage, answer Yes") << "store" << true;
    }
    void unreadableDataAsksToMoveItAside()
    {
        QFETCH(QString, damage);
        QFETCH(bool, reset);
        PreparedHome home(PreparedHome::WithIdentity);
        const QString storeIndex = home.dataHome() + "/Parcelix Certificate Store/index";
        // One of the two files is spoilt and the other stays readable, so each is shown to be
        // enough to bring up the question.
        QFile file(damage == "list" ? home.contactsFile() : storeIndex);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The text breaks off inside a tag, so it is not well-formed XML; it serves as garbage for
        // the store index too.
        file.write("<Recipients><Recipient Name=");
        // Closing writes out the buffered bytes; without it the snapshots below could miss them.
        file.close();
        // The snapshots hold the state after the damage. Both outcomes are compared with them, so
        // even the unreadable bytes must be preserved exactly.
        const QByteArray settingsBefore = fileBytes(home.settingsFile());
        const QByteArray listBefore = fileBytes(home.contactsFile());
        const QByteArray indexBefore = fileBytes(storeIndex);
        const QString keys = home.dataHome() + "/Parcelix Keys";
        const QStringList keyFiles = QDir(keys).entryList(QDir::Files | QDir::Hidden);
        // Guards the later comparison: two empty lists would be equal and prove nothing about the
        // key folder.
        QVERIFY(!keyFiles.isEmpty());

        ScriptedPrompts prompts;
        prompts.replyButton(reset ? QMessageBox::Yes : QMessageBox::No);
        // Only the Yes case gets as far as this dialog; with No it must stay unused, which the
        // count of shown dialogs checks.
        DetailsDialogScript details;
        details.cancel();
        {
            MainWindow window(nullptr, {"parcelix"});
            // Abandoned in both cases, for different reasons: No ends the start at once, while Yes
            // goes on to the first run dialog, which is cancelled.
            QVERIFY(window.startAbandoned());
        }
        QCOMPARE(prompts.asked().size(), 1);
        const ScriptedPrompts::Asked& asked = prompts.asked().first();
        QVERIFY(asked.text.startsWith(ResetQuestion));
        QCOMPARE(asked.message.icon, QMessageBox::Critical);
        QCOMPARE(asked.message.defaultButton, QMessageBox::No);
        QCOMPARE(asked.title, QStringLiteral("Parcelix"));
        // The folder's date is not known beforehand, so it is found by pattern and then looked for
        // in the question's text.
        const QStringList backups = QDir(home.dataHome()).entryList({"Parcelix Backup *"}, QDir::Dirs);
        QCOMPARE(QDir(keys).entryList(QDir::Files | QDir::Hidden), keyFiles);
        if (reset) {
            QCOMPARE(backups.size(), 1);
            const QString backup = home.dataHome() + "/" + backups.first();
            QVERIFY2(asked.text.contains(backup), qPrintable(asked.text));
            // Everything is moved together, the undamaged files as well, so the backup is a
            // complete set and no half of it meets new data.
            QCOMPARE(fileBytes(backup + "/RecipientsList.xml"), listBefore);
            QCOMPARE(fileBytes(backup + "/PxaCfg.xml"), settingsBefore);
            QCOMPARE(fileBytes(backup + "/Parcelix Certificate Store/index"), indexBefore);
            // The same start went on as a first run.
            QCOMPARE(details.shown(), 1);
            QCOMPARE(PreparedHome::storeCertificateCount(), 0);
            QVERIFY(!QFileInfo::exists(home.contactsFile()));
        } else {
            // After No the data must be just as it was found, so that it can still be rescued by
            // hand.
            QVERIFY(backups.isEmpty());
            QCOMPARE(details.shown(), 0);
            QCOMPARE(fileBytes(home.settingsFile()), settingsBefore);
            QCOMPARE(fileBytes(home.contactsFile()), listBefore);
            QCOMPARE(fileBytes(storeIndex), indexBefore);
        }
    }

    // What stands where the contact list or the settings belong and cannot
    // be read as a file never holds the start up, and is never rewritten:
    // the list brings the reset question (answered No here), the settings a
    // warning with the reason, and the window runs on the default settings.
    void dataThatIsNoReadableFileIsToldAtStart_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::newRow("FIFO as the contact list") << "list" << "fifo";
        QTest::newRow("contact list nested too deep") << "list" << "deep";
        QTest::newRow("FIFO as the settings") << "settings" << "fifo";
        QTest::newRow("settings nested too deep") << "settings" << "deep";
    }
    void dataThatIsNoReadableFileIsToldAtStart()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        PreparedHome home(PreparedHome::WithIdentity);
        const QString path = file == "list" ? home.contactsFile() : home.settingsFile();
        QVERIFY(QFile::remove(path));
        QByteArray deep;
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else {
            deep = file == "list" ? "<Recipients>" : "<Configuration>";
            deep += QByteArray("<x>").repeated(40) + QByteArray("</x>").repeated(40);
            deep += file == "list" ? "</Recipients>" : "</Configuration>";
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(deep);
        }
        ScriptedPrompts prompts;
        prompts.replyButton(file == "list" ? QMessageBox::No : QMessageBox::Ok);
        DetailsDialogScript details;
        details.cancel();
        {
            MainWindow window(nullptr, {"parcelix"});
            QCOMPARE(window.startAbandoned(), file == "list");
            if (file == "settings")
                QCOMPARE(itemTexts(window.contactsList()), PreparedHome::preparedNames());
        }
        QCOMPARE(details.shown(), 0);
        QVERIFY(!prompts.asked().isEmpty());
        const ScriptedPrompts::Asked& asked = prompts.asked().first();
        if (file == "list") {
            QCOMPARE(prompts.asked().size(), 1);
            QVERIFY(asked.text.startsWith(ResetQuestion));
        } else {
            QCOMPARE(asked.message.icon, QMessageBox::Warning);
            const QString reason = kind == "fifo" ? "not a regular file" : "nested deeper than 32 levels";
            QCOMPARE(asked.text, "The settings file " + path + " cannot be read (" + reason
                                     + "). Parcelix starts with its default settings, and changes to them cannot be saved.");
        }
        if (kind == "fifo")
            QVERIFY(QFileInfo(path).exists() && !QFileInfo(path).isFile());
        else
            QCOMPARE(fileBytes(path), deep);
    }

    // A key file that cannot be used leaves the owner the owner (marked,
    // not removable) and is told once the window is up, in the one text for
    // its state, with the key backup as the remedy.
    void aKeyFileThatCannotBeUsedIsToldAtStart_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("told");
        QTest::newRow("missing") << "missing" << "is missing.";
        QTest::newRow("empty") << "empty" << "is damaged.";
        QTest::newRow("cut short") << "cut" << "is damaged.";
        QTest::newRow("garbage") << "garbage" << "is damaged.";
        QTest::newRow("FIFO") << "fifo" << "cannot be read (not a regular file).";
        QTest::newRow("folder") << "folder" << "cannot be read (a folder is in its place).";
        QTest::newRow("key folder a plain file") << "keys" << "cannot be read (the key folder 'KEYS' is not a folder).";
    }
    void aKeyFileThatCannotBeUsedIsToldAtStart()
    {
        QFETCH(QString, state);
        QFETCH(QString, told);
        PreparedHome home(PreparedHome::WithIdentity);
        // As on a real machine, only the user's own key is in the key folder.
        for (const char16_t* contact : {u"Bob", u"Carol"})
            QVERIFY(QFile::remove(QString::fromStdU16String(PxaUtils::KeyContainer::containerFilePath(contact))));
        {
            // A start while the key was fine, as the user had before.
            ScriptedPrompts quiet;
            MainWindow before(nullptr, {"parcelix"});
            QVERIFY(before.ownRecord);
        }
        const QString key = QString::fromStdU16String(PxaUtils::KeyContainer::containerFilePath(u"Alice"));
        const QByteArray bytes = fileBytes(key);
        QVERIFY(QFile::remove(key));
        const QByteArray encoded = QFile::encodeName(key);
        if (state == "fifo") {
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        } else if (state == "folder") {
            QVERIFY(QDir().mkdir(key));
        } else if (state == "keys") {
            const QString keys = QString::fromStdU16String(PxaUtils::KeyContainer::folderPath());
            QVERIFY(QDir(keys).removeRecursively());
            QFile plain(keys);
            QVERIFY(plain.open(QIODevice::WriteOnly));
            told.replace("KEYS", keys);
        } else if (state != "missing") {
            QFile file(key);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(state == "cut" ? bytes.left(bytes.size() / 2) : state == "garbage" ? QByteArray(400, 'g') : QByteArray());
        }
        ScriptedPrompts prompts;
        prompts.replyButton(QMessageBox::Ok);
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        QVERIFY(window.ownRecord);
        QCOMPARE(QString::fromStdU16String(window.ownRecord->name()), QStringLiteral("Alice"));
        QListWidgetItem* alice = window.contactsList()->item(0);
        QVERIFY(itemData(alice).isOwner);
        window.contactsList()->clearSelection();
        alice->setSelected(true);
        QVERIFY(!ActionRules::removableSelected(*window.contactsList()));

        QTRY_COMPARE(prompts.asked().size(), 1);
        const ScriptedPrompts::Asked& asked = prompts.asked().first();
        QCOMPARE(asked.message.icon, QMessageBox::Warning);
        QCOMPARE(asked.text, "Your key file '" + key + "' " + told + "\n\nRestore your key from your key backup.");
        QCOMPARE(asked.message.customButtons.size(), 1);
        QCOMPARE(asked.message.customButtons.first().text, QStringLiteral("Restore From Backup..."));
        QTest::qWait(50);
        QCOMPARE(prompts.asked().size(), 1);
    }

    void consistentDataStartsWithoutQuestionsTwice()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        ScriptedPrompts prompts;
        // A second instance on the same data runs as well.
        MainWindow first(nullptr, {"parcelix"});
        MainWindow second(nullptr, {"parcelix"});
        // Both windows are checked only after both have started, so a second start that disturbed
        // the first would show here.
        for (MainWindow* window : {&first, &second}) {
            QVERIFY(!window->startAbandoned());
            QCOMPARE(itemTexts(window->contactsList()), PreparedHome::preparedNames());
            QVERIFY(window->ownRecord);
            QVERIFY(itemData(window->contactsList()->item(0)).isOwner);
            QVERIFY(!itemData(window->contactsList()->item(1)).isOwner);
        }
        QCOMPARE(prompts.asked().size(), 0);
        // Looked for while the windows are still alive, because the lock belongs to running
        // instances.
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/" + AppConstants::InstallerLockName));
    }

    // The user is whoever holds the private key: without the key folder no
    // contact is the user's own, whatever "OwnerName" says.
    void withoutOwnContactTheWindowStillWorks()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        QVERIFY(QDir(home.dataHome() + "/Parcelix Keys").removeRecursively());
        ScriptedPrompts prompts;
        DetailsDialogScript details;
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        QVERIFY(!window.ownRecord);
        QVERIFY(window.workflow);
        QCOMPARE(window.contactsList()->count(), 3);
        window.on_EditYourProfile();
        window.on_EMailKey();
        QCOMPARE(details.shown(), 0);
        QCOMPARE(prompts.asked().size(), 0);
    }

    // Without an own contact no key is looked for: a package made for the
    // user's certificate is refused as not meant for them, and nothing is written.
    void withoutOwnContactDecryptReportsNotARecipient()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        const QString package = home.packageForAlice();
        QVERIFY(!package.isEmpty());
        QVERIFY(QDir(home.dataHome() + "/Parcelix Keys").removeRecursively());
        const QString target = home.filesFolder() + "/out";
        QDir().mkpath(target);
        ScriptedPrompts prompts;
        prompts.replyPath(target);
        prompts.replyButton(QMessageBox::Ok);
        MainWindow window(nullptr, {"parcelix", package});
        QVERIFY(!window.ownRecord);
        QCOMPARE(window.side, MainWindow::Side::Decrypt);
        window.on_BtnEncDec_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(window.encryptButton->mode() != EncryptButtonMode::Cancel, 20000);
        // A failure keeps the package open, Decrypt offered again.
        QCOMPARE(window.side, MainWindow::Side::Decrypt);
        QCOMPARE(window.encryptButton->mode(), EncryptButtonMode::Decrypt);
        QTRY_VERIFY(!window.workflow->thread()->isRunning());
        const auto asked = prompts.asked();
        QVERIFY(std::any_of(asked.begin(), asked.end(), [](const ScriptedPrompts::Asked& a) {
            return a.text.startsWith("The package cannot be decrypted. You are not in the list of recipients");
        }));
        QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // Without a system tray (as here) "--autostart" starts the window
    // minimised; with "Do not hide when minimized." it simply shows.
    // The settings file lost, or naming someone else: the contact whose key
    // is in the key folder is still the user's own, marked, not removable,
    // and packages made for it open.
    void ownerIsFoundByThePrivateKeyWithoutTheSettings_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::newRow("settings file deleted") << QByteArray();
        QTest::newRow("OwnerName names a contact")
            << QByteArray("<Configuration><OwnerName>Bob</OwnerName></Configuration>");
    }
    void ownerIsFoundByThePrivateKeyWithoutTheSettings()
    {
        QFETCH(QByteArray, settings);
        PreparedHome home(PreparedHome::WithIdentity);
        // As on a real machine, only the user's own key is in the key folder.
        for (const char16_t* contact : {u"Bob", u"Carol"})
            QVERIFY(QFile::remove(QString::fromStdU16String(PxaUtils::KeyContainer::containerFilePath(contact))));
        const QString package = home.packageForAlice();
        QVERIFY(!package.isEmpty());
        const QString source = home.filesFolder() + "/secret.txt";
        if (settings.isEmpty()) {
            QVERIFY(QFile::remove(home.settingsFile()));
        } else {
            QFile file(home.settingsFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(settings);
        }

        const QString target = home.filesFolder() + "/out";
        QDir().mkpath(target);
        ScriptedPrompts prompts;
        prompts.replyPath(target);
        prompts.replyButton(QMessageBox::Ok);
        MainWindow window(nullptr, {"parcelix", package});
        QVERIFY(!window.startAbandoned());
        QVERIFY(window.ownRecord);
        QCOMPARE(QString::fromStdU16String(window.ownRecord->name()), QStringLiteral("Alice"));
        QListWidgetItem* alice = window.contactsList()->item(0);
        QCOMPARE(alice->text(), QStringLiteral("Alice"));
        QVERIFY(itemData(alice).isOwner);
        QVERIFY(!itemData(window.contactsList()->item(1)).isOwner);
        window.contactsList()->clearSelection();
        alice->setSelected(true);
        QVERIFY(!ActionRules::removableSelected(*window.contactsList()));
        {
            PxaUtils::XmlConfig repaired;
            QVERIFY(repaired.load(home.settingsFile().toStdU16String()).ok());
            QVERIFY(repaired.getString(PxaUtils::ConfigKey::OwnerName) == u"Alice");
        }

        window.on_BtnEncDec_clicked();
        QTRY_COMPARE_WITH_TIMEOUT(window.side, MainWindow::Side::Encrypt, 20000);
        QTRY_VERIFY(!window.workflow->thread()->isRunning());
        const QStringList extracted = QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY2(!extracted.isEmpty(), qPrintable(prompts.asked().value(0).text));
    }

    void autostartMinimisesUnlessTheOptionSaysNot_data()
    {
        QTest::addColumn<bool>("doNotHide");
        QTest::newRow("option off") << false;
        QTest::newRow("do not hide") << true;
    }
    void autostartMinimisesUnlessTheOptionSaysNot()
    {
        QFETCH(bool, doNotHide);
        PreparedHome home(PreparedHome::WithIdentity);
        {
            // The option has to be in the file before the window is built, since the constructor
            // reads it from there.
            PxaUtils::XmlConfig settings;
            QVERIFY(settings.load(home.settingsFile().toStdU16String()).ok());
            QVERIFY(settings.setBool(PxaUtils::ConfigKey::DoNotMinimizeToTray, doNotHide));
        }
        // A precondition of the expected results: with a tray present, the window would not have
        // to be minimised in the taskbar.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        ScriptedPrompts prompts;
        MainWindow window(nullptr, {"parcelix", "--AUTOSTART"});
        QVERIFY(!window.startAbandoned());
        QVERIFY(window.commandLine.autostart);
        QCOMPARE(window.options.doNotMinimizeToTray, doNotHide);
        window.show();
        // The two are opposites: with the option off the window is minimised after show(), with it
        // on it is not.
        QCOMPARE(window.isMinimized(), !doNotHide);
    }

    void contactKeyFileOnTheCommandLineImportsAndEnds()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        // A key file of a new contact, written by the engine from a fresh identity.
        const QString keyPath = home.filesFolder() + "/Erin.PXAK";
        {
            const PxaUtils::CertItem erin = PxaUtils::CertStore::createIdentity(u"Erin").valueOr(PxaUtils::CertItem());
            QVERIFY(erin.certificate());
            QVERIFY(PxaUtils::CertStore::writeCertificateFile(erin.certificate(), keyPath.toStdU16String()).ok());
        }
        ScriptedPrompts prompts;
        prompts.replyButton(QMessageBox::Ok); // "Contact added successfully."
        DetailsDialogScript details;
        details.accept();
        {
            MainWindow window(nullptr, {"parcelix", keyPath});
            QVERIFY(window.startAbandoned());
        }
        QCOMPARE(details.titles(), QList<QString>{"Add Contact Details"});
        QCOMPARE(PreparedHome::storeCertificateCount(), 4);
        QVERIFY(fileBytes(home.contactsFile()).contains("Name=\"Erin\""));
    }

    void packageOnTheCommandLineOpensTheDecryptSide()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        const QString package = home.filesFolder() + "/Report.PXA";
        QFile(package).open(QIODevice::WriteOnly);
        ScriptedPrompts prompts;
        MainWindow window(nullptr, {"parcelix", package});
        QVERIFY(!window.startAbandoned());
        QCOMPARE(window.side, MainWindow::Side::Decrypt);
        QCOMPARE(window.encryptButton->mode(), EncryptButtonMode::Decrypt);
        QCOMPARE(window.workflow->packagePath(), QDir::toNativeSeparators(package));
        QCOMPARE(window.ui->BtnEncDec->text(), QStringLiteral("Decrypt"));
        QVERIFY(window.ui->BtnEncDec->isEnabled());
        QVERIFY(!window.ui->contactListWidget->isEnabled());
        QCOMPARE(prompts.asked().size(), 0);
    }

    // The reports earlier crashes left are offered once, together; Yes hands
    // them with the settings file to the mail program, renamed before it
    // starts so the attachments are there when it reads them; No throws
    // them away. Reports offered more than 30 days ago are removed.
    void waitingCrashReportsAreOfferedOnce_data()
    {
        QTest::addColumn<bool>("send");
        QTest::newRow("send") << true;
        QTest::newRow("do not send") << false;
    }
    void waitingCrashReportsAreOfferedOnce()
    {
        QFETCH(bool, send);
        PreparedHome home(PreparedHome::WithIdentity);
        const QString reports = home.dataFolder() + "CrashReports";
        QDir().mkpath(reports);
        for (const auto& [name, hours] : {std::pair{"crash-1-2.crash", 2}, std::pair{"crash-3-4.crash", 1}}) {
            QFile file(reports + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Product: Parcelix\nVersion: 1.0\nCause: signal 11 (SIGSEGV)\nAttachment: "
                       + QFile::encodeName(home.settingsFile()) + "\nBacktrace:\n");
            file.flush();
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hours),
                                     QFileDevice::FileModificationTime));
        }
        for (const auto& [name, days] : {std::pair{"crash-0-1.offered", 31}, std::pair{"crash-0-2.offered", 5}}) {
            QFile file(reports + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
        }
        MailStandIn mailProgram(home.path());

        ScriptedPrompts prompts;
        prompts.replyButton(send ? QMessageBox::Yes : QMessageBox::No);
        MainWindow window(nullptr, {"parcelix"});
        CrashReports::offerWaiting(&window);
        CrashReports::offerWaiting(&window); // nothing left to offer

        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().first().message.icon, QMessageBox::Question);
        QVERIFY(CrashReporter::waitingReports(reports).isEmpty());
        QStringList left = QDir(reports).entryList(QDir::Files, QDir::Name);
        if (send) {
            QVERIFY(mailProgram.waitForCall());
            const QStringList arguments = mailProgram.arguments();
            QVERIFY2(mailProgram.attachmentsFound(), qPrintable(arguments.join(' ')));
            QVERIFY(arguments.contains("Parcelix Crash Report."));
            QCOMPARE(arguments.last(), QStringLiteral("mailto:") + AppConstants::SupportAddress);
            QStringList attached;
            for (int i = 0; i + 1 < arguments.size(); ++i) {
                if (arguments.at(i) == "--attach")
                    attached << arguments.at(i + 1);
            }
            QCOMPARE(attached, QStringList({reports + "/crash-1-2.offered", reports + "/crash-3-4.offered",
                                            QDir::toNativeSeparators(home.settingsFile())}));
            QCOMPARE(left, QStringList({"crash-0-2.offered", "crash-1-2.offered", "crash-3-4.offered"}));
        } else {
            QVERIFY(!mailProgram.waitForCall());
            QCOMPARE(left, QStringList{"crash-0-2.offered"});
        }
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
