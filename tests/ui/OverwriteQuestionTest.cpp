#include "EncryptButton.h"
#include "MainWindow.h"
#include "PackageWorkflow.h"
#include "PackageThread.h"
#include "package/PackageEngine.h"
#include "support/PreparedHome.h"
#include "support/ScriptedPrompts.h"
#include "support/VirtualDisplay.h"
#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <memory>

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every entry below a folder, hidden ones included, with the content of the
// files: what a user would find there.
QMap<QString, QByteArray> entriesOf(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.insert(QDir(folder).relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<dir>") : contentOf(path));
    }
    return entries;
}

QString buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (const QAbstractButton* button : box->buttons())
        texts.append(button->text());
    texts.sort();
    return texts.join(QLatin1Char('|'));
}

} // namespace

// Opening a package where some of its files exist already asks once, after
// the package was verified and before anything appears: Replace, Keep Both
// (the new files get " (2)") or Cancel (nothing changes). The real engine
// and worker run; the question is the window's.
class OverwriteQuestionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PreparedHome> home;
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<MainWindow> window;
    QString package;
    QString target;
    // Where the package puts its files below the target: a.txt and b.jpg
    // exist there already, c.txt does not.
    QString placedA, placedB, placedC;

    // Where a file of the chosen folder "src" lands below the target: under
    // the folder's name.
    QString placed(const QString& source) const
    {
        return target + QStringLiteral("/src/") + QFileInfo(source).fileName();
    }

    // Makes a package for the user herself and a destination folder holding
    // older versions of two of its files.
    void preparePackageAndDestination()
    {
        const QString src = home->filesFolder() + "/src";
        writeFile(src + "/a.txt", "new a");
        writeFile(src + "/b.jpg", "new b");
        writeFile(src + "/c.txt", "new c");
        window->workflow->addPaths({src});
        window->options.addMyselfToRecipients = true;
        package = home->filesFolder() + "/mine.pxa";
        prompts->replyPath(package);
        prompts->replyButton(QMessageBox::Ok);
        window->on_BtnEncDec_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(window->encryptButton->mode() != EncryptButtonMode::Cancel, 60000);
        QVERIFY(QFileInfo(package).isFile());
        QCOMPARE(prompts->unanswered(), 0);
        prompts->clear();

        target = home->filesFolder() + "/out";
        placedA = placed(src + "/a.txt");
        placedB = placed(src + "/b.jpg");
        placedC = placed(src + "/c.txt");
        writeFile(placedA, "old a");
        writeFile(placedB, "old b");
    }

    // Opens the package into the target and waits for the window's reset.
    void decrypt()
    {
        emit window->packageDropped(package);
        QCOMPARE(window->side, MainWindow::Side::Decrypt);
        window->on_BtnEncDec_clicked();
        QCOMPARE(window->encryptButton->mode(), EncryptButtonMode::Cancel);
        QTRY_VERIFY_WITH_TIMEOUT(window->encryptButton->mode() != EncryptButtonMode::Cancel, 60000);
    }

    // The same opening with the worker started directly, for a test that
    // answers with the real message box.
    static void startOpening(MainWindow& window, const QString& package, const QString& target)
    {
        emit window.packageDropped(package);
        window.workflow->startOpen(target);
        window.encryptButton->setMode(EncryptButtonMode::Cancel);
    }

    // Calls `onBox` once with the message box as soon as one is open; a
    // repeating check, as the box opens inside a nested event loop later.
    static void whenBoxOpens(QTimer& poll, std::function<void(QMessageBox*)> onBox)
    {
        QObject::connect(&poll, &QTimer::timeout, &poll, [&poll, onBox] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            poll.stop();
            onBox(box);
        });
        poll.start(20);
    }

    void openWindow()
    {
        window = std::make_unique<MainWindow>(nullptr, QStringList{"parcelix"});
        QVERIFY(!window->startAbandoned());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

private slots:
    void init()
    {
        home = std::make_unique<PreparedHome>(PreparedHome::WithIdentity);
        QVERIFY(home->isValid());
        prompts = std::make_unique<ScriptedPrompts>();
        openWindow();
        preparePackageAndDestination();
    }

    void cleanup()
    {
        window.reset();
        prompts.reset();
        home.reset();
    }

    // The question names the first ten files, then how many more.
    void aLongListIsCutAfterTenFiles()
    {
        std::vector<std::u16string> targets;
        for (int i = 1; i <= 12; ++i)
            targets.push_back(u"/d/f" + QString::number(i).toStdU16String());
        const QStringList lines = PackageWorkflow::replaceQuestionText(targets).split('\n');
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines.first(), QStringLiteral("12 files in the destination folder will be replaced."));
        QCOMPARE(lines.at(10), QStringLiteral("/d/f10"));
        QCOMPARE(lines.last(), QStringLiteral("and 2 more"));
    }

    void answers_data()
    {
        QTest::addColumn<int>("reply"); // the custom button's index; -1 for Cancel
        QTest::newRow("Replace") << 0;
        QTest::newRow("Keep Both") << 1;
        QTest::newRow("Cancel") << -1;
    }
    void answers()
    {
        QFETCH(int, reply);
        const QMap<QString, QByteArray> before = entriesOf(target);
        prompts->replyPath(target);
        if (reply >= 0) {
            prompts->replyCustom(reply);
            prompts->replyButton(QMessageBox::Ok); // the completion notice
        } else {
            prompts->replyButton(QMessageBox::Cancel);
        }
        decrypt();
        QCOMPARE(prompts->unanswered(), 0);

        // Asked once, with the three answers; Enter keeps both.
        const QList<ScriptedPrompts::Asked>& asked = prompts->asked();
        QVERIFY(asked.size() >= 2);
        const UserPrompts::Message& question = asked.at(1).message;
        QCOMPARE(question.text, "2 files in the destination folder will be replaced.\n" + placedA + "\n" + placedB);
        QCOMPARE(question.customButtons.size(), 2);
        QCOMPARE(question.customButtons.at(0).text, QStringLiteral("Replace"));
        QCOMPARE(question.customButtons.at(1).text, QStringLiteral("Keep Both"));
        QCOMPARE(question.buttons, QMessageBox::StandardButtons(QMessageBox::Cancel));
        QCOMPARE(question.defaultCustom, 1);

        const QString keptA = QFileInfo(placedA).path() + "/a (2).txt";
        const QString keptB = QFileInfo(placedB).path() + "/b (2).jpg";
        switch (reply) {
        case 0:
            QCOMPARE(asked.size(), 3);
            QVERIFY2(asked.at(2).text.startsWith("The process of Decryption has been completed Successfully."),
                     qPrintable(asked.at(2).text));
            QCOMPARE(contentOf(placedA), QByteArray("new a"));
            QCOMPARE(contentOf(placedB), QByteArray("new b"));
            QCOMPARE(contentOf(placedC), QByteArray("new c"));
            QCOMPARE(entriesOf(target).size(), before.size() + 1);
            break;
        case 1:
            QCOMPARE(asked.size(), 3);
            QCOMPARE(contentOf(placedA), QByteArray("old a"));
            QCOMPARE(contentOf(placedB), QByteArray("old b"));
            QCOMPARE(contentOf(keptA), QByteArray("new a"));
            QCOMPARE(contentOf(keptB), QByteArray("new b"));
            // A file that did not exist keeps its name.
            QCOMPARE(contentOf(placedC), QByteArray("new c"));
            QCOMPARE(entriesOf(target).size(), before.size() + 3);
            break;
        default:
            // Quiet, as a stop: no notice, nothing changed, the status says so.
            QCOMPARE(asked.size(), 2);
            QCOMPARE(entriesOf(target), before);
            QCOMPARE(window->ui->lineEdit->text(), QStringLiteral("Cancelled."));
            // The package stays open for another try.
            QCOMPARE(window->side, MainWindow::Side::Decrypt);
            QCOMPARE(window->encryptButton->mode(), EncryptButtonMode::Decrypt);
            break;
        }
    }

    // The window closed (as the tray's Quit does) while the real question is
    // open: the question ends as Cancel, nothing appears, and the window goes
    // once the worker has ended, without blocking either thread.
    void closingWhileAskedCancels()
    {
        const QMap<QString, QByteArray> before = entriesOf(target);
        UserPrompts::install(nullptr);
        QString shownText;
        QString shownButtons;
        bool closeRefused = false;
        QTimer poll;
        whenBoxOpens(poll, [&](QMessageBox* box) {
            shownText = box->text();
            shownButtons = buttonTexts(box);
            closeRefused = !window->close();
        });
        QSignalSpy closing(window.get(), &MainWindow::pxaClosing);
        startOpening(*window, package, target);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 60000);
        UserPrompts::install(prompts.get());
        QCOMPARE(shownText, "2 files in the destination folder will be replaced.\n" + placedA + "\n" + placedB);
        QCOMPARE(shownButtons, QStringLiteral("Cancel|Keep Both|Replace"));
        QVERIFY(closeRefused);
        QCOMPARE(closing.count(), 1);
        QVERIFY(!window->workflow->thread()->isRunning());
        QCOMPARE(window->workflow->thread()->result().code(), PxaUtils::PackageEngine::overwriteCancelled().code());
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(entriesOf(target), before);
    }

    // Under a real X server: the question comes up as a window of its own
    // and the keyboard answers it (Enter: Keep Both, Escape: Cancel).
    void keyboardAnswersOnARealDisplay_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("kept");
        QTest::newRow("Return") << "Return" << true;
        QTest::newRow("Escape") << "Escape" << false;
    }
    void keyboardAnswersOnARealDisplay()
    {
        QFETCH(QString, key);
        QFETCH(bool, kept);
        const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || xdotool.isEmpty())
            QSKIP("Xvfb or xdotool is not installed");
        const QMap<QString, QByteArray> before = entriesOf(target);
        // This window lets the data go; the one on the X server opens it.
        window.reset();

        VirtualDisplay server;
        QVERIFY(server.isValid());
        QProcess program;
        QProcessEnvironment environment = server.environment();
        environment.insert("PXA_OVERWRITE_CHILD", package + QLatin1Char('\n') + target);
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(program.waitForStarted(5000));
        QVERIFY(program.waitForReadyRead(60000));
        const QByteArray shown = program.readLine().trimmed();

        QProcess keys;
        keys.setProcessEnvironment(environment);
        keys.start(xdotool, {"key", key});
        QVERIFY(keys.waitForFinished(10000) && keys.exitCode() == 0);
        const bool ended = program.waitForFinished(60000);
        if (!ended) {
            program.kill();
            program.waitForFinished(5000);
        }
        QCOMPARE(shown, QByteArray("2 files in the destination folder will be replaced.|Cancel|Keep Both|Replace"));
        QVERIFY(ended);
        QCOMPARE(program.exitCode(), 0);
        if (kept) {
            QCOMPARE(contentOf(placedA), QByteArray("old a"));
            QCOMPARE(contentOf(QFileInfo(placedA).path() + "/a (2).txt"), QByteArray("new a"));
            QCOMPARE(entriesOf(target).size(), before.size() + 3);
        } else {
            QCOMPARE(entriesOf(target), before);
        }
    }

public:
    // The program's half of keyboardAnswersOnARealDisplay: opens the package
    // on the X server, says when the question is up (its text and buttons),
    // and ends once the opening has ended. Exit code 0 when it ended.
    static int openOnTheDisplay(int argc, char** argv)
    {
        QApplication app(argc, argv);
        const QStringList paths = qEnvironmentVariable("PXA_OVERWRITE_CHILD").split(QLatin1Char('\n'));
        MainWindow window(nullptr, {"parcelix"});
        if (window.startAbandoned())
            return 2;
        window.options.doNotNotifyCompletion = true;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 3;
        QTimer poll;
        whenBoxOpens(poll, [](QMessageBox* box) {
            if (!QTest::qWaitForWindowActive(box))
                std::fputs("the question did not get the keyboard\n", stderr);
            std::fputs(qPrintable(box->text().section(QLatin1Char('\n'), 0, 0) + QLatin1Char('|') + buttonTexts(box) + QLatin1Char('\n')), stdout);
            std::fflush(stdout);
        });
        QObject::connect(window.workflow->thread(), &QThread::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        startOpening(window, paths.value(0), paths.value(1));
        QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(4); });
        return app.exec();
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("PXA_OVERWRITE_CHILD"))
        return OverwriteQuestionTest::openOnTheDisplay(argc, argv);
    QApplication app(argc, argv);
    OverwriteQuestionTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "OverwriteQuestionTest.moc"
