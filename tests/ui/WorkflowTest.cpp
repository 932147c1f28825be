#include "EncryptButton.h"
#include "MainWindow.h"
#include "contactlist/ContactPanel.h"
#include "WindowTray.h"
#include "PackageWorkflow.h"
#include "PackageThread.h"
#include "contactlist/ContactDetailsDlg.h"
#include "contacts/ContactRecord.h"
#include "contactlist/PxaListWidget.h"
#include "contacts/XmlConfig.h"
#include "files/AddFilesDialog.h"
#include "files/FileListDlg.h"
#include "package/FileSet.h"
#include "package/PackageEngine.h"
#include "support/CliRun.h"
#include "support/DetailsDialogScript.h"
#include "support/IsolatedHome.h"
#include "support/ModalDialogScript.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"
#include "support/SigningDate.h"
#include "../engine/support/MemoryKeyring.h"
#include "identity/KeyContainer.h"
#include "SenderLine.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFile>
#include <QCryptographicHash>
#include <QFileSystemModel>
#include <QtEndian>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QToolButton>
#include <QtTest>

// The whole road from the window's button to the completion notice, with the
// real engine and worker; the questions are answered by scripted prompts.
class WorkflowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PreparedHome> home;
    std::unique_ptr<ScriptedPrompts> prompts;
    // Declared last so that it is destroyed first, before the prompts and the home, which is also
    // the order cleanup() follows.
    std::unique_ptr<MainWindow> window;

    // Creates or overwrites a file below the files folder and returns its full path. Missing
    // parent folders are made first, because opening a file for writing does not create them. A
    // failure ends the whole run through qFatal(). The content is flushed when the local QFile is
    // destroyed on return.
    QString write(const QString& relative, const QByteArray& content)
    {
        const QString path = home->filesFolder() + "/" + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(content);
        return path;
    }

    // The owner and contacts have to be in place before this call. The new window is constructed
    // before the assignment destroys an old one, so callers reset the window first to keep two
    // from being alive on the same home.
    void openWindow()
    {
        window = std::make_unique<MainWindow>(nullptr, QStringList{"parcelix"});
        QVERIFY(!window->startAbandoned());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void collect(const QStringList& paths)
    {
        window->workflow->addPaths(paths);
    }

    void moveToRecipients(const QStringList& names)
    {
        window->contactsList()->clearSelection();
        for (const QString& name : names) {
            QListWidgetItem* item = window->contactsList()->findItems(name, Qt::MatchExactly).value(0);
            QVERIFY2(item, qPrintable(name));
            item->setSelected(true);
        }
        window->panel->moveToRecipients();
    }

    // Presses Encrypt or Decrypt and waits until the worker has ended and the
    // window shows `after` (a failed opening keeps its package open).
    void runOperation(bool expectStart = true, MainWindow::Side after = MainWindow::Side::Encrypt)
    {
        window->on_BtnEncDec_clicked();
        QCOMPARE(window->encryptButton->mode() == EncryptButtonMode::Cancel, expectStart);
        if (!expectStart)
            return;
        QCOMPARE(window->ui->BtnEncDec->text(), QStringLiteral("Cancel"));
        QVERIFY(!window->ui->menuBar->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->encryptButton->mode() != EncryptButtonMode::Cancel, 120000);
        QCOMPARE(window->side, after);
    }

    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto& asked : prompts->asked()) {
            if (asked.kind == "message")
                texts.append(withoutSigningDate(asked.text));
        }
        return texts;
    }

    QStringList recipientNames() const
    {
        QStringList names;
        for (const PxaUtils::ContactRecord* r : window->workflow->engine().recipients())
            names.append(QString::fromStdU16String(r->name()));
        return names;
    }

    // Gives, for example, "The process of Encryption has been completed Successfully." The tests
    // compare whole texts, so the wording has to match the window's exactly.
    static QString done(const char* what, bool ok)
    {
        return QStringLiteral("The process of %1 has been completed %2")
            .arg(what, ok ? "Successfully." : "Unsuccessfully.");
    }
    // The notice after a successful opening: what the signature said.
    static QString opened(const QString& signature)
    {
        return done("Decryption", true) + QStringLiteral("\n\n") + signature;
    }

    // The next windows start as `owner`, signing new packages or not.
    void setOwner(const QString& owner, bool sign = true)
    {
        // The settings object ends with this method, before the caller opens the window that is to
        // read the same file. Callers close the previous window beforehand.
        PxaUtils::XmlConfig settings;
        QVERIFY(settings.load(home->settingsFile().toStdU16String()).ok());
        QVERIFY(settings.setString(u"OwnerName", owner.toStdU16String()));
        QVERIFY(settings.setBool(u"SignPackages", sign));
    }

    // `sender` makes a package for Bob with the window: the option decides
    // whether it is signed.
    void makePackageForBob(const QString& sender, bool sign, const QString& package)
    {
        // The sender's window stays open when this method ends, so a caller who wants to go on as
        // Bob has to reset it, change the owner and open another.
        window.reset();
        setOwner(sender, sign);
        openWindow();
        collect({write("for-bob/note.txt", "note")});
        moveToRecipients({"Bob"});
        prompts->clear();
        prompts->replyPath(package);
        prompts->replyButton(QMessageBox::Ok);
        runOperation();
        QCOMPARE(messageTexts(), QStringList{done("Encryption", true)});
        // Callers count questions from zero: openingTellsWhoSentIt() expects its folder question
        // at index 0 and the notice at index 1.
        prompts->clear();
    }

    // The window opens again as Bob, after his contact Carol was "kept",
    // "removed", or "replaced" by another certificate named Carol.
    void openAsBobWhoseCarolIs(const QString& bobsCarol)
    {
        window.reset();
        setOwner("Bob");
        if (bobsCarol != "kept")
            QVERIFY(runCli({"remove", "Carol"}));
        if (bobsCarol == "replaced")
            QVERIFY(runCli({"import", makeKeyFileWithOpenssl(home->filesFolder(), "Carol")}));
        openWindow();
    }

    // Flips a byte inside the signature entry (outer flags 4) of a package
    // and brings the outer digest up to date, so only the signature is wrong.
    // Flips one byte of the first outer entry with these flags, `at` bytes
    // into its data (from its end when negative), and makes the package's
    // digest right again, as anyone can.
    static bool damageEntry(const QString& package, quint32 wanted, qsizetype at)
    {
        QFile file(package);
        if (!file.open(QIODevice::ReadWrite))
            return false;
        QByteArray bytes = file.readAll();
        const auto u32 = [&bytes](qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
        const quint32 count = u32(28);
        qsizetype header = 32;
        for (quint32 entry = 0; entry < count && header + 20 <= bytes.size(); ++entry) {
            const quint32 flags = u32(header + 4);
            const qsizetype data = header + 20 + u32(header + 8);
            const auto size = static_cast<qsizetype>(qFromLittleEndian<quint64>(bytes.constData() + header + 12));
            if (flags == wanted && size > 40 && data + size <= bytes.size()) {
                const qsizetype byte = at < 0 ? data + size + at : data + at;
                bytes[byte] = char(bytes[byte] ^ 0x01);
                const QByteArray digest = QCryptographicHash::hash(bytes.mid(20), QCryptographicHash::Md5);
                bytes.replace(4, 16, digest);
                return file.seek(0) && file.write(bytes) == bytes.size();
            }
            header = data + size;
        }
        return false;
    }

    // The text the Properties dialog shows for the package's signer.
    QString propertiesSender(const QString& package)
    {
        emit window->packageDropped(package);
        ModalDialogScript dialogs("PackagePropertiesDlg");
        QString sender;
        dialogs.then([&sender](QDialog& dialog) {
            sender = withoutSigningDate(dialog.findChild<QLabel*>("SignatureLabel")->text());
            dialog.reject();
        });
        window->findChild<QAction*>("act_MW_package_properties")->trigger();
        window->findChild<QAction*>("act_MW_close_package")->trigger();
        return sender;
    }

private slots:
    // The order matters: the window works on the home's settings, and the prompts must be in place
    // before it is built so that a question during startup reaches the script and not a real box.
    void init()
    {
        home = std::make_unique<PreparedHome>(PreparedHome::WithIdentity);
        QVERIFY(home->isValid());
        prompts = std::make_unique<ScriptedPrompts>();
        openWindow();
    }

    // The window goes first, while the prompts can still record what it asks on closing. The count
    // and texts are copied before the prompts are destroyed. The check stands last because a
    // failing QVERIFY2 returns at once and would skip the remaining teardown.
    void cleanup()
    {
        window.reset();
        const int unanswered = prompts->unanswered();
        const QStringList texts = messageTexts();
        prompts.reset();
        home.reset();
        QVERIFY2(unanswered == 0, qPrintable(texts.join(" | ")));
    }

    void encryptForTwoAndDecryptAsOneOfThem()
    {
        const QByteArray big(300000, 'q');
        const QString a = write("src/a.txt", "alpha");
        const QString b = write("src/b.bin", big);
        const QString c = write("src/sub/c.txt", "gamma");
        collect({home->filesFolder() + "/src"});
        QCOMPARE(window->workflow->files().count(), std::size_t(3));
        QCOMPARE(window->ui->dropBoxLabel->text(), window->viewFilesHint);
        moveToRecipients({"Bob", "Carol"});
        QTRY_VERIFY(window->ui->BtnEncDec->isEnabled());

        prompts->replyPath(home->filesFolder() + "/out/parcel");
        prompts->replyButton(QMessageBox::Ok);
        QDir().mkpath(home->filesFolder() + "/out");
        runOperation();
        const QString package = home->filesFolder() + "/out/parcel.pxa";
        QVERIFY2(QFileInfo(package).isFile(), qPrintable(messageTexts().join(" | ")));
        QCOMPARE(messageTexts(), QStringList{done("Encryption", true)});
        QCOMPARE(prompts->asked().last().message.customButtons.value(0).text, QStringLiteral("Details"));
        QCOMPARE(prompts->asked().last().message.icon, QMessageBox::Information);
        // The window is back at its start: recipients returned, files gone.
        QCOMPARE(window->recipientsList()->count(), 0);
        QCOMPARE(window->workflow->files().count(), std::size_t(0));
        QCOMPARE(window->ui->lineEdit->text(), QStringLiteral("Ready"));

        // Bob opens it.
        window.reset();
        {
            PxaUtils::XmlConfig settings;
            QVERIFY(settings.load(home->settingsFile().toStdU16String()).ok());
            QVERIFY(settings.setString(u"OwnerName", u"Bob"));
        }
        openWindow();
        emit window->packageDropped(package);
        QCOMPARE(window->side, MainWindow::Side::Decrypt);
        const QString target = home->filesFolder() + "/extracted";
        QDir().mkpath(target);
        prompts->clear();
        prompts->replyPath(target + "/missing-folder"); // not a folder: asked again
        prompts->replyPath(target);
        prompts->replyButton(QMessageBox::Ok);
        QStringList lines;
        connect(window->workflow, &PackageWorkflow::progress, this,
                [&lines](int, const QString& line) { lines << line; });
        runOperation();
        QCOMPARE(messageTexts(), QStringList{opened("Signed by Alice.")});
        // While opening, the line (and the tray's tooltip) tells the bytes and
        // the percentage, never a name from the package.
        static const QRegularExpression howFar(QStringLiteral("^[A-Za-z ]+\\.\\.\\. \\S+ \\S+ of \\S+ \\S+ \\(\\d+%\\)$"));
        QVERIFY2(!lines.isEmpty() && lines.filter(howFar).size() == lines.size(), qPrintable(lines.join(" | ")));
        QVERIFY(lines.filter(QRegularExpression("a\\.txt|b\\.bin|c\\.txt|src")).isEmpty());
        QCOMPARE(window->workflow->lastExtractFolder(), target);
        // Stored below the name of the chosen folder.
        for (const auto& [source, content] :
             {std::pair{a, QByteArray("alpha")}, std::pair{b, big}, std::pair{c, QByteArray("gamma")}}) {
            QFile out(target + "/src/" + source.mid(home->filesFolder().size() + 5));
            QVERIFY2(out.open(QIODevice::ReadOnly), qPrintable(out.fileName()));
            QCOMPARE(out.readAll(), content);
        }
    }

    // Bob opens a package from `sender` after his contacts changed as
    // `bobsCarol` says: the notice, the offer for a sender he does not know,
    // and the Properties of the package afterwards.
    void openingTellsWhoSentIt_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<QString>("bobsCarol"); // "kept", "removed" or "replaced" by another certificate named Carol
        QTest::addColumn<QString>("told");      // %1: the sender's fingerprint
        QTest::addColumn<int>("icon");
        QTest::newRow("signing turned off") << "Carol" << false << "removed"
                                            << "This package is not signed: its sender cannot be confirmed."
                                            << int(QMessageBox::Information);
        QTest::newRow("a contact") << "Alice" << true << "kept" << "Signed by Alice." << int(QMessageBox::Information);
        QTest::newRow("not a contact") << "Carol" << true << "removed"
                                       << "Signed by Carol, who is not among your contacts (fingerprint %1)."
                                       << int(QMessageBox::Information);
        QTest::newRow("a contact's name with another key")
            << "Carol" << true << "replaced"
            << "Warning: signed in the name of your contact Carol, but the sender's key is not the one stored for "
               "that contact (fingerprint %1). Someone else may have made this package."
            << int(QMessageBox::Warning);
    }
    void openingTellsWhoSentIt()
    {
        QFETCH(QString, sender);
        QFETCH(bool, sign);
        QFETCH(QString, bobsCarol);
        QFETCH(QString, told);
        QFETCH(int, icon);
        const QString package = home->filesFolder() + "/from-" + sender + ".pxa";
        makePackageForBob(sender, sign, package);
        const QString fingerprint = contactFingerprint(sender, home->filesFolder());
        QVERIFY(!fingerprint.isEmpty());
        const QString sentence = told.arg(fingerprint);

        openAsBobWhoseCarolIs(bobsCarol);
        emit window->packageDropped(package);
        // Before anything is decrypted, the line under the drop area tells
        // what the signature entry says.
        QCOMPARE(withoutSigningDate(window->senderLine->text()),
                 sign ? sentence + " Not yet checked against the content." : sentence);
        QCOMPARE(window->senderLine->findChild<QPushButton*>("AddSenderButton")->isVisibleTo(window->senderLine),
                 sign && bobsCarol == "removed");
        const QString target = home->filesFolder() + "/opened";
        QDir().mkpath(target);
        prompts->replyPath(target);
        // A sender Bob does not know is offered as a contact, with the
        // fingerprint to compare.
        const bool offered = sign && bobsCarol == "removed";
        // A sender the contacts do not vouch for is asked about first: Yes.
        const bool questioned = sign && bobsCarol != "kept";
        if (questioned)
            prompts->replyButton(QMessageBox::Yes);
        DetailsDialogScript details;
        QString fingerprintShown;
        if (offered) {
            prompts->replyCustom(1);
            details.then([&fingerprintShown](ContactDetailsDlg& dialog) {
                fingerprintShown = dialog.findChild<QLabel*>("FingerprintLabel")->text();
                dialog.done(1);
            });
            prompts->replyButton(QMessageBox::Ok);
        } else {
            prompts->replyButton(QMessageBox::Ok);
        }
        runOperation();

        const int first = questioned ? 1 : 0;
        if (questioned) {
            const QString question = messageTexts().value(0);
            QVERIFY2(question.contains("(fingerprint " + fingerprint + "). Extract its files?"), qPrintable(question));
            QCOMPARE(question.startsWith("This package is signed in the name of your contact Carol"),
                     bobsCarol == "replaced");
            QCOMPARE(prompts->asked().value(1).message.defaultButton, QMessageBox::No);
        }
        QCOMPARE(messageTexts().value(first), opened(sentence));
        const UserPrompts::Message notice = prompts->asked().value(first + 1).message;
        QCOMPARE(notice.textFormat, Qt::PlainText);
        QCOMPARE(int(notice.icon), icon);
        QCOMPARE(notice.customButtons.size(), offered ? 2 : 1);
        QCOMPARE(details.shown(), offered ? 1 : 0);
        if (offered) {
            QCOMPARE(details.titles(), QList<QString>{"Add Contact Details"});
            QCOMPARE(QString(fingerprintShown).remove(' ').remove('\n'), fingerprint);
            QCOMPARE(messageTexts().value(first + 1), QStringLiteral("Contact added successfully."));
            QVERIFY(!window->contactsList()->findItems(sender, Qt::MatchExactly).isEmpty());
        }
        // Properties of the opened package: what the check found (a sender
        // added meanwhile is now a contact).
        QCOMPARE(propertiesSender(package), offered ? QStringLiteral("Signed by %1.").arg(sender) : sentence);
    }

    // "Do not notify when operation is completed." silences the plain
    // notices only: what an opening tells about its sender is always shown,
    // and brings a window hidden in the tray back first.
    void theOptionHidesOnlyPlainNotices_data()
    {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("sign");
        QTest::addColumn<QString>("bobsCarol");
        QTest::addColumn<bool>("inTray");
        QTest::addColumn<bool>("told");
        QTest::newRow("a contact") << "Alice" << true << "kept" << false << false;
        QTest::newRow("a contact, in the tray") << "Alice" << true << "kept" << true << false;
        QTest::newRow("a stranger") << "Carol" << true << "removed" << false << true;
        QTest::newRow("another key, in the tray") << "Carol" << true << "replaced" << true << true;
        QTest::newRow("unsigned") << "Carol" << false << "kept" << false << true;
    }
    void theOptionHidesOnlyPlainNotices()
    {
        QFETCH(QString, sender);
        QFETCH(bool, sign);
        QFETCH(QString, bobsCarol);
        QFETCH(bool, inTray);
        QFETCH(bool, told);
        const QString package = home->filesFolder() + "/quiet-" + sender + ".pxa";
        makePackageForBob(sender, sign, package);
        openAsBobWhoseCarolIs(bobsCarol);
        window->options.doNotNotifyCompletion = true;
        emit window->packageDropped(package);
        const QString target = home->filesFolder() + "/quiet";
        QDir().mkpath(target);
        prompts->replyPath(target);
        const bool questioned = sign && bobsCarol != "kept";
        if (questioned)
            prompts->replyButton(QMessageBox::Yes);
        if (told)
            prompts->replyButton(QMessageBox::Ok);
        if (inTray) {
            window->tray->create();
            window->tray->hideWindow(0, 0);
            QTRY_VERIFY(window->isHidden());
        }
        runOperation();
        QVERIFY(!QDir(target).isEmpty());
        QCOMPARE(messageTexts().size(), (told ? 1 : 0) + (questioned ? 1 : 0));
        if (told)
            QVERIFY(prompts->asked().last().parentVisible);
        // A plain notice behind the tray stays a balloon.
        QCOMPARE(window->isHidden(), inTray && !told);
    }

    // With the keyring locked, choosing a package asks for nothing: the line
    // leaves the signer to the decryption. The decryption unlocks it, and
    // the question about a stranger comes before anything is made in the
    // destination: No (the default, pressed on the real box) leaves it as it was.
    void aStrangerIsAskedAboutBeforeAnythingIsMade()
    {
        const QString package = home->filesFolder() + "/from-carol.pxa";
        makePackageForBob("Carol", true, package);
        window.reset();
        setOwner("Bob");
        QVERIFY(runCli({"remove", "Carol"}));
        CertTest::InstalledKeyring keyring;
        QVERIFY(PxaUtils::KeyContainer::changeProtection(u"Bob", PxaUtils::KeyContainer::Protection::Keyring).ok());
        keyring.keyring->locked = true;
        openWindow();
        emit window->packageDropped(package);
        QCOMPARE(window->senderLine->text(), QStringLiteral("The signer is shown when you decrypt the package."));
        QCOMPARE(keyring.keyring->unlockPrompts, 0);

        const QString target = home->filesFolder() + "/careful";
        QDir().mkpath(target);
        write("careful/mine.txt", "mine");
        prompts->replyPath(target);
        window->on_BtnEncDec_clicked();
        QCOMPARE(window->encryptButton->mode(), EncryptButtonMode::Cancel);
        UserPrompts::install(nullptr);
        QString asked;
        QTimer poll;
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !asked.isEmpty())
                return;
            asked = box->text();
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            box->button(QMessageBox::No)->click();
        });
        poll.start(20);
        QTRY_VERIFY_WITH_TIMEOUT(window->encryptButton->mode() != EncryptButtonMode::Cancel, 60000);
        UserPrompts::install(prompts.get());
        QVERIFY2(asked.startsWith("This package is signed by someone who is not among your contacts"), qPrintable(asked));
        QCOMPARE(keyring.keyring->unlockPrompts, 1);
        QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"mine.txt"});
        QCOMPARE(window->ui->lineEdit->text(), QStringLiteral("Cancelled."));
    }

    // A file and a folder chosen in a home folder are stored under their own
    // names, nothing of the folders above them; two files that would get the
    // same name are refused, naming both.
    void storedNamesFollowWhatWasChosen()
    {
        const QString documents = home->filesFolder() + "/home/ann/Documents";
        const QString single = write("home/ann/Documents/a.txt", "a");
        write("home/ann/Documents/project/sub/b.txt", "b");
        collect({single, documents + "/project"});
        moveToRecipients({"Alice"});
        const QString package = home->filesFolder() + "/named.pxa";
        prompts->replyPath(package);
        prompts->replyButton(QMessageBox::Ok);
        runOperation();
        // "list" prints each file's size, two blanks and its stored name.
        QStringList listed;
        for (const QString& line : cliOutput({"list", package}).split('\n', Qt::SkipEmptyParts))
            listed.append(line.mid(line.indexOf("  ", line.indexOf(QRegularExpression("\\d"))) + 2));
        QVERIFY2(listed.contains("a.txt") && listed.contains("project/sub/b.txt"), qPrintable(listed.join(" | ")));
        QVERIFY2(!listed.join(' ').contains("Documents"), qPrintable(listed.join(" | ")));

        prompts->clear();
        const QString other = write("elsewhere/a.txt", "another a");
        collect({single, other});
        moveToRecipients({"Alice"});
        prompts->replyButton(QMessageBox::Ok);
        window->on_BtnEncDec_clicked();
        QCOMPARE(window->encryptButton->mode(), EncryptButtonMode::Encrypt);
        QCOMPARE(messageTexts(), QStringList{"Two files would be stored in the package as a.txt:\n" + other + "\n" + single
                                             + "\nRemove one of them, or add them from different folders."});
        // Nothing else was asked: no save dialog.
        QCOMPARE(prompts->asked().size(), 1);
    }

    // Without the own key at hand the package is still made, unsigned, and
    // the notice says so once.
    void keyNotAtHandMakesAnUnsignedPackage()
    {
        // The folder is moved away after init() has opened the window, so the key goes missing
        // between the start and the moment of signing.
        const QString keys = home->dataHome() + "/Parcelix Keys";
        QVERIFY(QDir().rename(keys, keys + " (away)"));
        collect({write("one.txt", "1")});
        moveToRecipients({"Bob"});
        const QString package = home->filesFolder() + "/unsigned.pxa";
        prompts->replyPath(package);
        prompts->replyButton(QMessageBox::Ok);
        runOperation();
        QCOMPARE(messageTexts(), QStringList{done("Encryption", true)
                                             + "\n\nThe package is not signed: your key was not at hand to sign it."});
        QCOMPARE(prompts->asked().last().message.icon, QMessageBox::Information);
        QVERIFY(QFileInfo(package).isFile());
    }

    void emptyRecipientsAreRefused()
    {
        collect({write("one.txt", "1")});
        prompts->replyButton(QMessageBox::Ok);
        window->on_BtnEncDec_clicked();
        QCOMPARE(window->encryptButton->mode(), EncryptButtonMode::Encrypt);
        QCOMPARE(prompts->asked().size(), 1);
        QCOMPARE(prompts->asked().at(0).message.icon, QMessageBox::Warning);
        QCOMPARE(prompts->asked().at(0).text,
                 QStringLiteral("The list of Recipients is empty. Choose who you want to encrypt files for by adding "
                                "their contacts to Recipients list"));
    }

    void encryptAndEmailAfterCancelledSaveStartsNothing()
    {
        collect({write("one.txt", "1")});
        moveToRecipients({"Bob"});
        window->on_EncryptAndSend(); // the save dialog gets no answer: cancelled
        prompts->clear();
        QCOMPARE(window->encryptButton->mode(), EncryptButtonMode::Encrypt);
        QVERIFY(!window->workflow->emailAfterCreate());
        QCOMPARE(window->workflow->files().count(), std::size_t(1));
        QCOMPARE(window->recipientsList()->count(), 1);
    }

    void saveNameGetsThePackageSuffix_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no suffix") << "/x/report" << "/x/report.pxa";
        QTest::newRow("other suffix") << "/x/report.final" << "/x/report.final.pxa";
        QTest::newRow("upper case kept") << "/x/report.PXA" << "/x/report.PXA";
        QTest::newRow("cancelled") << "" << "";
    }
    void saveNameGetsThePackageSuffix()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        if (!answer.isEmpty())
            prompts->replyPath(answer);
        QCOMPARE(window->workflow->askPackageSavePath(), expected);
        QCOMPARE(window->workflow->lastSaveFolder(), expected);
        prompts->clear();
    }

    // The save dialog asks only about the name as typed: when the package
    // suffix is appended and that file exists, the window asks itself; No
    // brings the dialog back.
    void existingPackageIsReplacedOnlyWhenConfirmed_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("reply");
        QTest::addColumn<QString>("expected");
        QTest::newRow("replace") << "report" << int(QMessageBox::Yes) << "report.pxa";
        QTest::newRow("keep: the dialog comes back") << "report" << int(QMessageBox::No) << "other.pxa";
        QTest::newRow("typed with the suffix: the dialog asked") << "report.pxa" << int(QMessageBox::NoButton)
                                                                 << "report.pxa";
        QTest::newRow("new name") << "fresh" << int(QMessageBox::NoButton) << "fresh.pxa";
    }
    void existingPackageIsReplacedOnlyWhenConfirmed()
    {
        QFETCH(QString, typed);
        QFETCH(int, reply);
        QFETCH(QString, expected);
        const QString folder = home->filesFolder();
        write("report.pxa", "keep me");
        prompts->replyPath(folder + "/" + typed);
        if (reply != QMessageBox::NoButton)
            prompts->replyButton(QMessageBox::StandardButton(reply));
        if (reply == QMessageBox::No)
            prompts->replyPath(folder + "/other");
        QCOMPARE(window->workflow->askPackageSavePath(), folder + "/" + expected);
        const QStringList questions = messageTexts();
        if (reply == QMessageBox::NoButton) {
            QCOMPARE(questions, QStringList{});
        } else {
            QCOMPARE(questions, QStringList{folder + "/report.pxa already exists.\nDo you want to replace it?"});
            QCOMPARE(prompts->asked().at(1).message.defaultButton, QMessageBox::No);
        }
        prompts->clear();
    }

    // Enter on the error question goes on with the next file; it does not
    // ignore every later error of the kind.
    void enterOnTheErrorQuestionContinues()
    {
        UserPrompts::install(nullptr); // the real message box
        QTimer::singleShot(0, this, [] {
            QWidget* box = nullptr;
            QTRY_VERIFY((box = QApplication::activeModalWidget()) != nullptr);
            QTest::keyClick(box, Qt::Key_Return);
        });
        PxaUtils::UserParameter parameter;
        parameter.error = PxaUtils::ErrorInfo(5, 2);
        bool status = false;
        window->workflow->askOnEngineError(&parameter, status);
        UserPrompts::install(prompts.get());
        QVERIFY(status);
        QVERIFY(!window->workflow->ignoresErrorCode(5));
        QVERIFY(!window->workflow->stopRequested());
    }

    void addMyselfAddsTheOwnRecordOnce_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("appended at the end") << QStringList{"Bob"} << QStringList{"Bob", "Alice"};
        // The owner, Alice, is already chosen: she is not added twice and the order stays as it
        // was.
        QTest::newRow("already chosen") << QStringList{"Alice", "Bob"} << QStringList{"Alice", "Bob"};
        // With nobody chosen the operation still starts, because the own record fills the list;
        // compare emptyRecipientsAreRefused(), where the option is not set.
        QTest::newRow("alone") << QStringList{} << QStringList{"Alice"};
    }
    void addMyselfAddsTheOwnRecordOnce()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QStringList, expected);
        window->options.addMyselfToRecipients = true;
        collect({write("one.txt", "1")});
        if (!chosen.isEmpty())
            moveToRecipients(chosen);
        prompts->replyPath(home->filesFolder() + "/mine.pxa");
        prompts->replyButton(QMessageBox::Ok);
        runOperation();
        QCOMPARE(recipientNames(), expected);
        QCOMPARE(messageTexts(), QStringList{done("Encryption", true)});
    }

    void cancelDuringEncryptionShowsNothing()
    {
        collect({write("one.txt", QByteArray(200000, 'h'))});
        moveToRecipients({"Bob"});
        bool pressed = false;
        connect(window->workflow->thread(), &PackageThread::statusUpdate, this, [&](uint operation) {
            if (operation == PxaUtils::Encrypting && !pressed) {
                pressed = true;
                window->ui->BtnEncDec->click();
            }
        }, Qt::BlockingQueuedConnection);
        prompts->replyPath(home->filesFolder() + "/cancelled.pxa");
        runOperation();
        QVERIFY(pressed);
        QCOMPARE(messageTexts(), QStringList{});
        QVERIFY(!QFileInfo::exists(home->filesFolder() + "/cancelled.pxa"));
        // The choice stays for another try: files, recipients, Encrypt; the
        // save question comes again.
        QCOMPARE(window->workflow->files().count(), std::size_t(1));
        QCOMPARE(window->recipientsList()->count(), 1);
        QCOMPARE(window->encryptButton->mode(), EncryptButtonMode::Encrypt);
        QVERIFY(window->ui->BtnEncDec->isEnabled());
        QVERIFY(window->ui->menuBar->isEnabled());
        QVERIFY(window->workflow->packagePath().isEmpty());
        QCOMPARE(window->ui->lineEdit->text(), QStringLiteral("Cancelled."));
    }

    void unreadablePackagesGiveTheirMessage_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not a package") << "garbage" << "This file is not a valid Parcelix package file.";
        QTest::newRow("not for me") << "forBob"
                                    << "The package cannot be decrypted. You are not in the list of recipients who "
                                       "can view the files, you will not be able to access it.";
        // Whatever is wrong after the key, the window tells it alike.
        QTest::newRow("signature damaged") << "badSignature" << "This file is not a valid Parcelix package file.";
        QTest::newRow("last block changed") << "badPadding" << "This file is not a valid Parcelix package file.";
    }
    void unreadablePackagesGiveTheirMessage()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        QString package = home->filesFolder() + "/p.pxa";
        if (kind == "garbage") {
            write("p.pxa", QByteArray(500, 'z'));
        } else {
            collect({write("one.txt", "1")});
            moveToRecipients({kind == "forBob" ? "Bob" : "Alice"});
            prompts->replyPath(package);
            prompts->replyButton(QMessageBox::Ok);
            runOperation();
            prompts->clear();
            if (kind == "badSignature")
                QVERIFY(damageEntry(package, 4, 24)); // in the sealed signature, past its IV
            if (kind == "badPadding")
                QVERIFY(damageEntry(package, 1, -20)); // the block before the last, so the padding changes
        }
        const QString target = home->filesFolder() + "/x";
        QDir().mkpath(target);
        emit window->packageDropped(package);
        prompts->replyPath(target);
        prompts->replyButton(QMessageBox::Ok);
        runOperation(true, MainWindow::Side::Decrypt);
        QCOMPARE(window->encryptButton->mode(), EncryptButtonMode::Decrypt);
        QCOMPARE(window->workflow->packagePath(), package);
        QCOMPARE(messageTexts(), QStringList{expected});
        QCOMPARE(prompts->asked().last().message.icon, QMessageBox::Critical);
        QVERIFY(QDir(target).isEmpty());
    }

    void engineErrorAnswers()
    {
        const QString good = write("good.txt", "fine");
        // Packed in the order of the engine's form, where '<' is U+F03C.
        const QString gone1 = home->filesFolder() + "/a<b>gone1.txt";
        const QString gone2 = home->filesFolder() + "/gone2.txt";

        // Continue twice: both unreadable files are asked about, the package
        // is made with the readable one. The name shows as plain text.
        collect({good, gone1, gone2});
        moveToRecipients({"Bob"});
        prompts->replyPath(home->filesFolder() + "/c.pxa");
        prompts->replyCustom(0);
        prompts->replyCustom(0);
        prompts->replyButton(QMessageBox::Ok);
        runOperation();
        QStringList texts = messageTexts();
        QCOMPARE(texts.size(), 3);
        QVERIFY(texts.at(0).startsWith("An error occurred while processing:<br><b>"));
        QVERIFY2(texts.at(0).endsWith("</b><br>" + QString(gone1).toHtmlEscaped()), qPrintable(texts.at(0)));
        QCOMPARE(prompts->asked().at(1).message.customButtons.value(0).text, QStringLiteral("Continue"));
        QCOMPARE(prompts->asked().at(1).message.buttons, QMessageBox::Ignore | QMessageBox::Cancel);
        QCOMPARE(texts.at(2), done("Encryption", true));

        // Ignore once: the second error with the same code passes silently.
        prompts->clear();
        collect({good, gone1, gone2});
        moveToRecipients({"Bob"});
        prompts->replyPath(home->filesFolder() + "/i.pxa");
        prompts->replyButton(QMessageBox::Ignore);
        prompts->replyButton(QMessageBox::Ok);
        runOperation();
        texts = messageTexts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.at(1), done("Encryption", true));

        // After the reset the code is asked about again; Cancel stops without
        // a completion notice and leaves no package.
        prompts->clear();
        collect({good, gone1});
        moveToRecipients({"Bob"});
        prompts->replyPath(home->filesFolder() + "/x.pxa");
        prompts->replyButton(QMessageBox::Cancel);
        runOperation();
        QCOMPARE(messageTexts().size(), 1);
        QVERIFY(!QFileInfo::exists(home->filesFolder() + "/x.pxa"));
    }

    // Continuing past the only file leaves nothing to pack, so the operation ends with the
    // unsuccessful notice, a critical icon and no Details button, as there is no package to show.
    void noReadableFileEndsUnsuccessfully()
    {
        collect({home->filesFolder() + "/nothing-here.txt"});
        moveToRecipients({"Bob"});
        prompts->replyPath(home->filesFolder() + "/empty.pxa");
        prompts->replyCustom(0);
        prompts->replyButton(QMessageBox::Ok);
        runOperation();
        const QStringList texts = messageTexts();
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts.at(1), done("Encryption", false));
        QCOMPARE(prompts->asked().last().message.icon, QMessageBox::Critical);
        QVERIFY(prompts->asked().last().message.customButtons.isEmpty());
    }

    void doNotNotifyKeepsErrorQuestions()
    {
        // No reply is prepared for a completion notice, so one that appeared in spite of the
        // option would also be caught by cleanup().
        window->options.doNotNotifyCompletion = true;
        collect({write("good.txt", "fine"), home->filesFolder() + "/gone.txt"});
        moveToRecipients({"Bob"});
        prompts->replyPath(home->filesFolder() + "/n.pxa");
        prompts->replyCustom(0);
        runOperation();
        const QStringList texts = messageTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY(texts.at(0).startsWith("An error occurred while processing:"));
        QVERIFY(QFileInfo(home->filesFolder() + "/n.pxa").isFile());
    }

    void hiddenWindowNotifiesThroughTheTray()
    {
        collect({write("one.txt", "1")});
        moveToRecipients({"Bob"});
        const QString package = home->filesFolder() + "/tray.pxa";
        prompts->replyPath(package);
        window->tray->create(); // the desktop has a tray
        window->hide();
        runOperation();
        // No box: the notice went to the tray, and a click on it would show
        // the package in its folder.
        QCOMPARE(messageTexts(), QStringList{});
        QCOMPARE(window->tray->noticePath(), package);
    }

    void addFilesAndViewFilesFromTheWindow()
    {
        const QString picked = write("pick/p.txt", "p");
        write("pick/q.txt", "q");
        // Add Files...: pick one of the two files in the dialog's tree (with
        // its folder loaded, as a user sees it) and press OK.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<AddFilesDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto* tree = dialog->findChild<QTreeView*>("filesTree");
            auto* model = qobject_cast<QFileSystemModel*>(tree->model());
            const QModelIndex folder = model->index(QFileInfo(picked).absolutePath());
            model->fetchMore(folder);
            QVERIFY(QTest::qWaitFor([&] { return model->rowCount(folder) == 2; }, 5000));
            tree->selectionModel()->select(model->index(picked), QItemSelectionModel::Select);
            dialog->findChild<QPushButton*>("OKButton")->click();
        });
        window->on_AddFiles();
        QTRY_COMPARE(window->workflow->files().count(), std::size_t(1));
        QCOMPARE(window->ui->dropBoxLabel->text(), window->viewFilesHint);

        // View Files...: removing the only file empties the work.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<FileListDlg*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->goToPath(picked);
            dialog->on_remove();
            dialog->accept();
        });
        window->on_ViewFiles();
        QCOMPARE(window->workflow->files().count(), std::size_t(0));
        QCOMPARE(window->ui->dropBoxLabel->text(), window->dropHint);
    }

    void progressShowsPercentAndStatus()
    {
        PxaUtils::UserParameter parameter;
        const std::u16string name = u"docs\\a.txt";
        parameter.currentName = &name;
        PackageWorkflow& work = *window->workflow;
        work.on_StatusUpdate(PxaUtils::WritingFile, PackageThread::percentOf(200, 99), &parameter);
        QCOMPARE(window->ui->progressBar->value(), 49);
        QCOMPARE(window->ui->lineEdit->text(), QStringLiteral("Writing File: docs/a.txt"));
        // What an opening reports as a file's name is not shown: it is not verified yet.
        const std::u16string unverified = u"folder\\作勳擊C";
        parameter.currentName = &unverified;
        work.on_StatusUpdate(PxaUtils::ExtractingFile, 10, &parameter);
        QCOMPARE(window->ui->lineEdit->text(), QStringLiteral("Extracting Files..."));
        parameter.currentName = &name;
        // The same whole percentage is not sent again (the worker drops it).
        QCOMPARE(PackageThread::percentOf(200, 98), 49);
        // An empty total shows 0 percent.
        work.on_StatusUpdate(PxaUtils::Hashing, PackageThread::percentOf(0, 0), &parameter);
        QCOMPARE(window->ui->progressBar->value(), 0);
        QCOMPARE(window->ui->lineEdit->text(), QStringLiteral("Hashing..."));
        work.on_StatusUpdate(PxaUtils::Decrypting, PackageThread::percentOf(4, 4), &parameter);
        QCOMPARE(window->ui->progressBar->value(), 100);
        QCOMPARE(window->ui->lineEdit->text(), QStringLiteral("Decryption..."));
    }
};

// The macro creates the application object that the real windows need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(WorkflowTest)
#include "WorkflowTest.moc"
