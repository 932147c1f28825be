#include "AboutDlg.h"
#include "identity/BackupKeyDlg.h"
#include "PackagePropertiesDlg.h"
#include "package/PackageInfo.h"
#include "MainWindow.h"
#include "OptionsDialog.h"
#include "PackageThread.h"
#include "contactlist/ContactDetailsDlg.h"
#include "files/AddFilesDialog.h"
#include "files/FileListDlg.h"
#include "package/FileSet.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

QRect frameIn(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// B comes after A when read line by line: below it, or beside it to the
// right on the same line.
bool readsAfter(const QRect& a, const QRect& b)
{
    const bool sameLine = b.top() < a.bottom() && a.top() < b.bottom();
    return sameLine ? b.left() >= a.right() - 2 : b.top() >= a.bottom() - 2;
}

QString label(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("(none)");
    if (!widget->objectName().isEmpty())
        return widget->objectName();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return button->text().isEmpty() ? button->accessibleName() : button->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

// The widgets Tab visits from `start`, once round.
QList<QWidget*> tabCycle(QWidget* start)
{
    QList<QWidget*> visited;
    start->setFocus(Qt::TabFocusReason);
    for (int step = 0; step < 40; ++step) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus || visited.contains(focus))
            break;
        visited.append(focus);
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return visited;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Runs `drive` once the modal dialog that the next key opens is up.
void whenModal(const std::function<void(QWidget*)>& drive)
{
    QTimer::singleShot(0, [drive] {
        QWidget* dialog = nullptr;
        QTRY_VERIFY((dialog = QApplication::activeModalWidget()) != nullptr);
        // What the desktop's window manager does for a new dialog.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTRY_COMPARE(QApplication::activeWindow(), dialog);
        drive(dialog);
        // A driver that failed leaves its dialog open: close it, so the
        // failure is reported instead of waiting forever.
        if (QApplication::activeModalWidget() == dialog)
            dialog->close();
    });
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PreparedHome> home;
    std::unique_ptr<ScriptedPrompts> prompts;

    static QWidget* focus() { return QApplication::focusWidget(); }

    // Presses Tab until `target` has the focus.
    static bool tabTo(QWidget* target)
    {
        for (int step = 0; step < 20 && focus() != target; ++step)
            QTest::keyClick(focus(), Qt::Key_Tab);
        return focus() == target;
    }

    // Types into the focused view after the view's type-ahead has forgotten
    // what was typed before.
    static void typeAhead(const QString& text)
    {
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(focus(), text);
    }

    // Goes to the parent of `folder` with Ctrl+L and the path field, walks
    // into `folder` with the arrow keys and type-ahead, then selects the
    // named files in it with Space and accepts with Enter.
    static void chooseFiles(QWidget* dialog, const QString& folder, const QStringList& names)
    {
        auto* tree = dialog->findChild<QTreeView*>("filesTree");
        QVERIFY(tree);
        auto* model = qobject_cast<QFileSystemModel*>(tree->model());
        QVERIFY(model);
        QCOMPARE(focus(), tree);
        QTest::keyClick(tree, Qt::Key_L, Qt::ControlModifier);
        QCOMPARE(focus()->objectName(), QStringLiteral("pathEdit"));
        const QString parent = QFileInfo(folder).absolutePath();
        QTest::keyClicks(focus(), parent);
        QTest::keyClick(focus(), Qt::Key_Return);
        // The tree shows the typed folder and has the focus again.
        QCOMPARE(focus(), tree);
        QCOMPARE(model->filePath(tree->rootIndex()), parent);
        QTRY_VERIFY(model->rowCount(tree->rootIndex()) > 0);
        if (!tree->currentIndex().isValid())
            QTest::keyClick(tree, Qt::Key_Home);
        const QString path = folder;
        typeAhead(QFileInfo(folder).fileName());
        QTRY_COMPARE(model->filePath(tree->currentIndex()), path);
        // Moving there selected nothing on the way.
        QVERIFY(tree->selectionModel()->selectedIndexes().isEmpty());
        QTest::keyClick(tree, Qt::Key_Right);
        QTRY_VERIFY(model->rowCount(tree->currentIndex()) >= names.size());
        for (const QString& name : names) {
            typeAhead(name);
            QTRY_COMPARE(model->filePath(tree->currentIndex()), path + '/' + name);
            QTest::keyClick(tree, Qt::Key_Space);
            QVERIFY(tree->selectionModel()->isSelected(tree->currentIndex()));
        }
        QTest::keyClick(tree, Qt::Key_Return);
    }

private slots:
    void init()
    {
        home = std::make_unique<PreparedHome>(PreparedHome::WithIdentity);
        QVERIFY(home->isValid());
        prompts = std::make_unique<ScriptedPrompts>();
    }
    void cleanup()
    {
        prompts.reset();
        home.reset();
    }

    // Encrypt two files for the user's own contact and decrypt the package
    // again, with key presses only: Enter on the drop area opens the
    // add-files dialog, which is walked with the arrow keys; the contact is
    // picked with type-ahead and Space and moved with Enter on the arrow
    // button; Encrypt, Ctrl+O and Decrypt follow. The file and folder
    // choosers answer with prepared paths.
    void encryptsAndDecryptsWithTheKeyboardOnly()
    {
        const QString input = home->filesFolder() + "/input";
        const QString output = home->filesFolder() + "/output";
        const QString package = home->filesFolder() + "/letters.pxa";
        // The add-files tree does not show hidden folders, so it cannot be
        // walked down to a temporary folder below one.
        for (const QString& part : input.split('/', Qt::SkipEmptyParts)) {
            if (part.startsWith('.'))
                QSKIP("the temporary folder lies below a hidden folder");
        }
        QVERIFY(QDir().mkpath(input));
        QVERIFY(QDir().mkpath(output));
        writeFile(input + "/a.txt", "first letter\n");
        writeFile(input + "/b.txt", QByteArray(70000, 'b'));

        MainWindow window(nullptr, QStringList{"parcelix"});
        QVERIFY(!window.startAbandoned());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* drop = window.findChild<QLabel*>("dropBoxLabel");
        auto* contacts = window.findChild<QListWidget*>("contactListWidget");
        auto* recipients = window.findChild<QListWidget*>("recipientsListWidget");
        auto* button = window.findChild<QToolButton*>("BtnEncDec");
        auto* status = window.findChild<QLineEdit*>("lineEdit");
        QPushButton* right = window.findChild<QDialogButtonBox*>("contactManButtonBox")->button(QDialogButtonBox::Ok);

        // The window opens with the focus on the drop area.
        QTRY_COMPARE(focus(), drop);
        whenModal([&](QWidget* dialog) { chooseFiles(dialog, input, {"a.txt", "b.txt"}); });
        QTest::keyClick(drop, Qt::Key_Return);
        QTRY_COMPARE(drop->text(), QStringLiteral("<b>Double-Click</b> Here to View Files"));
        QVERIFY(!QApplication::activeModalWidget());
        // The window manager hands the focus back when the dialogs close.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(focus(), drop);

        // Now that files were added, Enter shows them instead.
        whenModal([](QWidget* dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("FileListDlg"));
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        QTest::keyClick(drop, Qt::Key_Return);
        QVERIFY(!QApplication::activeModalWidget());
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QVERIFY(tabTo(contacts));
        typeAhead("Alice");
        QCOMPARE(contacts->currentItem()->text(), QStringLiteral("Alice"));
        QTest::keyClick(contacts, Qt::Key_Space);
        QVERIFY(contacts->currentItem()->isSelected());
        QVERIFY(tabTo(right));
        QTest::keyClick(right, Qt::Key_Return);
        QCOMPARE(recipients->count(), 1);
        QCOMPARE(recipients->item(0)->text(), QStringLiteral("Alice"));

        QTRY_VERIFY(button->isEnabled());
        QVERIFY(tabTo(button));
        // Alt+Down offers Encrypt and Email; Escape leaves it.
        QTimer::singleShot(0, [] {
            QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QCOMPARE(menu->actions().value(0)->text(), QStringLiteral("Encrypt and Email"));
            QTest::keyClick(menu, Qt::Key_Escape);
        });
        QTest::keyClick(button, Qt::Key_Down, Qt::AltModifier);
        QVERIFY(!QApplication::activePopupWidget());
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTRY_COMPARE(focus(), button);
        prompts->replyPath(package);
        prompts->replyButton(QMessageBox::Ok); // completion notice
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_VERIFY_WITH_TIMEOUT(button->text() == "Encrypt" && status->text() == "Ready", 60000);
        QVERIFY(QFileInfo::exists(package));
        QCOMPARE(prompts->asked().value(1).text, QStringLiteral("The process of Encryption has been completed Successfully."));

        prompts->replyPath(package);
        QTest::keyClick(focus(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(button->text(), QStringLiteral("Decrypt"));
        QVERIFY(tabTo(button));
        prompts->replyPath(output);
        prompts->replyButton(QMessageBox::Ok);
        QTest::keyClick(button, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(button->text() == "Encrypt" && status->text() == "Ready", 60000);
        // (Followed by what the signature said, which the workflow test covers.)
        QVERIFY2(prompts->asked().value(4).text.startsWith(
                     QStringLiteral("The process of Decryption has been completed Successfully.")),
                 qPrintable(prompts->asked().value(4).text));
        QCOMPARE(prompts->unanswered(), 0);

        QMap<QString, QByteArray> extracted;
        QDirIterator it(output, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            extracted.insert(QFileInfo(path).fileName(), readAll(path));
        }
        QCOMPARE(extracted.keys(), QStringList({"a.txt", "b.txt"}));
        QCOMPARE(extracted.value("a.txt"), readAll(input + "/a.txt"));
        QCOMPARE(extracted.value("b.txt"), readAll(input + "/b.txt"));
    }

    // The list shortcuts act on the selection made just before, from the
    // first press on: Ctrl+C moves the selected contacts over, Delete moves
    // the selected recipients back.
    void listShortcutsMoveTheSelection()
    {
        MainWindow window(nullptr, QStringList{"parcelix"});
        QVERIFY(!window.startAbandoned());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* contacts = window.findChild<QListWidget*>("contactListWidget");
        auto* recipients = window.findChild<QListWidget*>("recipientsListWidget");

        contacts->setFocus(Qt::TabFocusReason);
        typeAhead("Bob");
        QTest::keyClick(contacts, Qt::Key_Space);
        QTest::keyClick(contacts, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(recipients->count(), 1);
        QCOMPARE(recipients->item(0)->text(), QStringLiteral("Bob"));

        recipients->setFocus(Qt::TabFocusReason);
        QTest::keyClick(recipients, Qt::Key_Space);
        QVERIFY(recipients->item(0)->isSelected());
        QTest::keyClick(recipients, Qt::Key_Delete);
        QCOMPARE(recipients->count(), 0);
        QCOMPARE(contacts->count(), 3);
    }

    // Entering one's own contact on first start: the name field has the
    // focus, and Enter confirms once a name is typed.
    void enterConfirmsTheContactDetails()
    {
        ContactDetailsDlg dialog(nullptr);
        dialog.setWindowTitle("Enter Your Own Contact Information");
        dialog.setOKEnabled(false);
        whenModal([](QWidget*) {
            QCOMPARE(label(focus()), QStringLiteral("ContactNameLE"));
            QTest::keyClick(focus(), Qt::Key_Return); // OK is still off: nothing happens
            QTest::keyClicks(focus(), "Dave");
            QTest::keyClick(focus(), Qt::Key_Tab);
            QTest::keyClicks(focus(), "David");
            QTest::keyClick(focus(), Qt::Key_Return);
        });
        QCOMPARE(dialog.exec(), 1);
        QCOMPARE(dialog.fields().contactName, QStringLiteral("Dave"));
        QCOMPARE(dialog.fields().firstName, QStringLiteral("David"));
    }

    // Tab goes round every window in reading order and reaches every control.
    void tabOrderFollowsTheLayout_data()
    {
        QTest::addColumn<std::function<QWidget*()>>("make");
        QTest::addColumn<QStringList>("reached");
        QTest::newRow("options") << std::function<QWidget*()>([] {
            static OptionFlags flags;
            return new OptionsDialog(nullptr, &flags, nullptr);
        }) << QStringList{"chkStartAtLogin", "chkHideInTray", "chkEncryptForMyself", "chkShowOnCompletion", "OK", "Cancel"};
        QTest::newRow("contact details") << std::function<QWidget*()>([] {
            auto* dialog = new ContactDetailsDlg(nullptr);
            dialog->setContactName("Bob");
            dialog->setComments("A colleague");
            dialog->setFingerprint("AB:CD");
            dialog->setOKEnabled(true);
            return dialog;
        }) << QStringList{"ContactNameLE", "FirstNameLE", "LastNameLE", "OrganizationLE", "EMailLE", "CommentsTE",
                          "FingerprintLabel", "OKButton", "CancelButton"};
        QTest::newRow("file list") << std::function<QWidget*()>([] {
            static PxaUtils::FileSet files;
            files.insert(u"/home/alice/report.txt");
            return new FileListDlg(&files, nullptr);
        }) << QStringList{"fileSearchBox", "fileTreeWidget"};
        QTest::newRow("add files") << std::function<QWidget*()>([] {
            static QStringList chosen;
            return new AddFilesDialog(&chosen, nullptr);
        }) << QStringList{"pathEdit", "upButton", "placesList", "filesTree", "OKButton", "CancelButton"};
        QTest::newRow("key backup") << std::function<QWidget*()>([] {
            auto* dialog = new BackupKeyDlg(BackupKeyDlg::Mode::Backup, nullptr);
            // OK waits for a passphrase typed twice.
            for (const char* field : {"PassphraseLE", "RepeatLE"})
                dialog->findChild<QLineEdit*>(field)->setText("a long passphrase for the backup");
            return dialog;
        }) << QStringList{"PassphraseLE", "RepeatLE", "OK", "Cancel"};
        QTest::newRow("package properties") << std::function<QWidget*()>([] {
            PxaUtils::PackageInfo info;
            info.recipients.push_back({u"Alice", true, true});
            return new PackagePropertiesDlg("/home/alice/letters.pxa", info, nullptr);
        }) << QStringList{"RecipientsList", "Close"};
        QTest::newRow("about") << std::function<QWidget*()>([] { return new AboutDlg(nullptr); })
                               << QStringList{"linksLabel"};
    }

    void tabOrderFollowsTheLayout()
    {
        QFETCH(std::function<QWidget*()>, make);
        QFETCH(QStringList, reached);
        std::unique_ptr<QWidget> window(make());
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QWidget* first = window->findChild<QWidget*>(reached.first());
        QVERIFY(first);
        QList<QWidget*> cycle = tabCycle(first);
        // A dialog that takes the focus itself is one stop of the round.
        cycle.removeAll(window.get());
        QStringList names;
        for (QWidget* widget : cycle)
            names.append(label(widget));
        for (const QString& name : reached)
            QVERIFY2(names.contains(name), qPrintable(names.join(", ")));
        for (int i = 1; i < cycle.size(); ++i) {
            QVERIFY2(readsAfter(frameIn(cycle[i - 1], window.get()), frameIn(cycle[i], window.get())),
                     qPrintable(names.join(", ") + " at " + names[i]));
        }
    }

    void mainWindowTabOrderAndKeys()
    {
        MainWindow window(nullptr, QStringList{"parcelix"});
        QVERIFY(!window.startAbandoned());
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        auto* contacts = window.findChild<QListWidget*>("contactListWidget");
        auto* recipients = window.findChild<QListWidget*>("recipientsListWidget");
        QDialogButtonBox* arrows = window.findChild<QDialogButtonBox*>("contactManButtonBox");
        // Both arrows on: one contact moved over and selected, one selected here.
        contacts->findItems("Carol", Qt::MatchExactly).value(0)->setSelected(true);
        QTest::keyClick(arrows->button(QDialogButtonBox::Ok), Qt::Key_Space);
        QCOMPARE(recipients->count(), 1);
        recipients->item(0)->setSelected(true);
        contacts->item(0)->setSelected(true);

        const QList<QWidget*> cycle = tabCycle(window.findChild<QWidget*>("dropBoxLabel"));
        QStringList names;
        for (QWidget* widget : cycle)
            names.append(label(widget));
        QCOMPARE(names, QStringList({"dropBoxLabel", "quickContactSearchBox", "contactListWidget",
                                     "Add to Recipients List", "Remove from Recipients List", "recipientsListWidget"}));
        for (int i = 1; i < cycle.size(); ++i)
            QVERIFY2(readsAfter(frameIn(cycle[i - 1], &window), frameIn(cycle[i], &window)), qPrintable(names[i]));
        // Leaving the search box brings its prompt back.
        QCOMPARE(window.findChild<QLineEdit*>("quickContactSearchBox")->text(), QStringLiteral("Type here to search"));

        // Enter on the left arrow moves the selected recipient back.
        QTest::keyClick(arrows->button(QDialogButtonBox::Cancel), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(recipients->count(), 0);

        // F10 opens the first menu; Escape closes it again.
        QTest::keyClick(focus(), Qt::Key_F10);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QCOMPARE(qobject_cast<QMenu*>(QApplication::activePopupWidget())->title(), QStringLiteral("P&arcelix"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        // Alt and a menu's letter open that menu.
        QTest::keyClick(focus(), Qt::Key_K, Qt::AltModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QCOMPARE(qobject_cast<QMenu*>(QApplication::activePopupWidget())->title(), QStringLiteral("Pac&kage"));
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
    }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
