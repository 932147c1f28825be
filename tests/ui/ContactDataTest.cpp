#include "EncryptButton.h"
#include "MainWindow.h"
#include "PackageThread.h"
#include "PackageWorkflow.h"
#include "contactlist/ContactPanel.h"
#include "contactlist/ContactItemData.h"
#include "contacts/ContactRecord.h"
#include "contactlist/PxaListWidget.h"
#include "contactlist/ContactActionMan.h"
#include "contactlist/ContactCommands.h"
#include "support/DetailsDialogScript.h"
#include "support/IsolatedHome.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include <QProcess>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps the row order, so comparing the result checks the sorting of the list as well as its
// content.
QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

// The tests compare this with a single selected entry, so the order of selectedItems() does not
// matter.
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
    // The child process inherits the environment of the test, which is how it comes to use the
    // same data home.
    process.start(QStringLiteral(PXA_CLI_PATH), arguments);
    process.waitForFinished(60000);
    if (status)
        *status = process.exitCode();
    // Standard error is appended to the output, so the caller can look for warnings in the same
    // text.
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// The mask keeps the permission bits and drops the file type. If stat() fails, the zeroed
// structure gives 0, which matches neither 0600 nor 0700, so a missing path fails the comparison.
unsigned modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}

// The data home made read-only for the life of the object. Run as root, whom
// permissions do not stop, the test's home is given to "nobody" and the
// process takes nobody's effective ids until the end, so that the
// permissions hold as they do for an ordinary user.
class ReadOnlyDataHome {
public:
    explicit ReadOnlyDataHome(const PreparedHome& home)
        : m_home(home.path())
        , m_data(home.dataHome())
    {
        m_asNobody = ::geteuid() == 0;
        if (m_asNobody && !shell("chown -R nobody:nogroup '" + m_home + "'"))
            return;
        if (!shell("chmod -R a-w '" + m_data + "'"))
            return;
        m_valid = !m_asNobody || (::setegid(65534) == 0 && ::seteuid(65534) == 0);
    }
    ~ReadOnlyDataHome()
    {
        if (m_asNobody) {
            [[maybe_unused]] const int user = ::seteuid(0);
            [[maybe_unused]] const int group = ::setegid(0);
        }
        (void)shell("chmod -R u+w '" + m_data + "'");
    }
    ReadOnlyDataHome(const ReadOnlyDataHome&) = delete;
    ReadOnlyDataHome& operator=(const ReadOnlyDataHome&) = delete;

    [[nodiscard]] bool isValid() const { return m_valid; }

private:
    static bool shell(const QString& command) { return std::system(QFile::encodeName(command).constData()) == 0; }

    QString m_home;
    QString m_data;
    bool m_asNobody = false;
    bool m_valid = false;
};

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
        // This is mode 0755. Starting from open permissions shows that the first run tightens an
        // existing folder and does not merely create new ones privately.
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
        // Folders must be 0700 and the files directly in them 0600, hidden ones included.
        for (const QString& folder : {QStringLiteral("Parcelix Certificate Store"), QStringLiteral("Parcelix Keys")}) {
            const QString path = home.dataHome() + "/" + folder;
            QCOMPARE(modeOf(path), 0700u);
            for (const QFileInfo& file : QDir(path).entryInfoList(QDir::Files | QDir::Hidden))
                QVERIFY2(modeOf(file.filePath()) == 0600u, qPrintable(file.filePath()));
        }
    }

    // An existing data tree that an older version or the user left open to
    // others is made private at the window's start, keys and certificates
    // among it.
    void startMakesTheWholeDataTreePrivate()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        QStringList folders;
        QStringList files;
        for (const char* name : {"Parcelix", "Parcelix Keys", "Parcelix Certificate Store", "Parcelix Own Certificates"}) {
            const QString folder = home.dataHome() + "/" + name;
            if (!QFileInfo::exists(folder))
                QVERIFY(QDir().mkpath(folder));
            folders << folder;
            for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
                files << file.filePath();
        }
        QVERIFY(files.size() >= 6);
        for (const QString& folder : folders)
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
        for (const QString& file : files)
            QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        ScriptedPrompts prompts;
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        for (const QString& folder : folders)
            QVERIFY2(modeOf(folder) == 0700u, qPrintable(folder));
        for (const QString& file : files)
            QVERIFY2(modeOf(file) == 0600u, qPrintable(file));
    }

    // A data home that cannot be written: the start repairs the contact
    // list for this run only and says, in one message, that it could not be
    // saved; the window shows the repaired list and a package opens with
    // the user's key, which is fine.
    void aReadOnlyDataHomeIsRepairedForThisRunOnly()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        const QString package = home.packageForAlice();
        QVERIFY(!package.isEmpty());
        QByteArray list;
        {
            QFile file(home.contactsFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            list = file.readAll();
        }
        // Bob's entry lost, as a crash between two saves leaves it.
        const qsizetype bob = list.indexOf("<Recipient Name=\"Bob\"");
        QVERIFY(bob > 0);
        list.remove(bob, list.indexOf("</Recipient>", bob) + 12 - bob);
        {
            QFile file(home.contactsFile());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(list);
        }
        const QString target = home.filesFolder() + "/out";
        QVERIFY(QDir().mkpath(target));

        ScriptedPrompts prompts;
        prompts.replyButton(QMessageBox::Ok); // the repair's message
        prompts.replyPath(target);
        prompts.replyButton(QMessageBox::Ok); // the opening's result
        const ReadOnlyDataHome readOnly(home);
        QVERIFY(readOnly.isValid());
        MainWindow window(nullptr, {"parcelix", package});
        QVERIFY(!window.startAbandoned());
        QCOMPARE(prompts.asked().size(), 1);
        const QString told = prompts.asked().first().text;
        QCOMPARE(prompts.asked().first().message.icon, QMessageBox::Warning);
        QVERIFY2(told.contains("its data folder " + QDir::toNativeSeparators(home.dataFolder())
                               + " cannot be written (permission denied)"),
                 qPrintable(told));
        QVERIFY2(told.endsWith("shown repaired for this run only, and the repair was not saved."), qPrintable(told));
        QCOMPARE(itemTexts(window.contactsList()), PreparedHome::preparedNames());
        QVERIFY(itemData(window.contactsList()->item(0)).isOwner);

        window.on_BtnEncDec_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(window.encryptButton->mode() != EncryptButtonMode::Cancel, 20000);
        QTRY_VERIFY(!window.workflow->thread()->isRunning());
        QFile opened(target + "/secret.txt");
        QVERIFY2(opened.open(QIODevice::ReadOnly), qPrintable(prompts.asked().last().text));
        QCOMPARE(opened.readAll(), QByteArray("for Alice only"));
        QFile file(home.contactsFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), list);
    }

    // A data home that cannot be written: adding or removing a contact in
    // the window says why it failed, and the lists stay as the data is.
    void aReadOnlyDataHomeRefusesChangesWithTheReason()
    {
        PreparedHome home(PreparedHome::WithIdentity);
        const QString erin = makeKeyFileWithOpenssl(home.filesFolder(), "Erin");
        QVERIFY(!erin.isEmpty());
        ScriptedPrompts prompts;
        DetailsDialogScript details;
        details.accept();
        const ReadOnlyDataHome readOnly(home);
        QVERIFY(readOnly.isValid());
        MainWindow window(nullptr, {"parcelix"});
        QVERIFY(!window.startAbandoned());
        QCOMPARE(prompts.asked().size(), 0);

        prompts.replyButton(QMessageBox::Ok);
        QVERIFY(!importKeyFile(erin, window.contactsList(), window.contactList.get()));
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().last().message.icon, QMessageBox::Warning);
        QCOMPARE(prompts.asked().last().text, QStringLiteral("The contact \"Erin\" could not be added (permission denied)."));

        window.contactsList()->clearSelection();
        window.contactsList()->item(1)->setSelected(true); // Bob
        prompts.replyButton(QMessageBox::Yes);
        prompts.replyButton(QMessageBox::Ok);
        window.panel->contactActions()->remove_contact();
        QCOMPARE(prompts.asked().size(), 3);
        QCOMPARE(prompts.asked().last().text, QStringLiteral("These contacts could not be removed:\n\"Bob\" (permission denied)"));
        QCOMPARE(itemTexts(window.contactsList()), PreparedHome::preparedNames());
    }
};

QTEST_MAIN(ContactDataTest)
#include "ContactDataTest.moc"
