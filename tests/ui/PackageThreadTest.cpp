#include "PackageThread.h"
#include "contacts/ContactRecord.h"
#include "certstore/CertStore.h"
#include "package/FileSet.h"
#include "package/PackageEngine.h"
#include "support/PreparedHome.h"
#include "identity/IdentityCertificate.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <string>

using PxaUtils::UserParameter;

namespace {

// Stands in for the window: records every report it gets, on the
// user-interface thread, and answers engine errors as told.
class Receiver : public QObject {
public:
    // One entry per report, as operation:done/total:name, for example "3:4096/8192:a.txt". The
    // slot's arguments have total before done, the text has them the other way round. Errors are
    // stored as "error:" and their code.
    QStringList seen;
    bool errorAnswer = true;
    // Null switches the waiting check off. When set, it points to a flag that the worker raises
    // after its last report.
    const std::atomic_bool* workerReturned = nullptr;
    bool workerWaited = true;

    void onStatus(uint operation, int percent, UserParameter* parameter)
    {
        if (workerReturned) {
            // Give a worker that did not wait every chance to run ahead.
            QTest::qWait(20);
            if (workerReturned->load())
                workerWaited = false;
        }
        const QString name = parameter->currentName ? QString::fromStdU16String(*parameter->currentName) : QString();
        seen.append(QStringLiteral("%1:%2%:%3").arg(operation).arg(percent).arg(name));
    }
    void onError(UserParameter* parameter, bool& status)
    {
        seen.append(QStringLiteral("error:%1").arg(parameter->error.code()));
        status = errorAnswer;
    }
};

struct Report {
    uint32_t operation;
    uint64_t total;
    uint64_t done;
    const char16_t* name;
};

} // namespace

class PackageThreadTest : public QObject {
    Q_OBJECT

    // Runs the reports on a worker thread, as the engine would, and returns
    // the callback's answers.
    QList<bool> runReports(PackageThread& thread, const QList<Report>& reports, std::atomic_bool* returned = nullptr,
                           StopFlag* stopAfterFirst = nullptr)
    {
        QList<bool> answers;
        UserParameter parameter;
        parameter.thread = &thread;
        std::u16string name;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            for (const Report& r : reports) {
                name = r.name ? r.name : u"";
                parameter.currentName = r.name ? &name : nullptr;
                // The error travels in the parameter and not in the arguments, so it has to be set
                // before the callback is called; onError reads it from there.
                if (r.operation == PxaUtils::EngineError)
                    parameter.error = PxaUtils::ErrorInfo(2, 2);
                answers.append(PackageThread::progressCallback(r.operation, r.total, r.done, &parameter));
                // Raised after the callback has returned, so the first report still sees the old
                // value and the second is the first to see the stop.
                if (stopAfterFirst)
                    stopAfterFirst->store(true);
            }
            if (returned)
                returned->store(true);
        }));
        worker->start();
        // A plain wait() would deadlock: the worker waits for a slot that only this thread can
        // run. wait(1) gives up after a millisecond so that events get their turn. answers is read
        // only after the worker has ended, so it needs no lock.
        while (!worker->wait(1))
            QCoreApplication::processEvents();
        return answers;
    }

    void connectReceiver(PackageThread& thread, Receiver& receiver)
    {
        // A blocking connection needs the signal to be emitted from another thread than the
        // receiver's; emitted from the main thread, it would deadlock.
        connect(&thread, &PackageThread::statusUpdate, &receiver, &Receiver::onStatus, Qt::BlockingQueuedConnection);
        connect(&thread, &PackageThread::engineError, &receiver, &Receiver::onError, Qt::BlockingQueuedConnection);
    }

private slots:
    void eachReportWaitsForTheSlotAndArrivesInOrder()
    {
        StopFlag stop{false};
        PackageThread thread(&stop, nullptr, nullptr);
        Receiver receiver;
        std::atomic_bool returned{false};
        receiver.workerReturned = &returned;
        connectReceiver(thread, receiver);
        const QList<bool> answers = runReports(
            thread, {{PxaUtils::WritingFile, 8192, 4096, u"a.txt"}, {PxaUtils::WritingFile, 8192, 8192, u"a.txt"},
                     {PxaUtils::WritingFile, 100, 30, u"b.txt"}},
            &returned);
        QCOMPARE(answers, QList<bool>({true, true, true}));
        QVERIFY(receiver.workerWaited);
        QCOMPARE(receiver.seen,
                 QStringList({"3:50%:a.txt", "3:100%:a.txt", "3:30%:b.txt"}));
    }

    // An error goes on only if the slot agrees and the stop flag is clear; the last row has the
    // slot agree while the flag still wins.
    void answersFollowTheStopFlagAndTheErrorSlot_data()
    {
        QTest::addColumn<bool>("stopBefore");
        QTest::addColumn<bool>("errorAnswer");
        QTest::addColumn<uint>("operation");
        QTest::addColumn<bool>("expected");
        QTest::newRow("progress, no stop") << false << true << uint(PxaUtils::Hashing) << true;
        QTest::newRow("progress, stop already set") << true << true << uint(PxaUtils::Hashing) << false;
        QTest::newRow("error answered go on") << false << true << uint(PxaUtils::EngineError) << true;
        QTest::newRow("error answered stop") << false << false << uint(PxaUtils::EngineError) << false;
        QTest::newRow("error answered go on, stop set") << true << true << uint(PxaUtils::EngineError) << false;
    }
    void answersFollowTheStopFlagAndTheErrorSlot()
    {
        QFETCH(bool, stopBefore);
        QFETCH(bool, errorAnswer);
        QFETCH(uint, operation);
        QFETCH(bool, expected);
        StopFlag stop{stopBefore};
        PackageThread thread(&stop, nullptr, nullptr);
        Receiver receiver;
        receiver.errorAnswer = errorAnswer;
        connectReceiver(thread, receiver);
        QCOMPARE(runReports(thread, {{operation, 10, 5, nullptr}}), QList<bool>({expected}));
        // The report reaches the window even when the answer is stop.
        QCOMPARE(receiver.seen.size(), 1);
    }

    void reportWithoutThreadGoesOnAndEmitsNothing()
    {
        // The flag is set, yet every answer is to go on: the callback can reach it only through
        // parameter.thread, which is not filled in here. A null parameter is accepted as well.
        StopFlag stop{true};
        PackageThread thread(&stop, nullptr, nullptr);
        QSignalSpy status(&thread, &PackageThread::statusUpdate);
        QSignalSpy errors(&thread, &PackageThread::engineError);
        UserParameter parameter;
        QVERIFY(PackageThread::progressCallback(PxaUtils::Hashing, 10, 1, &parameter));
        QVERIFY(PackageThread::progressCallback(PxaUtils::EngineError, 0, 0, &parameter));
        QVERIFY(PackageThread::progressCallback(PxaUtils::EngineError, 0, 0, nullptr));
        QCOMPARE(status.count() + errors.count(), 0);
    }

    void equalPercentagesAreNotSentButTheStopFlagIsRead()
    {
        StopFlag stop{false};
        PackageThread thread(&stop, nullptr, nullptr);
        Receiver receiver;
        connectReceiver(thread, receiver);
        // 1000-byte blocks of a 1 MB file: 1000 reports, 101 distinct percentages;
        // errors in between always arrive.
        QList<Report> reports;
        for (uint64_t done = 1000; done <= 1000000; done += 1000) {
            reports.append({PxaUtils::Encrypting, 1000000, done, nullptr});
            if (done == 500000 || done == 501000)
                reports.append({PxaUtils::EngineError, 0, 0, nullptr});
        }
        const QList<bool> answers = runReports(thread, reports);
        QVERIFY(!answers.contains(false));
        QCOMPARE(receiver.seen.filter(QRegularExpression("^error")).size(), 2);
        QCOMPARE(receiver.seen.size(), 101 + 2); // 0 % .. 100 %
        QCOMPARE(receiver.seen.at(0), QStringLiteral("0:0%:"));
        QCOMPARE(receiver.seen.at(1), QStringLiteral("0:1%:"));

        // A stop requested after a sent report shows at the next report, even
        // when that one is not sent.
        Receiver second;
        PackageThread other(&stop, nullptr, nullptr);
        connectReceiver(other, second);
        stop = false;
        const QList<bool> stopped = runReports(
            other, {{PxaUtils::Hashing, 1000000, 1000, nullptr}, {PxaUtils::Hashing, 1000000, 2000, nullptr}}, nullptr,
            &stop);
        QCOMPARE(stopped, QList<bool>({true, false}));
        QCOMPARE(second.seen.size(), 1);
    }

    void runWithoutEngineOrWithUnknownOperationKeepsTheResult()
    {
        StopFlag stop{false};
        PackageThread thread(&stop, nullptr, nullptr);
        thread.setJob(7);
        thread.start();
        QVERIFY(thread.wait(10000));
        QVERIFY(thread.result().ok());
        QCOMPARE(thread.result().code(), 0u);
    }

    // The real engine behind the worker: a package made and opened through
    // it, an unknown operation keeping the last result, and a stop request.
    void createsAndOpensAPackageAndStopsOnTheFlag()
    {
        PreparedHome home;
        const PxaUtils::CertItem identity = PxaUtils::CertStore::createIdentity(u"Alice").valueOr(PxaUtils::CertItem());
        QVERIFY(identity.certificate());
        QVERIFY(identity.addToStore().ok());
        const PxaUtils::ContactRecord alice(u"Alice", u"", u"", u"", u"", u"", identity);
        PxaUtils::PackageEngine engine(alice);
        engine.setPathMode(PxaUtils::PathModeDropFirst);

        const QString folder = home.filesFolder();
        QByteArray content(300 * 1024, Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 7);
        QFile source(folder + "/in/report.bin");
        QDir().mkpath(folder + "/in");
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write(content);
        source.close();
        PxaUtils::FileSet files;
        files.insert(source.fileName().toStdU16String());
        engine.setFiles(files);
        engine.setRecipients({&alice});
        engine.setPackagePath((folder + "/out.pxa").toStdU16String());

        StopFlag stop{false};
        PackageThread thread(&stop, nullptr, &engine);
        Receiver receiver;
        connectReceiver(thread, receiver);
        auto runOnce = [&](uint32_t operation) {
            receiver.seen.clear();
            thread.setJob(operation);
            thread.start();
            while (!thread.wait(1))
                QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        };

        runOnce(PackageThread::Create);
        QVERIFY2(thread.result().ok(), qPrintable(QString::number(thread.result().code())));
        QVERIFY(QFileInfo::exists(folder + "/out.pxa"));
        QVERIFY(receiver.seen.filter(QRegularExpression("^3:.*report.bin$")).size() > 1);
        QVERIFY(!receiver.seen.filter(QRegularExpression("^0:")).isEmpty());

        runOnce(0);
        QVERIFY(thread.result().ok());
        QVERIFY(receiver.seen.isEmpty());

        QDir().mkpath(folder + "/x");
        engine.setPackagePath((folder + "/out.pxa").toStdU16String());
        engine.setDestinationFolder((folder + "/x").toStdU16String());
        runOnce(PackageThread::Open);
        QVERIFY2(thread.result().ok(), qPrintable(QString::number(thread.result().code())));
        // Stored under the absolute source path without its leading slash.
        QFile extracted(folder + "/x/" + source.fileName().section(QLatin1Char('/'), 1));
        qDebug() << extracted.fileName();
        QVERIFY(extracted.open(QIODevice::ReadOnly));
        QCOMPARE(extracted.readAll(), content);

        // A stop set before the run ends it at the first report, leaving nothing.
        stop = true;
        engine.setPackagePath((folder + "/stopped.pxa").toStdU16String());
        runOnce(PackageThread::Create);
        QVERIFY(!thread.result().ok());
        QCOMPARE(receiver.seen.size(), 1);
        QVERIFY(!QFileInfo::exists(folder + "/stopped.pxa"));
    }
};

QTEST_MAIN(PackageThreadTest)
#include "PackageThreadTest.moc"
