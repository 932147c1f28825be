#include "files/AddFilesDialog.h"
#include "files/FolderPlaces.h"
#include "support/ScratchHome.h"

#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

// The dialog over the real file system, in a scratch home that is also
// HOME: a folder P holding only F, and F holding a.txt, b.txt, an expanded
// folder "open" and a loaded but collapsed folder "closed".
class AddFilesDialogTest : public QObject {
    Q_OBJECT
private:
    ScratchHome home;
    QStringList chosen;
    std::unique_ptr<AddFilesDialog> dialog;
    QTreeView* tree = nullptr;
    QFileSystemModel* model = nullptr;

    QByteArray oldHome;

    QModelIndex at(const QString& relative) const
    {
        return model->index(relative == "." ? home.path() : home.path() + "/" + relative);
    }
    bool selected(const QString& relative) const { return tree->selectionModel()->isSelected(at(relative)); }
    void setSelected(const QString& relative, bool on)
    {
        tree->selectionModel()->select(at(relative), on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
    }
    bool expandLoaded(const QString& relative, int rows)
    {
        tree->expand(at(relative));
        if (model->canFetchMore(at(relative)))
            model->fetchMore(at(relative));
        return QTest::qWaitFor([&] { return model->rowCount(at(relative)) == rows; }, 5000);
    }

private slots:
    void initTestCase()
    {
        for (const char* f : {"P/F/a.txt", "P/F/b.txt", "P/F/open/o.txt", "P/F/closed/c.txt", "L/x.txt", "L/y.txt"})
            home.writeFile(f);
        oldHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home.path()));
    }
    void cleanupTestCase() { qputenv("HOME", oldHome); }

    void init()
    {
        chosen = QStringList{"kept"};
        dialog = std::make_unique<AddFilesDialog>(&chosen, nullptr);
        dialog->showFolder(home.path());
        tree = dialog->findChild<QTreeView*>("filesTree");
        model = qobject_cast<QFileSystemModel*>(tree->model());
        dialog->show();
        // The home's own listing holds L and the data folders beside P.
        QVERIFY(expandLoaded(".", 5));
        QVERIFY(expandLoaded("P", 1));
        QVERIFY(expandLoaded("P/F", 4));
        QVERIFY(expandLoaded("P/F/open", 1));
        QVERIFY(expandLoaded("P/F/closed", 1));
        tree->collapse(at("P/F/closed"));
    }

    void cleanup() { dialog.reset(); }

    // First of all (the run remembers where the last choice came from): a
    // dialog starts in the home folder, and after a choice with OK where
    // that choice came from.
    void startsInTheHomeFolderThenWhereTheLastChoiceCameFrom()
    {
        QStringList list;
        AddFilesDialog first(&list, nullptr);
        QCOMPARE(first.shownFolder(), home.path());
        first.findChild<QLineEdit*>("pathEdit")->setText("P/F/a.txt");
        QTest::keyClick(first.findChild<QLineEdit*>("pathEdit"), Qt::Key_Return);
        first.findChild<QPushButton*>("OKButton")->click();
        QCOMPARE(list, QStringList{home.path() + "/P/F/a.txt"});
        AddFilesDialog second(&list, nullptr);
        QCOMPARE(second.shownFolder(), home.path() + "/P/F");
        QCOMPARE(second.findChild<QLineEdit*>("pathEdit")->text(), home.path() + "/P/F");
    }

    // The path field: a folder becomes the tree's top, a file is shown
    // selected in its folder; relative to the folder shown, "~" for home, a
    // pasted file: URL, spaces around; a name of nothing says so and stays.
    // Enter there never presses OK.
    void pathFieldGoesWhereItSays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("shownChosen");
        QTest::newRow("home and below") << "~/P" << "P" << QString();
        QTest::newRow("relative") << "P/F" << "P/F" << QString();
        QTest::newRow("absolute") << "HOME/L" << "L" << QString();
        QTest::newRow("spaces around") << "  L  " << "L" << QString();
        QTest::newRow("a file as a URL") << "file://HOME/P/F/b.txt" << "P/F" << "P/F/b.txt";
        QTest::newRow("nothing there") << "nowhere" << "." << QString();
    }
    void pathFieldGoesWhereItSays()
    {
        QFETCH(QString, typed);
        QFETCH(QString, top);
        QFETCH(QString, shownChosen);
        auto* field = dialog->findChild<QLineEdit*>("pathEdit");
        auto* message = dialog->findChild<QLabel*>("pathMessage");
        setSelected("P/F/a.txt", true);
        field->setText(typed.replace("HOME", home.path()));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QCOMPARE(chosen, QStringList{"kept"});
        QCOMPARE(dialog->shownFolder(), top == "." ? home.path() : home.path() + "/" + top);
        QCOMPARE(model->filePath(tree->rootIndex()), dialog->shownFolder());
        QCOMPARE(message->isVisible(), top == ".");
        if (top == ".") {
            QVERIFY(message->text().contains(home.path() + "/nowhere"));
            QVERIFY(selected("P/F/a.txt")); // nothing changed
            return;
        }
        // A new top clears what was chosen elsewhere: the tree shows all of it.
        const QModelIndexList chosenNow = tree->selectionModel()->selectedIndexes();
        QCOMPARE(chosenNow.size(), shownChosen.isEmpty() ? 0 : 1);
        if (!shownChosen.isEmpty())
            QCOMPARE(model->filePath(chosenNow.first()), home.path() + "/" + shownChosen);
    }

    void placesAndUpSetTheTop()
    {
        auto* places = dialog->findChild<QListWidget*>("placesList");
        QVERIFY(places->count() >= 1);
        QCOMPARE(places->item(0)->text(), QStringLiteral("Home"));
        dialog->showFolder(home.path() + "/P/F");
        QTest::mouseClick(dialog->findChild<QPushButton*>("upButton"), Qt::LeftButton);
        QCOMPARE(dialog->shownFolder(), home.path() + "/P");
        QTest::mouseClick(places->viewport(), Qt::LeftButton, {}, places->visualItemRect(places->item(0)).center());
        QCOMPARE(dialog->shownFolder(), home.path());
        QCOMPARE(model->filePath(tree->rootIndex()), home.path());
    }

    void placesAreHomeAndTheVolumesTheUserMounted()
    {
        const QList<FolderPlaces::Mount> mounts{
            {"/", "/", true},
            {"/boot/efi", "/boot/efi", true},
            {"/home", "/home", true},
            {"/media/ann/STICK", "STICK", true},
            {"/run/media/ann/Disk", "", true},
            {"/run/user/1000/doc", "/run/user/1000/doc", true},
            {"/mnt/backup", "/mnt/backup", true},
            {"/mnt/gone", "gone", false},
            {"/snap/core/1", "/snap/core/1", true},
            {"/home/ann", "/home/ann", true},
            {"/home/ann/remote", "remote", true},
        };
        const QList<FolderPlaces::Place> expected{{"Home", "/home/ann"},
                                                  {"STICK", "/media/ann/STICK"},
                                                  {"Disk", "/run/media/ann/Disk"},
                                                  {"backup", "/mnt/backup"},
                                                  {"remote", "/home/ann/remote"}};
        QCOMPARE(FolderPlaces::from("/home/ann/", mounts), expected);
    }

    // Choosing all that the top folder shows is not choosing the top folder:
    // its name, and the folders above it, would go into the package.
    void theTopFolderIsNeverChosenByItsContents()
    {
        const QModelIndex top = tree->rootIndex();
        for (int row = 0; row < model->rowCount(top); ++row)
            tree->selectionModel()->select(model->index(row, 0, top), QItemSelectionModel::Select);
        QVERIFY(!tree->selectionModel()->isSelected(top));
        dialog->findChild<QPushButton*>("OKButton")->click();
        QVERIFY(!chosen.contains(home.path()));
        QVERIFY(chosen.contains(home.path() + "/P"));
    }

    void selectingAnExpandedFolderSelectsWhatIsVisible()
    {
        setSelected("P/F", true);
        for (const char* f : {"P/F/a.txt", "P/F/b.txt", "P/F/open", "P/F/open/o.txt", "P/F/closed"})
            QVERIFY2(selected(f), f);
        QVERIFY(!selected("P/F/closed/c.txt"));
        QVERIFY(selected("P")); // F was P's only child
    }

    void completingAndClearingChildrenWalksUp()
    {
        setSelected("P/F/a.txt", true);
        setSelected("P/F/b.txt", true);
        setSelected("P/F/open", true);
        QVERIFY(!selected("P/F"));
        setSelected("P/F/closed", true);
        QVERIFY(selected("P/F"));
        QVERIFY(selected("P"));
        QVERIFY(!tree->selectionModel()->isSelected(model->index(home.path())));

        setSelected("P/F/open/o.txt", false);
        QVERIFY(!selected("P/F/open"));
        QVERIFY(!selected("P/F"));
        QVERIFY(!selected("P"));
        QVERIFY(selected("P/F/a.txt"));
    }

    void folderStillArrivingIsNotCompletedByItsLoadedChildren()
    {
        // A new file in P that the model has not seen yet: F, P's only loaded
        // child, no longer stands for all of P.
        const QString late = home.writeFile("P/late.txt");
        setSelected("P/F", true);
        QVERIFY(selected("P/F"));
        QVERIFY(!selected("P"));
        QVERIFY(QFile::remove(late));
    }

    void hiddenEntryKeepsAFolderIncomplete()
    {
        // The tree does not show .hidden, so choosing all that it shows of F
        // is not choosing F: F (and above it P) would bring .hidden along.
        const QString hidden = home.writeFile("P/F/.hidden");
        for (const char* f : {"P/F/a.txt", "P/F/b.txt", "P/F/open", "P/F/closed"})
            setSelected(f, true);
        QVERIFY(!selected("P/F"));
        QVERIFY(!selected("P"));
        QVERIFY(QFile::remove(hidden));
    }

    void pendingFolderIsSelectedOnceLoaded()
    {
        setSelected("L", true);
        QCOMPARE(model->rowCount(at("L")), 0);
        tree->expand(at("L"));
        QTRY_VERIFY(selected("L/x.txt") && selected("L/y.txt"));
    }

    void okListsSelectionAndCancelKeepsTheList()
    {
        setSelected("P/F/a.txt", true);
        dialog->findChild<QPushButton*>("OKButton")->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(chosen, (QStringList{"kept", home.path() + "/P/F/a.txt"}));

        init();
        dialog->findChild<QPushButton*>("OKButton")->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(chosen, QStringList{"kept"});

        init();
        setSelected("P/F/a.txt", true);
        dialog->findChild<QPushButton*>("CancelButton")->click();
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(chosen, QStringList{"kept"});
    }
};

QTEST_MAIN(AddFilesDialogTest)
#include "AddFilesDialogTest.moc"
