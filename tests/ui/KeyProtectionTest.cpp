#include "EncryptButton.h"
#include "MainWindow.h"
#include "PackageWorkflow.h"
#include "PackageThread.h"
#include "contacts/ContactList.h"
#include "contacts/ContactRecord.h"
#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"
#include "identity/IdentityBackup.h"
#include "identity/KeyContainer.h"
#include "package/PackageEngine.h"
#include "support/DetailsDialogScript.h"
#include "support/ModalDialogScript.h"
#include "support/PassphraseAnswer.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include "../engine/support/MemoryKeyring.h"

#include <QAction>
#include <QProcess>
#include <QtTest>

#include <algorithm>

namespace {

// Alice is the identity in a home prepared with WithIdentity. The first-run test starts without
// one, creates Dora and asks KeyContainer about that name instead.
bool aliceKeyWrapped()
{
    return PxaUtils::KeyContainer::isWrapped(u"Alice");
}

// Loads the settings file afresh on each call, so it sees only what a window has already saved.
// False means either that the key is not set or that the file could not be loaded.
bool settingSet(const PreparedHome& home, const std::u16string& key)
{
    PxaUtils::XmlConfig settings;
    return settings.load(home.settingsFile().toStdU16String()).ok() && settings.getBool(key);
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString aliceKeyFile()
{
    return QString::fromStdU16String(PxaUtils::KeyContainer::containerFilePath(u"Alice"));
}

// A key backup of another identity, "Dora", made by the openssl command line.
bool writeForeignBackup(const QString& folder, const QString& backup, const QString& passphrase)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    // -nodes leaves dora.key without a passphrase, so the export below can read it unattended. The
    // CN is the name that the refusal message quotes later.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Dora", "-days", "30",
                              "-keyout", "dora.key", "-out", "dora.crt"});
    // Has to end before the next start: it writes the two files the export reads, and a QProcess
    // runs one program at a time. Waiting also covers the time needed to generate the RSA key.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return false;
    // The key and certificate names are relative to the working directory set above, which holds
    // for this second run too.
    openssl.start("openssl", {"pkcs12", "-export", "-inkey", "dora.key", "-in", "dora.crt", "-passout",
                              "pass:" + passphrase, "-out", backup});
    return openssl.waitForFinished(60000) && openssl.exitCode() == 0;
}

} // namespace

// The window and the desktop keyring: the notice for a key stored without
// one, the one-time offer to protect an existing plain key, and the keyring's
// errors when a package is opened. The keyring is held in memory here; the
// real one is tested by the keyring script.
class KeyProtectionTest : public QObject {
    Q_OBJECT

private slots:
    void firstRunSaysOnceWhetherTheKeyIsUnprotected_data()
    {
        QTest::addColumn<bool>("keyring");
        QTest::newRow("no keyring") << false;
        QTest::newRow("keyring") << true;
    }
    void firstRunSaysOnceWhetherTheKeyIsUnprotected()
    {
        QFETCH(bool, keyring);
        // Prepared without an identity, so the window has to ask for one; the details script
        // further down answers with the name Dora.
        PreparedHome home;
        // Optional so that only one row has a keyring. Declared ahead of both windows, it outlives
        // them.
        std::optional<CertTest::InstalledKeyring> installed;
        if (keyring)
            installed.emplace();
        ScriptedPrompts prompts;
        prompts.replyCustom(1); // Later
        DetailsDialogScript details;
        details.accept("Dora");
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        QTRY_COMPARE(prompts.asked().size(), 1);
        const QString offer = prompts.asked().first().message.text;
        QVERIFY(offer.contains("back up your key now"));
        // Both rows get the same single prompt to back up the key; only without a keyring does it
        // also say that the key is stored unprotected.
        QCOMPARE(offer.contains("stored unprotected"), !keyring);
        // With a keyring the new key is wrapped from the start, with no question asked about it.
        QCOMPARE(PxaUtils::KeyContainer::isWrapped(u"Dora"), keyring);
        // The next start asks nothing: a new wrapped key needs no offer, and
        // without a keyring there is nothing to protect with.
        MainWindow next(nullptr, {"parcelix"});
        // Silence cannot be polled for, so this gives the second window time to ask something it
        // should not.
        QTest::qWait(50);
        QCOMPARE(prompts.asked().size(), 1);
    }

    // The first run's key went to a plain file although a keyring runs (its
    // prompt was cancelled): the window says so and offers to try again; a
    // try that works protects the key before the backup is offered, "Not
    // Now" leaves it plain without claiming that no keyring was found.
    void aCancelledKeyringPromptIsOfferedAgain_data()
    {
        QTest::addColumn<bool>("tryAgain");
        QTest::newRow("try again") << true;
        QTest::newRow("not now") << false;
    }
    void aCancelledKeyringPromptIsOfferedAgain()
    {
        QFETCH(bool, tryAgain);
        PreparedHome home;
        CertTest::InstalledKeyring installed;
        installed.keyring->refusedStores = 1; // the first run's store
        ScriptedPrompts prompts;
        prompts.replyCustom(tryAgain ? 0 : 1);
        if (tryAgain)
            prompts.replyButton(QMessageBox::Ok);
        prompts.replyCustom(1); // the backup: Later
        DetailsDialogScript details;
        details.accept("Dora");
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        QTRY_COMPARE(prompts.asked().size(), tryAgain ? 3 : 2);
        const QString offer = prompts.asked().first().message.text;
        QVERIFY2(offer.startsWith("The desktop keyring was not unlocked."), qPrintable(offer));
        QCOMPARE(PxaUtils::KeyContainer::isWrapped(u"Dora"), tryAgain);
        if (tryAgain)
            QCOMPARE(prompts.asked().at(1).message.text,
                     QStringLiteral("Your private key is now protected by your desktop keyring."));
        const QString backup = prompts.asked().last().message.text;
        QVERIFY(backup.contains("back up your key now"));
        QCOMPARE(backup.contains("stored unprotected"), !tryAgain);
        QVERIFY(!backup.contains("No desktop keyring was found"));
    }

    // An existing plain key where a keyring runs: the protection is offered;
    // once the user chose it, a backup is offered before the key moves, and
    // the key is wrapped. Asked once, whatever the answer.
    void aPlainKeyIsOfferedProtectionOnceAfterABackup_data()
    {
        QTest::addColumn<bool>("agree");
        QTest::newRow("protect") << true;
        QTest::newRow("not now") << false;
    }
    void aPlainKeyIsOfferedProtectionOnceAfterABackup()
    {
        QFETCH(bool, agree);
        PreparedHome home(PreparedHome::WithIdentity);
        QVERIFY(!aliceKeyWrapped());
        {
            // Without a keyring nothing is asked, and nothing is recorded.
            ScriptedPrompts prompts;
            MainWindow window(nullptr, {"parcelix"});
            QTest::qWait(50);
            QCOMPARE(prompts.asked().size(), 0);
            QVERIFY(!settingSet(home, PxaUtils::ConfigKey::KeyringProtectionOffered));
        }
        CertTest::InstalledKeyring installed;
        ScriptedPrompts prompts;
        prompts.replyCustom(agree ? 0 : 1);
        if (agree) {
            prompts.replyCustom(1); // no backup now
            prompts.replyButton(QMessageBox::Ok);
        }
        MainWindow window(nullptr, {"parcelix"});
        QTRY_COMPARE(prompts.asked().size(), agree ? 3 : 1);
        QTest::qWait(50);
        QCOMPARE(prompts.asked().size(), agree ? 3 : 1);
        QCOMPARE(prompts.asked().at(0).message.customButtons.at(0).text, QStringLiteral("Protect My Key"));
        QVERIFY(prompts.asked().at(0).message.text.contains("does not protect the key from programs running as you"));
        QCOMPARE(aliceKeyWrapped(), agree);
        if (agree) {
            QVERIFY(prompts.asked().at(1).message.text.contains("back it up"));
            QVERIFY(prompts.asked().at(2).message.text.contains("now protected"));
        }
        QVERIFY(settingSet(home, PxaUtils::ConfigKey::KeyringProtectionOffered));
        const qsizetype before = prompts.asked().size();
        MainWindow next(nullptr, {"parcelix"});
        QTest::qWait(50);
        QCOMPARE(prompts.asked().size(), before);
    }

    // A package for a wrapped key whose keyring cannot give it: one clear
    // message, nothing extracted, the key file unchanged.
    void openingWithAnUnreachableKeyringSaysWhy_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("told");
        QTest::newRow("locked") << int(PxaUtils::KeyWrappingStore::Result::Unavailable)
                                << "which is locked or not running. Unlock it and try again.";
        QTest::newRow("secret gone") << int(PxaUtils::KeyWrappingStore::Result::NotFound)
                                     << "The key cannot be recovered without a backup";
    }
    void openingWithAnUnreachableKeyringSaysWhy()
    {
        QFETCH(int, answer);
        QFETCH(QString, told);
        PreparedHome home(PreparedHome::WithIdentity);
        CertTest::InstalledKeyring installed;
        QVERIFY(PxaUtils::KeyContainer::changeProtection(u"Alice", PxaUtils::KeyContainer::Protection::Keyring).ok());
        const QString package = home.packageForAlice();
        QVERIFY(!package.isEmpty());
        if (answer == int(PxaUtils::KeyWrappingStore::Result::NotFound))
            installed.keyring->items.clear();
        else
            installed.keyring->answer = PxaUtils::KeyWrappingStore::Result(answer);
        QFile keyFile(QString::fromStdU16String(PxaUtils::KeyContainer::containerFilePath(u"Alice")));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        const QByteArray keyBefore = keyFile.readAll();
        keyFile.close();

        const QString target = home.filesFolder() + "/out";
        QDir().mkpath(target);
        ScriptedPrompts prompts;
        prompts.replyPath(target);
        prompts.replyButton(QMessageBox::Ok);
        prompts.replyButton(QMessageBox::Ok);
        MainWindow window(nullptr, {"parcelix", package});
        QVERIFY(window.ownRecord);
        QCOMPARE(window.side, MainWindow::Side::Decrypt);
        window.on_BtnEncDec_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(window.encryptButton->mode() != EncryptButtonMode::Cancel, 20000);
        // A failure keeps the package open, Decrypt offered again.
        QCOMPARE(window.side, MainWindow::Side::Decrypt);
        QCOMPARE(window.encryptButton->mode(), EncryptButtonMode::Decrypt);
        QTRY_VERIFY(!window.workflow->thread()->isRunning());
        const auto asked = prompts.asked();
        const auto clear = std::count_if(asked.begin(), asked.end(), [&](const ScriptedPrompts::Asked& a) {
            return a.message.icon == QMessageBox::Critical && a.text.contains(told);
        });
        QCOMPARE(clear, 1);
        QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        QCOMPARE(keyFile.readAll(), keyBefore);
    }

    // The message that the keyring lost the key's secret (opening a package,
    // backing up the key) offers "Restore From Backup...": the identity's own
    // backup puts back only the key, wrapped anew, and the package opens;
    // another identity's backup is refused and changes nothing. The contacts
    // stay as they were either way.
    void aLostSecretIsRestoredFromItsMessage_data()
    {
        QTest::addColumn<bool>("backingUp");
        QTest::addColumn<bool>("ownBackup");
        QTest::newRow("opening, own backup") << false << true;
        QTest::newRow("opening, another identity's backup") << false << false;
        QTest::newRow("backing up, own backup") << true << true;
    }
    void aLostSecretIsRestoredFromItsMessage()
    {
        QFETCH(bool, backingUp);
        QFETCH(bool, ownBackup);
        const QString passphrase = QStringLiteral("tide pool 7");
        PreparedHome home(PreparedHome::WithIdentity);
        const QString backup = home.filesFolder() + "/key.p12";
        if (ownBackup)
            QVERIFY(PxaUtils::IdentityBackup::writeBackup(backup.toStdU16String(),
                                                          PxaUtils::CertStore::findByCommonName(u"Alice"), u"Alice",
                                                          passphrase.toStdString())
                        .ok());
        else
            QVERIFY(writeForeignBackup(home.filesFolder(), backup, passphrase));
        CertTest::InstalledKeyring installed;
        QVERIFY(PxaUtils::KeyContainer::changeProtection(u"Alice", PxaUtils::KeyContainer::Protection::Keyring).ok());
        const QString package = home.packageForAlice();
        QVERIFY(!package.isEmpty());
        installed.keyring->items.clear();
        const QByteArray keyBefore = contentOf(aliceKeyFile());
        const QByteArray contactsBefore = contentOf(home.contactsFile());
        const int certificatesBefore = PreparedHome::storeCertificateCount();

        const QString target = home.filesFolder() + "/out";
        QDir().mkpath(target);
        ScriptedPrompts prompts;
        prompts.replyPath(backingUp ? home.filesFolder() + "/new-backup.p12" : target);
        prompts.replyCustom(0); // Restore From Backup...
        prompts.replyPath(backup);
        prompts.replyButton(QMessageBox::Ok);
        ModalDialogScript passphrases("BackupKeyDlg");
        if (backingUp)
            passphrases.then(passphraseAnswer(QStringLiteral("never written")));
        passphrases.then(passphraseAnswer(passphrase));
        MainWindow window(nullptr, {"parcelix", package});
        if (backingUp)
            window.findChild<QAction*>("act_MW_backup_key")->trigger();
        else
            window.on_BtnEncDec_clicked();
        QTRY_COMPARE_WITH_TIMEOUT(prompts.asked().size(), 4, 30000);
        QTRY_VERIFY(!window.workflow->thread()->isRunning());
        QCOMPARE(passphrases.shown(), backingUp ? 2 : 1);
        QVERIFY(!QFileInfo::exists(home.filesFolder() + "/new-backup.p12"));
        const ScriptedPrompts::Asked lost = prompts.asked().at(1);
        QVERIFY(lost.text.contains("no longer holds its secret"));
        QCOMPARE(lost.message.customButtons.value(0).text, QStringLiteral("Restore From Backup..."));
        QCOMPARE(prompts.asked().at(2).kind, QStringLiteral("open"));
        const ScriptedPrompts::Asked told = prompts.asked().at(3);
        QVERIFY(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(contentOf(home.contactsFile()), contactsBefore);
        QCOMPARE(PreparedHome::storeCertificateCount(), certificatesBefore);
        QCOMPARE(prompts.unanswered(), 0);
        if (!ownBackup) {
            QCOMPARE(told.message.icon, QMessageBox::Warning);
            QCOMPARE(told.text, QStringLiteral("This backup holds the key of Dora, not the key of your identity "
                                               "Alice. Nothing was changed."));
            QCOMPARE(contentOf(aliceKeyFile()), keyBefore);
            QVERIFY(!QFileInfo::exists(QString::fromStdU16String(PxaUtils::KeyContainer::containerFilePath(u"Dora"))));
            return;
        }
        QCOMPARE(told.message.icon, QMessageBox::Information);
        QVERIFY(told.text.contains("Your private key was restored from the backup"));
        QVERIFY(aliceKeyWrapped());
        QVERIFY(contentOf(aliceKeyFile()) != keyBefore);

        // The package opens with the restored key.
        std::vector<PxaUtils::ContactRecord> records;
        const PxaUtils::ErrorInfo loaded = PxaUtils::ContactList().load(records, home.contactsFile().toStdU16String());
        QVERIFY(loaded.ok());
        PxaUtils::PackageEngine engine(records.at(0));
        engine.setPackagePath(package.toStdU16String());
        engine.setDestinationFolder(target.toStdU16String());
        QVERIFY(engine.openPackage().ok());
        QCOMPARE(contentOf(target + "/secret.txt"), QByteArray("for Alice only"));
    }
};

QTEST_MAIN(KeyProtectionTest)
#include "KeyProtectionTest.moc"
