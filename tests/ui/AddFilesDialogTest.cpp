#include "files/AddFilesDialog.h"
#include "support/ScratchHome.h"

#include <QFileSystemModel>
#include <QPushButton>
#include <QTreeView>
#include <QtTest>

// The dialog over the real file system: a folder P holding only F, and F
// holding a.txt, b.txt, an expanded folder "open" and a loaded but collapsed
// folder "closed".
class AddFilesDialogTest : public QObject {
    Q_OBJECT
private:
    ScratchHome home;
    QStringList chosen;
    std::unique_ptr<AddFilesDialog> dialog;
    QTreeView* tree = nullptr;
    QFileSystemModel* model = nullptr;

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
    }

    void init()
    {
        chosen = QStringList{"kept"};
        dialog = std::make_unique<AddFilesDialog>(&chosen, nullptr);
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
