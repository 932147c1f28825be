/*
 * Checks file search at two levels: SearchingDialog, which fills a result list from a FileSet, and
 * FileListDlg, which steps through such results in its tree. The dialog tests call start() and
 * read the results directly. The list tests go through search(), which types a text, clicks the
 * button and returns the path of the row that ends up selected. Repeating a text moves on to the
 * next result, so the order of the search() calls within a test matters. Messages are captured by
 * ScriptedPrompts, which must exist before the click that raises them.
 */
#include "files/FileListDlg.h"
#include "files/FilePaths.h"
#include "files/SearchingDialog.h"
#include "support/ScratchHome.h"
#include "support/ScriptedPrompts.h"

#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using PxaUtils::FileSet;

namespace {

// Paths go through the same conversion as real input. Results come back in the order of the set,
// not in the order listed here.
FileSet setOf(const QStringList& paths)
{
    FileSet set;
    for (const QString& p : paths)
        set.insert(FilePaths::toEngine(p));
    return set;
}

// Types the text and presses the search button; returns the selected path.
QString search(FileListDlg& dlg, const QString& text)
{
    // An unchanged text is left alone, so that a repeated call stands for pressing the button
    // again and nothing else.
    auto* box = dlg.findChild<QLineEdit*>(QStringLiteral("fileSearchBox"));
    if (box->text() != text)
        box->setText(text);
    dlg.findChild<QToolButton*>(QStringLiteral("searchButton"))->click();
    const auto selected = dlg.findChild<QTreeWidget*>()->selectedItems();
    // Anything other than exactly one selected row gives a null string, so a failed search cannot
    // pass for a found path.
    return selected.size() == 1 ? selected.first()->data(0, Qt::UserRole).toString() : QString();
}

} // namespace

class SearchTest : public QObject {
    Q_OBJECT
private:
    ScratchHome home;

private slots:
    void matchesFileNamesOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // "/D/report/a.txt" has the word in its folder only; its file name is "a.txt", so it must
        // not be listed.
        QTest::newRow("folder names are not matched") << "report" << QStringList{"/D/x/report.txt"};
        QTest::newRow("case ignored") << "REP" << QStringList{"/D/x/report.txt"};
        QTest::newRow("suffix, set order") << ".TXT"
                                           << QStringList{"/D/report/a.txt", "/D/x/report.txt", "/D/y/notes.TXT"};
        QTest::newRow("no match") << "zzz" << QStringList{};
        // The file set holds a backslash in a name as U+F05C; it is found as typed.
        QTest::newRow("backslash as shown") << "s\\b" << QStringList{QString::fromStdU16String(u"/D/z/s\uF05Cb.doc")};
    }
    void matchesFileNamesOnly()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        FileSet files = setOf({"/D/x/report.txt", "/D/report/a.txt", "/D/y/notes.TXT", "/D/z/b.doc",
                               QString::fromStdU16String(u"/D/z/s\uF05Cb.doc")});
        QStringList results;
        SearchingDialog dialog(nullptr);
        // start() returns when the search is over, so the results can be compared at once.
        dialog.start(&files, &results, text);
        QVERIFY(!dialog.wasCancelled());
        QCOMPARE(results, expected);
    }

    void cancelledSearchStopsBeforeTheNextElement()
    {
        FileSet files = setOf({"/a/x.txt", "/a/y.txt"});
        QStringList results;
        SearchingDialog dialog(nullptr);
        // Cancelling before start() shows that start() does not clear the flag: it is looked at
        // before the first element, so even "/a/x.txt" is not added.
        dialog.on_cancelBtn_clicked();
        dialog.start(&files, &results, "txt");
        QVERIFY(dialog.wasCancelled());
        QVERIFY(results.isEmpty());
    }

    void cyclesThroughResultsAndSearchesAfreshAfterChanges()
    {
        ScriptedPrompts prompts;
        const QString a = home.writeFile("s/one/a.txt");
        const QString b = home.writeFile("s/two/deep/b.txt");
        const QString c = home.writeFile("s/c.txt");
        const QString other = home.writeFile("s/other.doc");
        FileSet files = setOf({a, b, c, other});
        // Set order is s/c.txt, s/one/a.txt, s/other.doc, s/two/deep/b.txt, so ".txt" visits c, a,
        // b and then wraps round to c.
        FileListDlg dlg(&files, nullptr);

        // Results below never expanded folders are revealed by expanding them.
        QCOMPARE(search(dlg, ".txt"), c);
        QCOMPARE(search(dlg, ".txt"), a);
        QCOMPARE(search(dlg, ".txt"), b);
        QCOMPARE(search(dlg, ".txt"), c);
        // One character more: a new search, starting at the first result.
        QCOMPARE(search(dlg, ".tx"), c);

        // Adding a matching file keeps the earlier results for the same text.
        const QString added = home.writeFile("s/added.txt");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(added)});
        auto* viewport = dlg.findChild<QTreeWidget*>()->viewport();
        // Enter followed by drop is the sequence a real drag gives the viewport.
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        // The drop may be worked off after sendEvent returns, so the count is polled: four files
        // and the new one make 5.
        QTRY_COMPARE(files.count(), std::size_t(5));
        // The last hit for ".tx" was c, so the kept results go on with a, b and c. A fresh search
        // would have started with added.txt.
        QCOMPARE(search(dlg, ".tx"), a);
        QCOMPARE(search(dlg, ".tx"), b);
        QCOMPARE(search(dlg, ".tx"), c);
        // A changed text finds the new file too (set order: added.txt first).
        QCOMPARE(search(dlg, ".txt"), added);

        // A removal makes the same text search afresh.
        dlg.goToPath(added);
        dlg.on_remove();
        QCOMPARE(search(dlg, ".txt"), c);
        QCOMPARE(search(dlg, ".txt"), a);
        // Neither wrapping round nor the drop and the removal may bring up a message.
        QCOMPARE(prompts.asked().size(), 0);
    }

    void emptyListAndNoResultGiveTheirMessages()
    {
        ScriptedPrompts prompts;
        FileSet empty;
        FileListDlg emptyDlg(&empty, nullptr);
        // The text must not be empty: the button would be disabled, and click() on a disabled
        // button does nothing.
        search(emptyDlg, "x");
        QCOMPARE(prompts.asked().size(), 1);
        QCOMPARE(prompts.asked().at(0).title, QStringLiteral("Find in Files"));
        QCOMPARE(prompts.asked().at(0).text, QStringLiteral("File list is empty"));
        QCOMPARE(prompts.asked().at(0).message.icon, QMessageBox::Warning);

        FileSet files = setOf({"/D/a.txt"});
        FileListDlg dlg(&files, nullptr);
        search(dlg, "zzz");
        search(dlg, "zzz"); // the empty result is kept and reported again
        // One message for the empty list and one for each of the two failed searches make 3, so
        // index 2 is the repeated one.
        QCOMPARE(prompts.asked().size(), 3);
        QCOMPARE(prompts.asked().at(2).text, QStringLiteral("No results found for: \"zzz\""));
        QCOMPARE(prompts.asked().at(2).message.icon, QMessageBox::Information);
    }

    void searchButtonFollowsTheText()
    {
        FileSet files;
        FileListDlg dlg(&files, nullptr);
        auto* box = dlg.findChild<QLineEdit*>(QStringLiteral("fileSearchBox"));
        auto* button = dlg.findChild<QToolButton*>(QStringLiteral("searchButton"));
        // The box starts empty, so the button must be disabled before any change of text has been
        // signalled.
        QVERIFY(!button->isEnabled());
        box->setText("a");
        QVERIFY(button->isEnabled());
        box->setText(QString());
        QVERIFY(!button->isEnabled());
    }
};

QTEST_MAIN(SearchTest)
#include "SearchTest.moc"
