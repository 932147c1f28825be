#include "MainWindow.h"
#include "contactlist/ContactPanel.h"
#include "contactlist/ContactItemData.h"
#include "contacts/ContactRecord.h"
#include "contactlist/PxaListWidget.h"
#include "support/DetailsDialogScript.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

namespace {

QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

QStringList selectedTexts(const QListWidget* list)
{
    QStringList texts;
    for (const QListWidgetItem* item : list->selectedItems())
        texts.append(item->text());
    return texts;
}

// Runs the command-line tool on the test's data home; its standard output.
QByteArray cli(const QStringList& arguments, int* status = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(PXA_CLI_PATH), arguments);
    process.waitForFinished(60000);
    if (status)
        *status = process.exitCode();
    return process.readAllStandardOutput() + process.readAllStandardError();
}

unsigned modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

} // namespace

// The window and other processes changing the same contact data.
class ContactDataTest : public QObject {
    Q_OBJECT

private slots:
    void windowFollowsContactsTheCommandLineToolAddsAndRemoves()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        ScriptedPrompts prompts;
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        window.contactsList()->item(1)->setSelected(true); // Bob
        window.panel->moveToRecipients();
        window.contactsList()->item(0)->setSelected(true); // Alice
        QCOMPARE(itemTexts(window.recipientsList()), QStringList{"Bob"});

        const QString keyFile = home.filesFolder() + "/carol";
        QDir().mkpath(home.filesFolder());
        int status = -1;
        cli({"export", "Carol", keyFile}, &status);
        QCOMPARE(status, 0);
        cli({"remove", "Carol"}, &status);
        QCOMPARE(status, 0);
        QTRY_COMPARE(itemTexts(window.contactsList()), QStringList{"Alice"});
        QCOMPARE(itemTexts(window.recipientsList()), QStringList{"Bob"});
        QCOMPARE(selectedTexts(window.contactsList()), QStringList{"Alice"});

        cli({"import", keyFile + ".pxak", "--email", "carol@example.org"}, &status);
        QCOMPARE(status, 0);
        QTRY_COMPARE(itemTexts(window.contactsList()), (QStringList{"Alice", "Carol"}));
        const ContactItemData carol = itemData(window.contactsList()->item(1));
        QVERIFY(carol.record);
        QCOMPARE(carol.record->email(), u"carol@example.org");
        QVERIFY(!carol.isOwner);
        QVERIFY(itemData(window.contactsList()->item(0)).isOwner);
        QCOMPARE(prompts.asked().size(), 0);

        // The window's next change keeps what the other process did.
        DetailsDialogScript details;
        details.accept(QString(), QStringLiteral("alice@home.example"));
        window.on_EditYourProfile();
        QCOMPARE(details.shown(), 1);
        const QByteArray listed = cli({"contacts"}, &status);
        QCOMPARE(status, 0);
        QVERIFY2(listed.contains("Alice\t*\talice@home.example"), listed.constData());
        QVERIFY2(listed.contains("Bob\t-"), listed.constData());
        QVERIFY2(listed.contains("Carol\t-\tcarol@example.org"), listed.constData());
        QVERIFY2(!listed.contains("warning"), listed.constData());
    }

    void firstRunInTheWindowLeavesTheDataPrivate()
    {
        PreparedHome home;
        // A data folder an older version left open to other users.
        QVERIFY(QDir().mkpath(home.dataFolder()));
        QVERIFY(QFile::setPermissions(home.dataFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                          | QFileDevice::ReadOther | QFileDevice::ExeOther));
        ScriptedPrompts prompts;
        DetailsDialogScript details;
        details.accept(QStringLiteral("Dora"));
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        QCOMPARE(modeOf(home.dataFolder()), 0700u);
        QCOMPARE(modeOf(home.settingsFile()), 0600u);
        QCOMPARE(modeOf(home.contactsFile()), 0600u);
        for (const QString& folder : {QStringLiteral("Parcelix Certificate Store"), QStringLiteral("Parcelix Keys")}) {
            const QString path = home.dataHome() + "/" + folder;
            QCOMPARE(modeOf(path), 0700u);
            for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden))
                QVERIFY2(modeOf(file.filePath()) == 0600u, qPrintable(file.filePath()));
        }
    }
};

QTEST_MAIN(ContactDataTest)
#include "ContactDataTest.moc"
