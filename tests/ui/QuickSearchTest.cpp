/*
 * Drives a QuickSearchLineEdit with synthetic focus and key events, then reads back the rows of an
 * attached QListWidget and the box's own text, font and palette. The prompt is held as the box's
 * ordinary text, so the typing tests send FocusIn first: that empties the box and leaves the typed
 * letters alone in it. Filtering hides rows instead of removing them, so the filter tests compare
 * the texts of the rows not hidden. Each test builds its own box, so no state passes between them.
 */
#include "files/QuickSearchLineEdit.h"

#include <QFocusEvent>
#include <QListWidget>
#include <QtTest>

// The search box above the contacts list: the grey prompt and the filter.
class QuickSearchTest : public QObject {
    Q_OBJECT

    static void focus(QWidget* widget, QEvent::Type type)
    {
        // The boxes are not shown, so focus is simulated. sendEvent delivers synchronously: the
        // box has reacted before the stack event goes out of scope.
        QFocusEvent event(type, Qt::MouseFocusReason);
        QApplication::sendEvent(widget, &event);
    }
    static QStringList visibleTexts(const QListWidget& list)
    {
        QStringList texts;
        for (int row = 0; row < list.count(); ++row)
            if (!list.item(row)->isHidden())
                texts << list.item(row)->text();
        return texts;
    }

private slots:
    void filtersByTextIgnoringCase_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("lower case") << "sale" << QStringList{"Sales", "Wholesale"};
        QTest::newRow("upper case") << "SALE" << QStringList{"Sales", "Wholesale"};
        // A match may start anywhere: "port" is found at index 3 of "Support".
        QTest::newRow("inside a word") << "port" << QStringList{"Support"};
        QTest::newRow("no match") << "xyz" << QStringList{};
    }
    void filtersByTextIgnoringCase()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, visible);
        QListWidget list;
        list.addItems({"Sales", "Support", "Wholesale"});
        QuickSearchLineEdit box;
        box.setPlaceholder("Type here to search");
        box.setFilteredList(&list);
        box.setFilterEnabled(true);
        focus(&box, QEvent::FocusIn);
        QTest::keyClicks(&box, typed);
        QCOMPARE(visibleTexts(list), visible);

        // Deleting the text shows every contact again.
        box.selectAll();
        // With everything selected, one Backspace empties the box in a single edit.
        QTest::keyClick(&box, Qt::Key_Backspace);
        QCOMPARE(visibleTexts(list), (QStringList{"Sales", "Support", "Wholesale"}));
    }

    void filterOffOrPlaceholderFiltersNothing()
    {
        QListWidget list;
        list.addItems({"Sales", "Support"});
        QuickSearchLineEdit box;
        box.setFilteredList(&list);
        box.setPlaceholder("Type here to search"); // setting the prompt is no edit
        box.setFilterEnabled(true);
        // Had the filter stayed on, "sale" would hide "Support"; switched off again, both rows
        // must remain.
        box.setFilterEnabled(false);
        focus(&box, QEvent::FocusIn);
        QTest::keyClicks(&box, "sale");
        QCOMPARE(visibleTexts(list), (QStringList{"Sales", "Support"}));
    }

    void promptComesAndGoesWithFocus()
    {
        QuickSearchLineEdit box;
        box.setPlaceholderColor(Qt::lightGray);
        box.setPlaceholder("Type here to search");
        QCOMPARE(box.text(), QString("Type here to search"));
        QCOMPARE(box.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::lightGray));
        QCOMPARE(box.palette().color(QPalette::Disabled, QPalette::Text), QColor(Qt::lightGray));

        focus(&box, QEvent::FocusIn);
        QVERIFY(box.text().isEmpty());
        QCOMPARE(box.font().style(), QFont::StyleNormal);
        QCOMPARE(box.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::black));

        focus(&box, QEvent::FocusOut);
        QCOMPARE(box.text(), QString("Type here to search"));
        QCOMPARE(box.font().style(), QFont::StyleItalic);
        QCOMPARE(box.palette().color(QPalette::Active, QPalette::Text), QColor(Qt::lightGray));

        // A typed search stays when the focus leaves.
        focus(&box, QEvent::FocusIn);
        // Only an empty box gets the prompt back on FocusOut, so "ann" must survive both focus
        // changes.
        QTest::keyClicks(&box, "ann");
        focus(&box, QEvent::FocusOut);
        QCOMPARE(box.text(), QString("ann"));
        focus(&box, QEvent::FocusIn);
        QCOMPARE(box.text(), QString("ann"));
    }
};

QTEST_MAIN(QuickSearchTest)
#include "QuickSearchTest.moc"
