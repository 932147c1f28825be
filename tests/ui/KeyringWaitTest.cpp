/*
 * Simulates a keyring call with a clock and passes it to KeyringWait::wait(), which blocks the
 * test until it returns. Two timers look on from inside that wait: one counts its ticks as proof
 * that events are still handled, the other finds the modal progress box, notes its text and may
 * press its button. The result, the box and the elapsed time are compared with the data row
 * afterwards.
 */
#include "platform/KeyringWait.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

// How the window waits for a keyring call: it keeps running its events (a
// timer of the window fires meanwhile), shows the waiting box only when the
// call takes a while, and gives the call up on Cancel or at the limit.
class KeyringWaitTest : public QObject {
    Q_OBJECT

    static QProgressDialog* openBox()
    {
        return qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    }

private slots:
    void waitsWithoutFreezing_data()
    {
        QTest::addColumn<int>("finishesAfterMs"); // -1: never
        QTest::addColumn<bool>("pressCancel");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("boxShown");
        QTest::newRow("quick call, no box") << 100 << false << true << false;
        QTest::newRow("slow call, box until it ends") << 1200 << false << true << true;
        QTest::newRow("cancelled") << -1 << true << false << true;
        QTest::newRow("limit passed") << -1 << false << false << true;
    }
    void waitsWithoutFreezing()
    {
        QFETCH(int, finishesAfterMs);
        QFETCH(bool, pressCancel);
        QFETCH(bool, expected);
        QFETCH(bool, boxShown);
        QElapsedTimer clock;
        clock.start();
        int ticks = 0;
        QTimer windowTimer;
        connect(&windowTimer, &QTimer::timeout, [&ticks] { ++ticks; });
        // At 10 ms a tick, the shortest row (100 ms) has room for about ten; the check below asks
        // for five, which leaves slack on a busy machine.
        windowTimer.start(10);
        bool sawBox = false;
        QString boxText;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            QProgressDialog* box = openBox();
            // Once the box was seen, later ticks do nothing, so the button is clicked at most
            // once.
            if (!box || sawBox)
                return;
            sawBox = true;
            boxText = box->labelText();
            if (pressCancel)
                QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
        });
        watcher.start(20);

        // For -1 the first condition fails on every call, so only Cancel or the limit can end the
        // wait.
        const auto finished = [&] { return finishesAfterMs >= 0 && clock.elapsed() >= finishesAfterMs; };
        const bool result = KeyringWait::wait(finished, 2000ms);
        const qint64 took = clock.elapsed();
        QCOMPARE(result, expected);
        QCOMPARE(sawBox, boxShown);
        QVERIFY(ticks >= 5);
        QVERIFY(!openBox());
        if (boxShown)
            QVERIFY(boxText.contains("Waiting for your desktop keyring"));
        // The bound lies below the 2000 ms limit, so a pass shows that the click ended the wait
        // and not the limit.
        if (pressCancel)
            QVERIFY2(took < 1500, qPrintable(QString::number(took)));
        else if (!expected)
            QVERIFY(took >= 2000);
    }
};

QTEST_MAIN(KeyringWaitTest)
#include "KeyringWaitTest.moc"
