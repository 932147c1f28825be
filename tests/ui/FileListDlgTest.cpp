/*
 * Drives the file list dialog through its tree widget: fills a file set, expands, selects, removes
 * and drops, then compares the set with the tree. The dialog works on a pointer to the test's own
 * set, so its changes can be read there directly. Folder items get their children only on
 * expansion, so a test has to expand from the root before it can look an item up, and an item
 * pointer is good only until that item is removed. Drops may finish later than the event that
 * brings them, so those tests poll the count.
 */
#include "files/FileListDlg.h"
#include "files/FilePaths.h"
#include "support/ScratchHome.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTreeWidget>
#include <QtTest>

using PxaUtils::FileSet;

namespace {

FileSet setOf(const QStringList& paths)
{
    FileSet set;
    for (const QString& p : paths)
        set.insert(FilePaths::toEngine(p));
    return set;
}

QStringList pathsOf(const FileSet& set)
{
    QStringList out;
    for (const auto& e : set)
        out.append(FilePaths::toQString(e));
    return out;
}

QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList out;
    for (int i = 0; i < item->childCount(); ++i)
        out.append(item->child(i)->text(0));
    return out;
}

// Finds only items that already exist, so the parent must have been expanded before. The text must
// match exactly, case included, and may be empty; null means no such child.
QTreeWidgetItem* childNamed(QTreeWidgetItem* item, const QString& text)
{
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == text)
            return item->child(i);
    }
    return nullptr;
}

// Walks from the root down the given texts, expanding on the way.
QTreeWidgetItem* expandTo(QTreeWidget* tree, const QStringList& texts)
{
    QTreeWidgetItem* item = tree->invisibleRootItem();
    for (const QString& text : texts) {
        item = childNamed(item, text);
        if (!item)
            return nullptr;
        // Expanding fills the folder within this call, and the next round's lookup depends on it.
        item->setExpanded(true);
    }
    return item;
}

// Drags the URLs from outside onto the tree and drops them; a drop reaches
// the widget that accepted the drag's entry.
void dropUrls(QWidget* target, const QList<QUrl>& urls)
{
    // Lives on this stack frame while the events hold only a pointer to it, so the receiver has to
    // take the URLs out while it handles the drop.
    QMimeData data;
    data.setUrls(urls);
    // A tree widget is a scroll area, and its drag and drop events arrive at the viewport inside
    // it.
    auto* viewport = target->findChild<QTreeWidget*>()->viewport();
    const QPoint at(5, 5);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
}

} // namespace

class FileListDlgTest : public QObject {
    Q_OBJECT
private:
    ScratchHome home;

    static QTreeWidget* treeOf(FileListDlg& dlg) { return dlg.findChild<QTreeWidget*>(QStringLiteral("fileTreeWidget")); }

private slots:
    void fillsOnExpansionInCodeUnitOrder()
    {
        // D and d, and b.txt and B.txt, differ only in case, so a comparison that ignored case
        // would merge or reorder them.
        FileSet files = setOf({"/D/a/x.txt", "/D/b.txt", "/D/B.txt", "/E/c.txt", "/d/z.txt"});
        FileListDlg dlg(&files, nullptr);
        QTreeWidget* tree = treeOf(dlg);
        QCOMPARE(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("/"));
        // The user role holds an item's full path, with a slash at the end for folders and none
        // for files. That slash is what tells "/D/a/" from a file "/D/a".
        QCOMPARE(root->data(0, Qt::UserRole).toString(), QStringLiteral("/"));
        QCOMPARE(root->childCount(), 0); // filled only on expansion

        QTreeWidgetItem* d = expandTo(tree, {"/", "D"});
        // Capitals come before small letters: D is 0x44, E 0x45, d 0x64. By the same order folder
        // a (0x61) falls between B.txt (0x42) and b.txt (0x62), so folders are not grouped ahead
        // of files.
        QCOMPARE(childTexts(root), (QStringList{"D", "E", "d"}));
        QCOMPARE(d->data(0, Qt::UserRole).toString(), QStringLiteral("/D/"));
        // Code-unit order; paths compare exactly, so /d/z.txt is only below /d/.
        QCOMPARE(childTexts(d), (QStringList{"B.txt", "a", "b.txt"}));
        QCOMPARE(childTexts(expandTo(tree, {"/", "d"})), QStringList{"z.txt"});
        QTreeWidgetItem* a = childNamed(d, "a");
        QTreeWidgetItem* b = childNamed(d, "b.txt");
        QCOMPARE(a->data(0, Qt::UserRole).toString(), QStringLiteral("/D/a/"));
        // The folder has no child items yet, and under Qt's default policy an item without
        // children shows no arrow, which would leave the user nothing to click to fill it.
        QCOMPARE(a->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QCOMPARE(b->data(0, Qt::UserRole).toString(), QStringLiteral("/D/b.txt"));
        QCOMPARE(b->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicator);

        // A second expansion does not refill.
        d->setExpanded(false);
        d->setExpanded(true);
        QCOMPARE(d->childCount(), 3);
        // The same item pointer shows that the old item was kept rather than replaced by an equal
        // one.
        QCOMPARE(childNamed(d, "b.txt"), b);
    }

    void fileIconsAreCachedBySuffixAsWritten()
    {
        FileSet files = setOf({"/D/a.doc", "/D/b.doc", "/D/Report.DOC", "/D/tool.exe", "/D/README"});
        FileListDlg dlg(&files, nullptr);
        expandTo(treeOf(dlg), {"/", "D"});
        // Five files leave two keys: a.doc and b.doc share "doc", while Report.DOC gets "DOC"
        // because the suffix is not lowered. Sorting makes the check independent of the cache's
        // own order.
        QStringList keys = dlg.iconCache.keys();
        keys.sort();
        // Programs carry their own icons and files without a suffix take the
        // generic one: neither is cached.
        QCOMPARE(keys, (QStringList{"DOC", "doc"}));
    }

    void networkStylePathShowsEmptyComponent()
    {
        // Split at the slashes this gives "/", an empty name, "server", "share" and "f.txt". The
        // empty name gets an item of its own, whose path is "//".
        FileSet files = setOf({"//server/share/f.txt"});
        FileListDlg dlg(&files, nullptr);
        QTreeWidget* tree = treeOf(dlg);
        QTreeWidgetItem* empty = expandTo(tree, {"/", ""});
        QVERIFY(empty);
        QCOMPARE(empty->data(0, Qt::UserRole).toString(), QStringLiteral("//"));
        QTreeWidgetItem* server = expandTo(tree, {"/", "", "server", "share"});
        QVERIFY(server);
        QCOMPARE(childTexts(server), QStringList{"f.txt"});
        // The jump has to pass through the empty component as well; skipping it would look for
        // "/server/" and find nothing.
        dlg.goToPath("//server/share/f.txt");
        QCOMPARE(tree->selectedItems().size(), 1);
        QCOMPARE(tree->selectedItems().first()->data(0, Qt::UserRole).toString(), QStringLiteral("//server/share/f.txt"));
    }

    void removesFoldersAndFilesByTheirExactPath()
    {
        // The names are chosen to catch loose matching: "/D/ab.txt" begins with "/D/a" but not
        // with "/D/a/", and a and A, b.txt and B.txt, photos and Photos differ only in case.
        FileSet files = setOf({"/D/a/x.txt", "/D/a/sub/deep/y.txt", "/D/A/z.txt", "/D/ab.txt", "/D/b.txt", "/D/B.txt",
                               "/D/c/k.txt", "/h/photos/b.jpg", "/h/Photos/a.jpg"});
        FileListDlg dlg(&files, nullptr);
        QTreeWidget* tree = treeOf(dlg);
        QTreeWidgetItem* d = expandTo(tree, {"/", "D"});

        // Nothing selected: nothing happens.
        dlg.on_remove();
        QCOMPARE(files.count(), std::size_t(9));

        // Folder "a" (never expanded) and file "b.txt" in one go; "c" is
        // selected together with its child, which goes with it.
        QTreeWidgetItem* c = expandTo(tree, {"/", "D", "c"});
        childNamed(c, "k.txt")->setSelected(true);
        c->setSelected(true);
        // This folder's files have no items in the tree, so they can only be found in the set by
        // their path: everything below "/D/a/", down to sub/deep/y.txt.
        childNamed(d, "a")->setSelected(true);
        childNamed(d, "b.txt")->setSelected(true);
        dlg.on_remove();
        // Of nine files, a/x.txt, a/sub/deep/y.txt, b.txt and c/k.txt are gone, which leaves five.
        // P (0x50) sorts before p (0x70).
        QCOMPARE(pathsOf(files), (QStringList{"/D/A/z.txt", "/D/B.txt", "/D/ab.txt", "/h/Photos/a.jpg", "/h/photos/b.jpg"}));
        QCOMPARE(childTexts(d), (QStringList{"A", "B.txt", "ab.txt"}));

        // "Photos" and "photos" are two folders: each shows and removes its own files.
        QCOMPARE(childTexts(expandTo(tree, {"/", "h", "Photos"})), QStringList{"a.jpg"});
        QTreeWidgetItem* lower = expandTo(tree, {"/", "h", "photos"});
        QCOMPARE(childTexts(lower), QStringList{"b.jpg"});
        // Cleared so that the removal takes only the item selected next, whatever the last one
        // left selected.
        tree->clearSelection();
        childNamed(lower, "b.jpg")->setSelected(true);
        dlg.on_remove();
        QVERIFY(!FilePaths::contains(files, "/h/photos/b.jpg"));
        tree->clearSelection();
        childNamed(expandTo(tree, {"/", "h"}), "Photos")->setSelected(true);
        dlg.on_remove();
        QCOMPARE(pathsOf(files), (QStringList{"/D/A/z.txt", "/D/B.txt", "/D/ab.txt"}));
    }

    void removesAFolderSelectedBeforeAFileInsideIt()
    {
        // The folder comes first in the selection and its file after it:
        // deleting the folder deletes the file's item too, which must not be
        // looked at afterwards (under AddressSanitizer this was a use after free).
        FileSet files = setOf({"/D/c/k.txt", "/D/c/l.txt", "/D/e.txt"});
        FileListDlg dlg(&files, nullptr);
        QTreeWidget* tree = treeOf(dlg);
        QTreeWidgetItem* c = expandTo(tree, {"/", "D", "c"});
        tree->setCurrentItem(c, 0, QItemSelectionModel::ClearAndSelect);
        // Select adds to the selection, where ClearAndSelect in the call before starts a new one,
        // so the folder stays selected ahead of its file.
        tree->setCurrentItem(childNamed(c, "l.txt"), 0, QItemSelectionModel::Select);
        // Guards the set-up: were the file first in the list, the test would pass without trying
        // the order it is about.
        QCOMPARE(tree->selectedItems().first(), c);
        dlg.on_remove();
        QCOMPARE(pathsOf(files), QStringList{"/D/e.txt"});
        QCOMPARE(childTexts(expandTo(tree, {"/", "D"})), QStringList{"e.txt"});
    }

    void namesThatAreNotTextAreShownAndRemovedExactly()
    {
        // A backslash and a byte that is not UTF-8 as the engine holds them.
        const QString backslash = FilePaths::toQString(u"/n/a\uF05Cb.txt");
        const QString latin1 = FilePaths::toQString(u"/n/caf\xDCE9.txt");
        FileSet files = setOf({backslash, latin1});
        FileListDlg dlg(&files, nullptr);
        QTreeWidget* tree = treeOf(dlg);
        QTreeWidgetItem* n = expandTo(tree, {"/", "n"});
        // U+F05C is shown as the backslash it stands for, and the lone surrogate as U+FFFD. The
        // shown text no longer identifies the file, so a removal that built its path from it would
        // miss.
        QCOMPARE(childTexts(n), (QStringList{QStringLiteral("a\\b.txt"), QStringLiteral("caf\uFFFD.txt")}));
        n->child(1)->setSelected(true);
        dlg.on_remove();
        QCOMPARE(pathsOf(files), QStringList{backslash});
        dlg.goToPath(backslash);
        QCOMPARE(tree->selectedItems().size(), 1);
    }

    void dropAddsBelowExpandedFoldersOnly()
    {
        const QString base = home.makeFolder("drop");
        const QString seen = home.writeFile("drop/seen/a.txt");
        const QString hidden = home.writeFile("drop/closed/b.txt");
        FileSet files = setOf({seen, hidden});
        FileListDlg dlg(&files, nullptr);
        QTreeWidget* tree = treeOf(dlg);
        dlg.goToPath(seen); // expands every folder down to seen/
        // The selected item is a.txt; its parent is seen/ and the parent of that is drop/.
        QTreeWidgetItem* baseItem = tree->selectedItems().first()->parent()->parent();
        QCOMPARE(baseItem->data(0, Qt::UserRole).toString(), base + "/");
        QCOMPARE(childTexts(baseItem), (QStringList{"closed", "seen"}));

        const QString fresh = home.writeFile("drop/fresh/f.txt");
        const QString belowClosed = home.writeFile("drop/closed/c.txt");
        // Two of the four URLs are new files, one is already listed and the web address names no
        // local file, so the count goes from 2 to 4.
        dropUrls(&dlg, {QUrl::fromLocalFile(fresh), QUrl::fromLocalFile(belowClosed), QUrl::fromLocalFile(seen),
                        QUrl("https://example.com/x.txt")});
        QTRY_COMPARE(files.count(), std::size_t(4));
        QVERIFY(FilePaths::contains(files, fresh));
        QVERIFY(FilePaths::contains(files, belowClosed));
        // The new folder is appended, unexpanded and empty; the file below
        // the never-expanded folder gets no item until it is expanded.
        QCOMPARE(childTexts(baseItem), (QStringList{"closed", "seen", "fresh"}));
        QTreeWidgetItem* freshItem = childNamed(baseItem, "fresh");
        QCOMPARE(freshItem->childCount(), 0);
        QCOMPARE(freshItem->data(0, Qt::UserRole).toString(), base + "/fresh/");
        QTreeWidgetItem* closed = childNamed(baseItem, "closed");
        QCOMPARE(closed->childCount(), 0);
        // The first expansion reads the set as it is now, so the file from the start and the
        // dropped one appear together.
        closed->setExpanded(true);
        QCOMPARE(childTexts(closed), (QStringList{"b.txt", "c.txt"}));

        // Dropping what is already listed changes nothing.
        dropUrls(&dlg, {QUrl::fromLocalFile(seen)});
        // No change is expected, so there is no condition to poll for; the fixed wait gives a
        // wrong change time to show.
        QTest::qWait(200);
        QCOMPARE(files.count(), std::size_t(4));
        QCOMPARE(childTexts(baseItem).size(), 3);
    }

    void dropIntoEmptyListCreatesOnlyTopLevel()
    {
        const QString f = home.writeFile("empty/one.txt");
        FileSet files;
        FileListDlg dlg(&files, nullptr);
        dropUrls(&dlg, {QUrl::fromLocalFile(f)});
        QTRY_COMPARE(files.count(), std::size_t(1));
        QTreeWidget* tree = treeOf(dlg);
        QCOMPARE(tree->topLevelItemCount(), 1);
        // The root item is made by the drop but not expanded, so it stays without children until
        // goToPath() opens the way down to the file.
        QCOMPARE(tree->topLevelItem(0)->childCount(), 0);
        dlg.goToPath(f);
        QCOMPARE(tree->selectedItems().first()->data(0, Qt::UserRole).toString(), f);
    }
};

QTEST_MAIN(FileListDlgTest)
#include "FileListDlgTest.moc"
