#include "identity/BackupKeyDlg.h"
#include "MainWindow.h"
#include "contactlist/ContactDetailsDlg.h"
#include "contactlist/ContactItemData.h"
#include "contactlist/PxaListWidget.h"
#include "support/DetailsDialogScript.h"
#include "support/ModalDialogScript.h"
#include "support/PassphraseAnswer.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include "contacts/XmlConfig.h"
#include "certstore/CertStore.h"
#include "identity/IdentityBackup.h"
#include "identity/CertificateKey.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QtTest>

namespace {

// Clears the field first, since keyClicks() inserts into what is there: a second call on RepeatLE
// would otherwise leave "blue whale 2blue whale 1". A failing QVERIFY leaves this helper but not
// the calling test, which carries on with its next line.
void type(QDialog& dialog, const char* field, const QString& text)
{
    auto* edit = dialog.findChild<QLineEdit*>(field);
    QVERIFY(edit);
    edit->clear();
    QTest::keyClicks(edit, text);
}

QPushButton* okButton(QDialog& dialog)
{
    return dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok);
}

} // namespace

// Backing up the key from the window, and restoring it on a first run.
class BackupKeyTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    void passphraseDialogRefusesEmptyAndMismatchedPassphrases()
    {
        BackupKeyDlg dialog(BackupKeyDlg::Mode::Backup);
        dialog.show();
        auto* state = dialog.findChild<QLabel*>("StateLabel");
        QVERIFY(!okButton(dialog)->isEnabled());
        QCOMPARE(state->text(), QStringLiteral("The passphrase must not be empty."));

        type(dialog, "PassphraseLE", QStringLiteral("blue whale 1"));
        QVERIFY(!okButton(dialog)->isEnabled());
        QVERIFY(state->text().startsWith(QStringLiteral("Passphrase: 12 characters")));
        type(dialog, "RepeatLE", QStringLiteral("blue whale 2"));
        QVERIFY(!okButton(dialog)->isEnabled());
        QVERIFY(state->text().contains(QStringLiteral("differ")));
        type(dialog, "RepeatLE", QStringLiteral("blue whale 1"));
        QVERIFY(okButton(dialog)->isEnabled());
        QCOMPARE(state->text(), QStringLiteral("Passphrase: 12 characters"));
        QCOMPARE(dialog.passphrase(), QStringLiteral("blue whale 1"));
        QCOMPARE(dialog.findChild<QLineEdit*>("PassphraseLE")->echoMode(), QLineEdit::Password);

        // Characters, not UTF-16 units: one letter outside the BMP counts once.
        dialog.findChild<QLineEdit*>("PassphraseLE")->setText(QString::fromUtf8("\xF0\x9F\x94\x91" "abcdefg"));
        QVERIFY(state->text().startsWith(QStringLiteral("Passphrase: 8 characters")));
        // A new backup needs at least 8 of them.
        dialog.findChild<QLineEdit*>("PassphraseLE")->setText(QStringLiteral("seven c"));
        dialog.findChild<QLineEdit*>("RepeatLE")->setText(QStringLiteral("seven c"));
        QVERIFY(!okButton(dialog)->isEnabled());
        QCOMPARE(state->text(), QStringLiteral("Choose a passphrase of at least 8 characters."));
    }

    // A backup made under a shorter passphrase still restores.
    void restoreTakesShortPassphrases()
    {
        BackupKeyDlg dialog(BackupKeyDlg::Mode::Restore);
        dialog.show();
        type(dialog, "PassphraseLE", QStringLiteral("ab"));
        QVERIFY(okButton(dialog)->isEnabled());
    }

    void backUpYourKeyWritesABackupOfTheOwnIdentity()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        ScriptedPrompts prompts;
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());

        auto* action = window.findChild<QAction*>("act_MW_backup_key");
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("&Back Up Your Key..."));
        const QList<QAction*> menu = window.menuBar()->actions().value(0)->menu()->actions();
        const qsizetype mail = menu.indexOf(window.findChild<QAction*>("act_MW_email_key"));
        QCOMPARE(menu.value(mail + 1), action);

        ModalDialogScript dialogs("BackupKeyDlg");
        dialogs.then([](QDialog& dialog) { QTest::mouseClick(dialog.findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Cancel), Qt::LeftButton); });
        dialogs.then(passphraseAnswer(QStringLiteral("sea shell 42")));
        action->trigger();
        QCOMPARE(prompts.asked().size(), 0); // cancelled: no file is asked for

        const QString target = home.filesFolder() + "/alice-backup";
        prompts.replyPath(target);
        prompts.replyButton(QMessageBox::Ok);
        action->trigger();
        QCOMPARE(dialogs.shown(), 2);
        QCOMPARE(prompts.asked().value(0).kind, QStringLiteral("save"));
        QCOMPARE(prompts.asked().value(1).message.icon, QMessageBox::Information);
        QVERIFY(QFileInfo::exists(target + ".p12"));

        PxaUtils::CertItem identity;
        QVERIFY(PxaUtils::IdentityBackup::inspectBackup((target + ".p12").toStdU16String(), "sea shell 42", identity).ok());
        QCOMPARE(QString::fromStdU16String(identity.name()), QStringLiteral("Alice"));
        QCOMPARE(prompts.unanswered(), 0);
    }

    void firstRunRestoresABackupAfterAWrongPassphrase()
    {
        // The backup lies outside both prepared homes, so it is still there when the first of them
        // is gone.
        const QString backup = m_files.filePath("alice.p12");
        {
            // This home lives only in the inner block. The one created afterwards starts without
            // an identity, so the Alice found at the end must come from the backup.
            PreparedHome before(PreparedHome::WithIdentity);
            const PxaUtils::CertRef own = PxaUtils::CertStore::findByCommonName(u"Alice");
            QVERIFY(PxaUtils::IdentityBackup::writeBackup(backup.toStdU16String(), own, u"Alice", "open sesame").ok());
        }

        PreparedHome home;
        ScriptedPrompts prompts;
        prompts.replyPath(backup);
        prompts.replyButton(QMessageBox::Ok); // the wrong passphrase is reported
        DetailsDialogScript details;
        details.then([](ContactDetailsDlg& dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton*>("RestoreButton"), Qt::LeftButton);
        });
        ModalDialogScript passphrases("BackupKeyDlg");
        // The first answer has one character too many, the second is the passphrase the backup was
        // written with.
        passphrases.then(passphraseAnswer(QStringLiteral("open sesame!")));
        passphrases.then(passphraseAnswer(QStringLiteral("open sesame")));

        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        // A wrong passphrase leads back to the passphrase dialog and not to the details dialog:
        // details are shown once, passphrases twice. The file is not asked for again either, as
        // the two prompts are one open prompt and one warning.
        QCOMPARE(details.shown(), 1);
        QCOMPARE(passphrases.shown(), 2);
        QCOMPARE(prompts.asked().size(), 2);
        QCOMPARE(prompts.asked().value(0).kind, QStringLiteral("open"));
        QCOMPARE(prompts.asked().value(1).message.icon, QMessageBox::Warning);

        auto* contacts = window.findChild<PxaListWidget*>("contactListWidget");
        QVERIFY(contacts);
        QCOMPARE(contacts->count(), 1);
        QCOMPARE(contacts->item(0)->text(), QStringLiteral("Alice"));
        QVERIFY(itemData(contacts->item(0)).isOwner);
        PxaUtils::XmlConfig settings;
        QVERIFY(settings.load(home.settingsFile().toStdU16String()).ok());
        QCOMPARE(QString::fromStdU16String(settings.getString(PxaUtils::ConfigKey::OwnerName)), QStringLiteral("Alice"));
        // The certificate alone would be enough for the name in the list; the private key has to
        // be restored with it.
        QVERIFY(PxaUtils::CertStore::hasPrivateKey(PxaUtils::CertStore::findByCommonName(u"Alice")));
    }

    void refusedBackupReturnsToTheFirstRunDialogAndChangesNothing()
    {
        const QString notBackup = m_files.filePath("notes.p12");
        {
            QFile file(notBackup);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("just notes\n");
        }
        PreparedHome home;
        ScriptedPrompts prompts;
        prompts.replyPath(notBackup);
        prompts.replyButton(QMessageBox::Ok);
        DetailsDialogScript details;
        details.then([](ContactDetailsDlg& dialog) {
            QTest::mouseClick(dialog.findChild<QPushButton*>("RestoreButton"), Qt::LeftButton);
        });
        // The second showing of the details dialog, after the refusal, is cancelled, and this is
        // what makes the window report an abandoned start.
        details.cancel();
        ModalDialogScript passphrases("BackupKeyDlg");
        passphrases.then(passphraseAnswer(QStringLiteral("whatever")));
        {
            // The window is destroyed at the end of this block, so the checks below also cover
            // whatever its destructor might write.
            MainWindow window(nullptr, {"parcelix"});
            QVERIFY(window.startAbandoned());
        }
        QCOMPARE(details.shown(), 2);
        QVERIFY(prompts.asked().value(1).message.text.contains(QStringLiteral("not a key backup")));
        // A refused file must leave no trace: no contacts file, no certificate in the store and no
        // key folder.
        QVERIFY(!QFileInfo::exists(home.contactsFile()));
        QCOMPARE(PreparedHome::storeCertificateCount(), 0);
        QVERIFY(!QFileInfo::exists(home.dataHome() + "/Parcelix Keys"));
    }
};

QTEST_MAIN(BackupKeyTest)
#include "BackupKeyTest.moc"
