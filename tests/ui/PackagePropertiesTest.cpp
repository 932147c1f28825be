#include "MainWindow.h"
#include "support/CliRun.h"
#include "support/IsolatedHome.h"
#include "support/ModalDialogScript.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"
#include "support/SigningDate.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QtTest>

namespace {

// Holds copies of the dialog's texts, so the checks don't touch its widgets after it has closed.
struct Shown {
    QStringList recipients;
    QString size;
    QString access;
    QString sender;
};

} // namespace

// The details of an opened package: its recipients as far as the contacts
// know them, and whether the user is one of them.
class PackagePropertiesTest : public QObject {
    Q_OBJECT

private slots:
    void propertiesNameKnownRecipientsOfAnOpenedPackage()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        const QString files = home.filesFolder();
        const QString source = files + "/plan.txt";
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("plan\n");
        }
        // Dave is a contact while the package is made, a stranger afterwards.
        const QString daveKey = makeKeyFileWithOpenssl(files, "Dave");
        QVERIFY(!daveKey.isEmpty());
        QVERIFY(runCli({"import", daveKey}));
        QVERIFY(runCli({"encrypt", "-o", files + "/three.pxa", "--self", "-r", "Bob", "-r", "Dave", source}));
        QVERIFY(runCli({"encrypt", "-o", files + "/theirs.pxa", "-r", "Bob", "-r", "Carol", source}));
        QVERIFY(runCli({"remove", "Dave"}));

        ScriptedPrompts prompts;
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        auto* action = window.findChild<QAction*>("act_MW_package_properties");
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("&Properties"));
        QVERIFY(!action->isEnabled());

        ModalDialogScript dialogs("PackagePropertiesDlg");
        Shown shown;
        const auto read = [&shown](QDialog& dialog) {
            shown = Shown();
            auto* list = dialog.findChild<QListWidget*>("RecipientsList");
            for (int row = 0; list && row < list->count(); ++row)
                shown.recipients << list->item(row)->text();
            shown.size = dialog.findChild<QLabel*>("SizeLabel")->text();
            auto* access = dialog.findChild<QLabel*>("AccessLabel");
            QCOMPARE(access->textFormat(), Qt::PlainText);
            shown.access = access->text();
            auto* sender = dialog.findChild<QLabel*>("SignatureLabel");
            QCOMPARE(sender->textFormat(), Qt::PlainText);
            shown.sender = sender->text();
            dialog.reject();
        };
        dialogs.then(read);
        dialogs.then(read);

        emit window.packageDropped(files + "/three.pxa");
        QVERIFY(action->isEnabled());
        action->trigger();
        QCOMPARE(dialogs.shown(), 1);
        shown.recipients.sort();
        QCOMPARE(shown.recipients, QStringList({"Alice (you)", "Bob", "unknown recipient"}));
        QVERIFY(shown.size.startsWith(QString::number(QFileInfo(files + "/three.pxa").size()) + " bytes")
                || shown.size.contains(QLocale().toString(QFileInfo(files + "/three.pxa").size())));
        QVERIFY(shown.access.startsWith(QStringLiteral("You are among the recipients")));
        // Made by Alice, whose key signs by default; only the signature is read, the
        // content is checked when the package is opened.
        QCOMPARE(withoutSigningDate(shown.sender), QStringLiteral("Signed by Alice. Not yet checked against the content."));

        window.findChild<QAction*>("act_MW_close_package")->trigger();
        QVERIFY(!action->isEnabled());

        emit window.packageDropped(files + "/theirs.pxa");
        action->trigger();
        QCOMPARE(dialogs.shown(), 2);
        shown.recipients.sort();
        QCOMPARE(shown.recipients, QStringList({"Bob", "Carol"}));
        QVERIFY(shown.access.startsWith(QStringLiteral("You are not among the recipients")));
        // The signature is sealed for the recipients.
        QCOMPARE(shown.sender, QStringLiteral("Only the recipients can see who signed this package."));
        QCOMPARE(prompts.asked().size(), 0);
    }

    void damagedPackageIsReported()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        const QString fake = home.filesFolder() + "/fake.pxa";
        {
            QFile file(fake);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The length is given because the text contains a zero byte: without it, write would
            // stop after the 3 bytes of "pxa" instead of storing all 21.
            file.write("pxa\0 but nothing else", 21);
        }
        ScriptedPrompts prompts;
        prompts.replyButton(QMessageBox::Ok);
        MainWindow window(nullptr, {"parcelix"});
        emit window.packageDropped(fake);
        window.findChild<QAction*>("act_MW_package_properties")->trigger();
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().value(0).message.icon, QMessageBox::Warning);
        QCOMPARE(prompts.asked().value(0).message.textFormat, Qt::PlainText);
        QVERIFY(prompts.asked().value(0).message.text.contains(QStringLiteral("not a Parcelix package")));
    }
};

QTEST_MAIN(PackagePropertiesTest)
#include "PackagePropertiesTest.moc"
