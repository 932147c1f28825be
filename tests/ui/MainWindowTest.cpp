#include "EncryptButton.h"
#include "MainWindow.h"
#include "contactlist/ContactPanel.h"
#include "PackageWorkflow.h"
#include "PackageThread.h"
#include "contactlist/ContactActionMan.h"
#include "contactlist/ContactItemData.h"
#include "contacts/ContactRecord.h"
#include "contactlist/PxaListWidget.h"
#include "package/FileSet.h"
#include "package/PackageEngine.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"
#include "ui_MainWindow.h"

#include <QMimeData>
#include <QScrollBar>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include <functional>

namespace {

// The texts come in row order, so comparing the result also checks where a moved contact was put.
QStringList itemTexts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts.append(list->item(row)->text());
    return texts;
}

} // namespace

// Prompts that hand each message box to the test while it is open, as a
// user would see it: the worker that asked waits for the answer meanwhile.
class HeldPrompts final : public UserPrompts {
public:
    // Has to be set before this object is installed: calling an empty std::function throws.
    std::function<Answer(const Message&)> onMessage;
    Answer message(QWidget*, const Message& m) override { return onMessage(m); }
    // The file dialogs have no script here; the empty results read as a cancelled dialog.
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    QString existingDirectory(QWidget*, const QString&, const QString&, QFileDialog::Options) override { return {}; }
};

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PreparedHome> home;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<MainWindow> window;

    // New, Open, Add Files..., View Files..., Close.
    QList<bool> packageActions() const
    {
        // The order of this list is what the expected values rely on. With no package it reads
        // {true, true, true, true, false}; after New {false, false, true, true, true}; with a
        // package opened for decryption only the last entry is true.
        const Ui::MainWindow& ui = *window->ui;
        return {ui.act_MW_create_package->isEnabled(), ui.act_MW_open_package->isEnabled(),
                ui.act_MW_add_files->isEnabled(), ui.act_MW_view_files->isEnabled(),
                ui.act_MW_close_package->isEnabled()};
    }

    // Calls the window's handlers directly, the drag enter first and then the drop, both over the
    // centre of the drop area. The centre is mapped because the events carry positions in window
    // coordinates. Use it only for drops that should be accepted; the refusal tests build their
    // own events.
    void drop(const QList<QUrl>& urls)
    {
        // The events keep only a pointer to this data, so it has to outlive both of them.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = window->ui->dropBoxLabel->mapTo(window.get(), window->ui->dropBoxLabel->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        window->dragEnterEvent(&enter);
        // Qt creates drag and drop events as ignored, so an accepted one proves that the handler
        // took it.
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        window->dropEvent(&dropped);
        QVERIFY(dropped.isAccepted());
    }

    // Each name must be in the list: with no match value(0) is a null pointer, which is
    // dereferenced at once. Earlier selections are not cleared here.
    void selectContacts(QListWidget* list, const QStringList& names)
    {
        for (const QString& name : names)
            list->findItems(name, Qt::MatchExactly).value(0)->setSelected(true);
    }

private slots:
    void init()
    {
        // The home comes first so that the window is constructed with the prepared identity and
        // contacts already in place.
        home = std::make_unique<PreparedHome>(PreparedHome::WithIdentity);
        prompts = std::make_unique<ScriptedPrompts>();
        window = std::make_unique<MainWindow>(nullptr, QStringList{"parcelix"});
        QVERIFY(!window->startAbandoned());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    void cleanup()
    {
        // The window goes while the prompts and the home it was started with still exist.
        window.reset();
        // A reply that was queued but never asked for fails the test here, which catches a
        // question the window no longer puts.
        QCOMPARE(prompts->unanswered(), 0);
        prompts.reset();
        home.reset();
    }

    void startsOnTheEncryptSideWithNothingChosen()
    {
        const Ui::MainWindow& ui = *window->ui;
        QCOMPARE(window->side, MainWindow::Side::Encrypt);
        QCOMPARE(window->encryptButton->mode(), EncryptButtonMode::Encrypt);
        QCOMPARE(ui.BtnEncDec->text(), QStringLiteral("Encrypt"));
        QVERIFY(!ui.BtnEncDec->isEnabled());
        QCOMPARE(ui.BtnEncDec->popupMode(), QToolButton::MenuButtonPopup);
        QVERIFY(ui.BtnEncDec->actions().contains(window->encryptButton->encryptAndEmailAction()));
        QCOMPARE(ui.dropBoxLabel->text(), window->dropHint);
        QCOMPARE(ui.lineEdit->text(), QStringLiteral("Ready"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Parcelix"));
        QCOMPARE(packageActions(), QList<bool>({true, true, true, true, false}));
        // The arrows follow the selections: nothing selected, both off.
        QVERIFY(!ui.contactManButtonBox->button(QDialogButtonBox::Ok)->isEnabled());
        QVERIFY(!ui.contactManButtonBox->button(QDialogButtonBox::Cancel)->isEnabled());
    }

    // A long contact name adds no horizontal scroll bar (the full name is in
    // the tooltip), and a selected contact takes the palette's highlight.
    void longNamesElideAndTheSelectionIsClear()
    {
        PxaListWidget* contacts = window->contactsList();
        const QString longName = QString(64, QLatin1Char('W'));
        auto* item = new QListWidgetItem(longName);
        setItemData(item, ContactItemData{std::make_shared<PxaUtils::ContactRecord>(
                              longName.toStdU16String(), u"", u"", u"", u"", u"", PxaUtils::CertItem{}),
                          false});
        contacts->addItem(item);
        window->resize(500, 500);
        QTest::qWait(50);
        QCOMPARE(contacts->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!contacts->horizontalScrollBar()->isVisible());
        QVERIFY(item->toolTip().contains(longName));
        // The row stays within the list, also after the list narrows, so the
        // name is shortened rather than cut off at the edge.
        for (const int width : {500, 300}) {
            window->resize(width, 500);
            QTRY_VERIFY(contacts->visualItemRect(item).right() < contacts->viewport()->width());
            QCOMPARE(contacts->horizontalScrollBar()->maximum(), 0);
        }
        QVERIFY(contacts->fontMetrics().horizontalAdvance(longName) > contacts->viewport()->width());

        // A short name leaves room to see the item's own background.
        QListWidgetItem* chosen = contacts->item(0);
        contacts->clearSelection();
        chosen->setSelected(true);
        contacts->setFocus();
        QTest::qWait(50);
        const QRect rect = contacts->visualItemRect(chosen);
        const QImage shown = contacts->viewport()->grab().toImage();
        const QColor inside = shown.pixelColor(std::min(rect.right(), shown.width() - 1) - 20, rect.center().y());
        // The painted colour, up to rounding, is the highlight's.
        const QColor highlight = contacts->palette().color(QPalette::Highlight);
        const auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
        QVERIFY2(near(inside.red(), highlight.red()) && near(inside.green(), highlight.green())
                     && near(inside.blue(), highlight.blue()),
                 qPrintable(inside.name() + " " + highlight.name()));
    }

    void arrowsAndEncryptFollowTheListsAndFiles()
    {
        Ui::MainWindow& ui = *window->ui;
        QPushButton* right = ui.contactManButtonBox->button(QDialogButtonBox::Ok);
        QPushButton* left = ui.contactManButtonBox->button(QDialogButtonBox::Cancel);

        window->workflow->files().insert(u"/home/alice/report.doc");
        window->on_EncryptEnable();
        QCOMPARE(ui.dropBoxLabel->text(), window->viewFilesHint);
        QVERIFY(!ui.BtnEncDec->isEnabled()); // files, but nobody to encrypt for

        selectContacts(window->contactsList(), {"Bob"});
        QVERIFY(right->isEnabled());
        QVERIFY(!left->isEnabled());
        QTest::mouseClick(right, Qt::LeftButton);
        QCOMPARE(itemTexts(window->recipientsList()), QStringList{"Bob"});
        // The recipients list tells the window through a queued signal.
        QTRY_VERIFY(ui.BtnEncDec->isEnabled());
        QVERIFY(!right->isEnabled());

        selectContacts(window->recipientsList(), {"Bob"});
        QVERIFY(left->isEnabled());
        QTest::mouseClick(left, Qt::LeftButton);
        QCOMPARE(itemTexts(window->contactsList()), QStringList({"Alice", "Carol", "Bob"}));
        QTRY_VERIFY(!ui.BtnEncDec->isEnabled());
        QVERIFY(!left->isEnabled());
    }

    void droppingOnePackageOpensItAndCloseResets()
    {
        QTemporaryDir dir;
        const QString package = dir.filePath("in.PXA");
        drop({QUrl::fromLocalFile(package)});
        const Ui::MainWindow& ui = *window->ui;
        QCOMPARE(window->side, MainWindow::Side::Decrypt);
        QCOMPARE(window->workflow->packagePath(), package);
        QCOMPARE(ui.BtnEncDec->text(), QStringLiteral("Decrypt"));
        QVERIFY(ui.BtnEncDec->isEnabled());
        QCOMPARE(ui.BtnEncDec->popupMode(), QToolButton::DelayedPopup);
        QVERIFY(!ui.BtnEncDec->actions().contains(window->encryptButton->encryptAndEmailAction()));
        QCOMPARE(ui.dropBoxLabel->text(), window->decryptHint);
        for (QWidget* w : {static_cast<QWidget*>(ui.dropBoxLabel), static_cast<QWidget*>(ui.quickContactSearchBox),
                           static_cast<QWidget*>(ui.contactListWidget), static_cast<QWidget*>(ui.recipientsListWidget)})
            QVERIFY(!w->isEnabled());
        QCOMPARE(packageActions(), QList<bool>({false, false, false, false, true}));
        // A disabled drop area takes no further drops.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(package)});
        const QPoint at = ui.dropBoxLabel->mapTo(window.get(), ui.dropBoxLabel->rect().center());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        window->dragEnterEvent(&enter);
        QVERIFY(!enter.isAccepted());

        ui.act_MW_close_package->trigger();
        QCOMPARE(window->side, MainWindow::Side::Encrypt);
        QVERIFY(window->workflow->packagePath().isEmpty());
        QCOMPARE(ui.BtnEncDec->text(), QStringLiteral("Encrypt"));
        QVERIFY(!ui.BtnEncDec->isEnabled());
        QVERIFY(ui.contactListWidget->isEnabled());
        QCOMPARE(ui.dropBoxLabel->text(), window->dropHint);
        QCOMPARE(packageActions(), QList<bool>({true, true, true, true, false}));
    }

    // With a package open nothing moves between the lists, whatever stayed
    // selected: both arrows are off and the moving shortcuts do nothing.
    // Close brings back the recipients chosen before the package was opened.
    void nothingMovesWhileAPackageIsOpen()
    {
        Ui::MainWindow& ui = *window->ui;
        QPushButton* right = ui.contactManButtonBox->button(QDialogButtonBox::Ok);
        QPushButton* left = ui.contactManButtonBox->button(QDialogButtonBox::Cancel);
        selectContacts(window->contactsList(), {"Bob"});
        window->panel->moveToRecipients();
        selectContacts(window->contactsList(), {"Carol"});
        QVERIFY(right->isEnabled());

        QTemporaryDir dir;
        drop({QUrl::fromLocalFile(dir.filePath("in.pxa"))});
        QCOMPARE(itemTexts(window->recipientsList()), QStringList{});
        QVERIFY(!window->contactsList()->selectedItems().isEmpty());
        QVERIFY(!right->isEnabled());
        QVERIFY(!left->isEnabled());
        QTest::mouseClick(right, Qt::LeftButton);
        window->panel->moveToRecipients();
        window->panel->contactActions()->add_to_recipients();
        QTest::keyClick(window->contactsList(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(itemTexts(window->recipientsList()), QStringList{});
        QCOMPARE(ui.dropBoxLabel->text(), window->decryptHint);

        ui.act_MW_close_package->trigger();
        QCOMPARE(itemTexts(window->recipientsList()), QStringList{"Bob"});
        QCOMPARE(itemTexts(window->contactsList()), QStringList({"Alice", "Carol"}));
        QVERIFY(itemData(window->recipientsList()->item(0)).record);
        QVERIFY(right->isEnabled()); // Carol is still selected
    }

    void droppingSeveralItemsCollectsThemAsFiles_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("two packages") << QStringList{"a.pxa", "b.pxa"};
        QTest::newRow("package and file") << QStringList{"a.pxa", "notes.txt"};
        QTest::newRow("one file") << QStringList{"notes.txt"};
    }
    void droppingSeveralItemsCollectsThemAsFiles()
    {
        QFETCH(QStringList, names);
        QSignalSpy dropped(window->workflow, &PackageWorkflow::filesAdded);
        QSignalSpy package(window.get(), &MainWindow::packageDropped);
        QList<QUrl> urls;
        QStringList paths;
        for (const QString& name : names) {
            paths.append(home->filesFolder() + "/" + name);
            urls.append(QUrl::fromLocalFile(paths.last()));
        }
        drop(urls);
        // Gathered once the drop has ended; names that do not exist are kept
        // for the engine to ask about.
        QTRY_COMPARE(dropped.count(), 1);
        QCOMPARE(package.count(), 0);
        QStringList gathered;
        for (const std::u16string& path : window->workflow->files())
            gathered.append(QString::fromStdU16String(path));
        gathered.sort();
        QCOMPARE(gathered, paths);
        QCOMPARE(window->side, MainWindow::Side::Encrypt);
    }

    void dropsOutsideTheDropAreaOrWithoutUrlsAreRefused()
    {
        QMimeData text;
        text.setText("just text");
        const QPoint onArea =
            window->ui->dropBoxLabel->mapTo(window.get(), window->ui->dropBoxLabel->rect().center());
        QDropEvent noUrls(onArea, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
        QSignalSpy dropped(window->workflow, &PackageWorkflow::filesAdded);
        window->dropEvent(&noUrls);
        QVERIFY(!noUrls.isAccepted());

        QMimeData files;
        files.setUrls({QUrl::fromLocalFile("/tmp/x.txt")});
        const QPoint onButton = window->ui->BtnEncDec->mapTo(window.get(), QPoint(2, 2));
        QDragEnterEvent enter(onButton, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        window->dragEnterEvent(&enter);
        QVERIFY(!enter.isAccepted());
        QCoreApplication::processEvents();
        QCOMPARE(dropped.count(), 0);
    }

    void newNamesThePackageAndCloseRestoresTheTitleAndRecipients()
    {
        prompts->replyPath(home->filesFolder() + "/report.final");
        window->ui->act_MW_create_package->trigger();
        QCOMPARE(window->workflow->packagePath(), home->filesFolder() + "/report.final.pxa");
        QCOMPARE(window->windowTitle(), QStringLiteral("Parcelix - report.final.pxa"));
        QCOMPARE(packageActions(), QList<bool>({false, false, true, true, true}));

        selectContacts(window->contactsList(), {"Alice", "Carol"});
        window->panel->moveToRecipients();
        QCOMPARE(itemTexts(window->recipientsList()), QStringList({"Alice", "Carol"}));
        window->ui->act_MW_close_package->trigger();
        // The recipients return to the end of the contacts list with their data.
        QCOMPARE(window->recipientsList()->count(), 0);
        QCOMPARE(itemTexts(window->contactsList()), QStringList({"Bob", "Alice", "Carol"}));
        QVERIFY(itemData(window->contactsList()->item(1)).isOwner);
        QVERIFY(itemData(window->contactsList()->item(2)).record);
        QCOMPARE(window->windowTitle(), QStringLiteral("Parcelix"));
        QCOMPARE(packageActions(), QList<bool>({true, true, true, true, false}));

        // A cancelled save dialog changes nothing.
        prompts->replyPath(QString());
        window->ui->act_MW_create_package->trigger();
        QCOMPARE(window->windowTitle(), QStringLiteral("Parcelix"));
        QCOMPARE(packageActions(), QList<bool>({true, true, true, true, false}));
    }

    void editYourProfileFindsTheOwnerInEitherList()
    {
        selectContacts(window->contactsList(), {"Alice"});
        window->panel->moveToRecipients();
        QCOMPARE(itemTexts(window->recipientsList()), QStringList{"Alice"});
        // The details dialog comes up for the owner (closed again at once).
        QTimer::singleShot(0, [] {
            QWidget* dialog = QApplication::activeModalWidget();
            QVERIFY(dialog);
            QVERIFY(dialog->windowTitle().endsWith("Alice"));
            dialog->close();
        });
        window->on_EditYourProfile();
    }

    void aboutShowsTheProductVersionAndLinks()
    {
        // The callback copies what it sees into locals because the dialog is closed before
        // trigger() returns. If no dialog came up, modal stays false and the check below fails.
        QString product, links;
        bool modal = false;
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            modal = dialog->isModal();
            product = dialog->findChild<QLabel*>("productLabel")->text();
            links = dialog->findChild<QLabel*>("linksLabel")->text();
            dialog->close();
        });
        window->ui->act_MW_about->trigger();
        QVERIFY(modal);
        QCOMPARE(product, QStringLiteral("Parcelix 1.0"));
        QVERIFY(links.contains(QLatin1String(AppConstants::HomeAddress)));
        QVERIFY(links.contains(QStringLiteral("/files/support.html")));
    }

    // The window closed twice while the worker waits for an answer to an
    // error question: neither close waits for the worker (which waits for
    // this thread); the window goes once the worker has ended.
    void closingTwiceWhileTheWorkerWaitsDoesNotBlock()
    {
        const QString present = home->filesFolder() + "/b.txt";
        QFile file(present);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("content");
        file.close();
        window->workflow->files().insert((home->filesFolder() + "/a-missing.txt").toStdU16String());
        window->workflow->files().insert(present.toStdU16String());
        selectContacts(window->contactsList(), {"Bob"});
        window->panel->moveToRecipients();
        window->workflow->setPackagePath(home->filesFolder() + "/out.pxa");

        HeldPrompts held;
        int questions = 0;
        bool closedWhileAsked = true;
        held.onMessage = [&](const UserPrompts::Message&) -> UserPrompts::Answer {
            ++questions;
            closedWhileAsked = window->workflow->thread()->isRunning() && !window->close() && !window->close()
                && window->isVisible();
            return UserPrompts::Answer{QMessageBox::NoButton, 0}; // Continue
        };
        UserPrompts::install(&held);
        QSignalSpy closing(window.get(), &MainWindow::pxaClosing);
        window->on_BtnEncDec_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
        UserPrompts::install(prompts.get());
        QCOMPARE(questions, 1);
        QVERIFY(closedWhileAsked);
        QCOMPARE(closing.count(), 1);
        QVERIFY(!window->workflow->thread()->isRunning());
    }

    void closingDuringAnOperationStopsItFirstWithoutBlocking()
    {
        // A large source file keeps the worker busy for many reports.
        const QString source = home->filesFolder() + "/big.bin";
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(64 * 1024 * 1024));
        }
        window->workflow->files().insert(source.toStdU16String());
        window->workflow->engine().setFiles(window->workflow->files());
        window->workflow->engine().setPackagePath((home->filesFolder() + "/out.pxa").toStdU16String());
        window->workflow->engine().setRecipients({window->ownRecord});
        window->workflow->thread()->setJob(PackageThread::Create);
        QSignalSpy closing(window.get(), &MainWindow::pxaClosing);
        window->workflow->thread()->start();
        QVERIFY(window->workflow->thread()->isRunning());

        // Asked first; No (the default) keeps the work and the window.
        prompts->replyButton(QMessageBox::No);
        QVERIFY(!window->close());
        QCOMPARE(prompts->asked().last().text, QStringLiteral("An operation is running. Stop it and quit?"));
        QCOMPARE(prompts->asked().last().message.defaultButton, QMessageBox::No);
        QVERIFY(!window->workflow->closePending());
        QVERIFY(!window->workflow->stopRequested());
        prompts->replyButton(QMessageBox::Yes);
        QVERIFY(!window->close());
        QVERIFY(window->workflow->closePending());
        QVERIFY(window->workflow->stopRequested());
        // Asking again while the worker stops neither blocks nor closes.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 20000);
        QCOMPARE(closing.count(), 1);
        QVERIFY(!window->workflow->thread()->isRunning());
        QVERIFY(!window->workflow->thread()->result().ok());
        QVERIFY(!QFileInfo::exists(home->filesFolder() + "/out.pxa"));
    }
};

// The class with Q_OBJECT is defined in a .cpp, so its generated moc code has to be included
// below; without it the program would not link.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
