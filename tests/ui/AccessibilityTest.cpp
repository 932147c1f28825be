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
#include "files/ProgressDialog.h"
#include "files/SearchingDialog.h"
#include "package/FileSet.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"

#include <QAccessible>
#include <QDialogButtonBox>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Roles of the controls a user acts on. Their items (list rows, tree cells)
// are named by their own text and are not looked into.
bool isInteractive(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
    case QAccessible::EditableText:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::ProgressBar:
        return true;
    default:
        return false;
    }
}

// Roles at which the walk stops descending. A menu bar is among them although isInteractive does
// not count it, so its menus are neither checked nor counted.
bool holdsItems(QAccessible::Role role)
{
    return role == QAccessible::List || role == QAccessible::Tree || role == QAccessible::Table
           || role == QAccessible::MenuBar;
}

// Visits the tree depth first, parents before children, so the entries in unnamed follow the order
// of the tree. The count covers named and unnamed controls alike, which lets the caller tell a
// clean window from one that was not reached.
void walk(QAccessibleInterface* node, QStringList& unnamed, int& controls, int depth = 0)
{
    // The depth limit ends the recursion even if a tree were to lead back into itself.
    if (!node || !node->isValid() || depth > 50)
        return;
    const QAccessible::Role role = node->role();
    const QAccessible::State state = node->state();
    // An invisible node takes its whole subtree out of the walk. A disabled one is merely not
    // counted, and its children are still visited.
    if (state.invisible)
        return;
    if (isInteractive(role) && !state.disabled) {
        ++controls;
        // A name made up of spaces counts as missing, since there is nothing in it to read out.
        if (node->text(QAccessible::Name).trimmed().isEmpty()) {
            // An accessible node need not have a QObject behind it, hence the fallbacks to "?" and
            // an empty object name.
            const QObject* object = node->object();
            unnamed.append(QStringLiteral("%1 '%2' (role 0x%3)")
                               .arg(object ? QString::fromLatin1(object->metaObject()->className()) : QString("?"),
                                    object ? object->objectName() : QString(),
                                    QString::number(role, 16)));
        }
    }
    // Comes after the name check, so a list without a name is itself reported before its rows are
    // skipped.
    if (holdsItems(role))
        return;
    for (int i = 0; i < node->childCount(); ++i)
        walk(node->child(i), unnamed, controls, depth + 1);
}

// The enabled controls of a window that have no accessible name, described
// for the failure message. Fails when the walk finds no control at all,
// which would mean the tree was not reached.
QStringList unnamedControls(QWidget* window)
{
    QStringList unnamed;
    int controls = 0;
    walk(QAccessible::queryAccessibleInterface(window), unnamed, controls);
    // The extra entry makes the list non-empty, so a caller that expects an empty list fails here
    // too.
    if (controls == 0)
        unnamed.append(QStringLiteral("no enabled control found in %1").arg(window->objectName()));
    return unnamed;
}

// Returns the path so that a call can initialise a variable directly. A file that cannot be opened
// is not reported here.
QString writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PreparedHome> home;
    // Answers the prompts that the window raises during a test, in place of a user.
    std::unique_ptr<ScriptedPrompts> prompts;

    // Returns null when the start was abandoned or the window did not appear in time. QVERIFY
    // cannot be used in here because it returns without a value, so callers check the pointer
    // themselves.
    std::unique_ptr<MainWindow> openWindow()
    {
        auto window = std::make_unique<MainWindow>(nullptr, QStringList{"parcelix"});
        if (window->startAbandoned())
            return nullptr;
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

    // Builds a drop event for the given URLs and delivers it synchronously, so the mime data on
    // the stack outlives its use.
    static void dropOn(MainWindow* window, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        auto* drop = window->findChild<QLabel*>("dropBoxLabel");
        // The position is the centre of the drop label, converted to window coordinates because
        // the event goes to the window and not to the label.
        QDropEvent event(drop->mapTo(window, drop->rect().center()), Qt::CopyAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        // Straight to the window's handler: without a drag under way the
        // application would not pass a drop on.
        static_cast<QObject*>(window)->event(&event);
    }

    // Selects the contact by its exact name and clicks the arrow that adds it. The name must be in
    // the list, as value(0) is a null pointer when nothing matches.
    static void moveToRecipients(MainWindow* window, const QString& name)
    {
        auto* contacts = window->findChild<QListWidget*>("contactListWidget");
        contacts->findItems(name, Qt::MatchExactly).value(0)->setSelected(true);
        window->findChild<QDialogButtonBox*>("contactManButtonBox")->button(QDialogButtonBox::Ok)->click();
    }

private slots:
    // Qt Test runs this before each test function and each data row, so no test sees files or
    // contacts left by another.
    void init()
    {
        home = std::make_unique<PreparedHome>(PreparedHome::WithIdentity);
        QVERIFY(home->isValid());
        prompts = std::make_unique<ScriptedPrompts>();
    }
    void cleanup()
    {
        // Torn down in the reverse order of init, the prompts before the home they were used in.
        prompts.reset();
        home.reset();
    }

    // Encrypt side with files and a recipient (everything enabled, both
    // arrows on), the decrypt side, and a running operation with its Cancel
    // button: in each, every enabled control has a name.
    void mainWindowControlsAreNamedInEveryMode()
    {
        std::unique_ptr<MainWindow> window = openWindow();
        QVERIFY(window);
        auto* button = window->findChild<QToolButton*>("BtnEncDec");
        auto* recipients = window->findChild<QListWidget*>("recipientsListWidget");

        const QString source = writeFile(home->filesFolder() + "/big.bin", QByteArray(3 * 1024 * 1024, 'x'));
        dropOn(window.get(), {QUrl::fromLocalFile(source)});
        moveToRecipients(window.get(), "Alice");
        moveToRecipients(window.get(), "Bob");
        recipients->item(0)->setSelected(true);
        window->findChild<QListWidget*>("contactListWidget")->item(0)->setSelected(true);
        QTRY_VERIFY(button->isEnabled());
        QCOMPARE(unnamedControls(window.get()), QStringList());

        // Working: look while the worker waits in a progress report.
        QStringList unnamedWhileWorking{"no report seen"};
        QString nameWhileWorking;
        auto* worker = window->findChild<PackageThread*>();
        QVERIFY(worker);
        QMetaObject::Connection look = connect(
            worker, &PackageThread::statusUpdate, this,
            [&](uint, int, PxaUtils::UserParameter*) {
                if (!nameWhileWorking.isEmpty())
                    return;
                nameWhileWorking = QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
                unnamedWhileWorking = unnamedControls(window.get());
            },
            Qt::BlockingQueuedConnection);
        prompts->replyPath(home->filesFolder() + "/big.pxa");
        prompts->replyButton(QMessageBox::Ok); // the completion notice
        button->click();
        QTRY_VERIFY_WITH_TIMEOUT(!worker->isRunning() && button->text() == "Encrypt", 60000);
        disconnect(look);
        QCOMPARE(nameWhileWorking, QStringLiteral("Cancel"));
        QCOMPARE(unnamedWhileWorking, QStringList());

        emit window->packageDropped(QDir::toNativeSeparators(home->filesFolder() + "/big.pxa"));
        QCOMPARE(button->text(), QStringLiteral("Decrypt"));
        QCOMPARE(unnamedControls(window.get()), QStringList());
        QCOMPARE(prompts->unanswered(), 0);
    }

    // What a screen reader hears for the icon-only and label-less controls.
    void mainWindowNamesAndDescriptions()
    {
        std::unique_ptr<MainWindow> window = openWindow();
        QVERIFY(window);
        auto name = [&](QObject* object) {
            return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
        };
        auto description = [&](QObject* object) {
            return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Description);
        };
        auto* arrows = window->findChild<QDialogButtonBox*>("contactManButtonBox");
        QCOMPARE(name(arrows->button(QDialogButtonBox::Ok)), QStringLiteral("Add to Recipients List"));
        QCOMPARE(name(arrows->button(QDialogButtonBox::Cancel)), QStringLiteral("Remove from Recipients List"));
        QCOMPARE(name(window->findChild<QWidget*>("contactListWidget")), QStringLiteral("Contacts"));
        QCOMPARE(name(window->findChild<QWidget*>("recipientsListWidget")), QStringLiteral("Recipients"));
        QVERIFY(description(window->findChild<QWidget*>("contactListWidget")).contains("Ctrl+C"));
        QVERIFY(description(window->findChild<QWidget*>("recipientsListWidget")).contains("Del"));
        QCOMPARE(name(window->findChild<QWidget*>("progressBar")), QStringLiteral("Progress"));
        QCOMPARE(name(window->findChild<QWidget*>("lineEdit")), QStringLiteral("Status"));
        // The visible labels stay as they are.
        QCOMPARE(window->findChild<QLabel*>("label_2")->text(), QStringLiteral("Selected Recipients:"));

        // The drop area is a button to a screen reader, described by the hint it shows.
        auto* drop = window->findChild<QLabel*>("dropBoxLabel");
        QAccessibleInterface* dropArea = QAccessible::queryAccessibleInterface(drop);
        QCOMPARE(dropArea->role(), QAccessible::Button);
        QCOMPARE(dropArea->text(QAccessible::Name), QStringLiteral("Drop area"));
        QVERIFY2(description(drop).startsWith("Drop Files or Package Here"), qPrintable(description(drop)));
        QCOMPARE(drop->text(), QStringLiteral("Drop <b>Files</b> or <b>Package</b> Here"));
        // Nothing creates some.pxa in this test: the name alone is enough to move the window to
        // the decrypt side.
        emit window->packageDropped(QDir::toNativeSeparators(home->filesFolder() + "/some.pxa"));
        QVERIFY2(description(drop).startsWith("Press Decrypt Button to Extract Files"), qPrintable(description(drop)));
        QVERIFY(dropArea->actionInterface()->actionNames().isEmpty()); // disabled on the decrypt side

        // The button's name and description follow its mode; its text is unchanged.
        auto* button = window->findChild<QToolButton*>("BtnEncDec");
        QCOMPARE(button->text(), QStringLiteral("Decrypt"));
        QCOMPARE(name(button), QStringLiteral("Decrypt"));
        QVERIFY(description(button).contains("Extracts"));
        // Closing the package brings the encrypt side back, and with it the other name and
        // description.
        window->findChild<QAction*>("act_MW_close_package")->trigger();
        QCOMPARE(name(button), QStringLiteral("Encrypt"));
        QVERIFY(description(button).contains("Encrypts"));
    }

    // Rows hold factories instead of finished dialogs. Qt Test builds the whole table first and
    // runs init and cleanup around each row, so a dialog created here would exist before its home
    // does.
    void dialogControlsAreNamed_data()
    {
        QTest::addColumn<std::function<QWidget*()>>("make");
        QTest::newRow("options") << std::function<QWidget*()>([] {
            // Static because the dialog keeps being used after the lambda has returned, and the
            // pointer it was given must still be valid then. The file sets and the string list in
            // the rows below are static for the same reason.
            static OptionFlags flags;
            return new OptionsDialog(nullptr, &flags, nullptr);
        });
        QTest::newRow("about") << std::function<QWidget*()>([] { return new AboutDlg(nullptr); });
        QTest::newRow("contact details, edit") << std::function<QWidget*()>([] {
            auto* dialog = new ContactDetailsDlg(nullptr);
            dialog->setContactName("Bob");
            dialog->setFirstName("Bob");
            dialog->setEMail("bob@example.org");
            dialog->setComments("A colleague");
            dialog->setFingerprint("AB:CD:EF");
            dialog->setContactNameReadOnly(true);
            dialog->setEditMode(true);
            dialog->setOKEnabled(true);
            return dialog;
        });
        QTest::newRow("contact details, imported") << std::function<QWidget*()>([] {
            auto* dialog = new ContactDetailsDlg(nullptr);
            dialog->setContactName("Carol");
            dialog->setOKEnabled(true);
            dialog->setContactNameReadOnly(true);
            return dialog;
        });
        QTest::newRow("contact details, first start") << std::function<QWidget*()>([] {
            auto* dialog = new ContactDetailsDlg(nullptr);
            dialog->setOKEnabled(true);
            return dialog;
        });
        QTest::newRow("file list, search text typed") << std::function<QWidget*()>([] {
            static PxaUtils::FileSet files;
            files.insert(u"/home/alice/report.txt");
            auto* dialog = new FileListDlg(&files, nullptr);
            auto* search = dialog->findChild<QLineEdit*>("fileSearchBox");
            search->setText("report");
            return dialog;
        });
        QTest::newRow("add files") << std::function<QWidget*()>([] {
            static QStringList chosen;
            return new AddFilesDialog(&chosen, nullptr);
        });
        QTest::newRow("progress") << std::function<QWidget*()>([] {
            static PxaUtils::FileSet collected;
            return new ProgressDialog(&collected, nullptr);
        });
        QTest::newRow("key backup") << std::function<QWidget*()>([] {
            return new BackupKeyDlg(BackupKeyDlg::Mode::Backup, nullptr);
        });
        QTest::newRow("key restore") << std::function<QWidget*()>([] {
            return new BackupKeyDlg(BackupKeyDlg::Mode::Restore, nullptr);
        });
        QTest::newRow("package properties") << std::function<QWidget*()>([] {
            PxaUtils::PackageInfo info;
            info.size = 1234;
            info.recipients.push_back({u"Alice", true, true});
            info.recipients.push_back({u"", false, false});
            info.forUser = true;
            return new PackagePropertiesDlg("/home/alice/letters.pxa", info, nullptr);
        });
        QTest::newRow("searching") << std::function<QWidget*()>([] { return new SearchingDialog(nullptr); });
    }

    void dialogControlsAreNamed()
    {
        QFETCH(std::function<QWidget*()>, make);
        // The factories create their dialogs without a parent, so this pointer is the one owner
        // and deletes the dialog at the end of the row.
        std::unique_ptr<QWidget> dialog(make());
        dialog->show();
        // The walk skips invisible nodes, so looking before the dialog is on screen could find no
        // controls at all.
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(unnamedControls(dialog.get()), QStringList());
    }

    // The walk itself: an icon-only button and a list without a label are
    // reported, a disabled or hidden one is not.
    void walkReportsUnnamedControls()
    {
        QWidget window;
        window.setObjectName("window");
        auto* layout = new QVBoxLayout(&window);
        auto* iconOnly = new QPushButton(QIcon(":/ico/MainWindow/Res/search.png"), QString(), &window);
        iconOnly->setObjectName("iconOnly");
        auto* list = new QListWidget(&window);
        list->setObjectName("list");
        auto* disabled = new QPushButton(&window);
        disabled->setEnabled(false);
        // Has no text either, so its accessible name is all that keeps it out of the report.
        auto* named = new QPushButton(&window);
        named->setAccessibleName("Search");
        for (QWidget* widget : std::initializer_list<QWidget*>{iconOnly, list, disabled, named})
            layout->addWidget(widget);
        auto* hidden = new QPushButton(&window);
        // Hidden explicitly, so showing the parent window does not bring it up.
        hidden->hide();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList unnamed = unnamedControls(&window);
        // Of the five widgets, disabled, named and hidden drop out, which leaves iconOnly and
        // list, in the order they were created.
        QCOMPARE(unnamed.size(), 2);
        QVERIFY(unnamed.at(0).contains("iconOnly"));
        // The quotes come from the format used in walk and tie the match to the object name rather
        // than the class name.
        QVERIFY(unnamed.at(1).contains("'list'"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
