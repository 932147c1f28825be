// Creates or opens one package through the window's package worker, with
// the main window built by its real start-up and its progress and error
// slots connected as in the program, and prints the time taken.
//
//   bench_window_thread encrypt OUT.pxa FILE     (for the user's own identity)
//   bench_window_thread decrypt PACKAGE FOLDER
//
// Runs on the data home of the environment (XDG_DATA_HOME), prepared with
// parcelix-cli init. bench/window_thread.sh runs it beside parcelix-cli.
#include "MainWindow.h"
#include "PackageWorkflow.h"
#include "PackageThread.h"
#include "UserPrompts.h"
#include "package/FileSet.h"
#include "package/PackageEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>

#include <atomic>
#include <cstdio>

#include <sys/resource.h>

namespace {

// CPU seconds (user and system) of the whole process so far.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// No question is expected during the run; any that comes is answered with
// its cancel and reported.
class NoPrompts final : public UserPrompts {
public:
    int asked = 0;
    Answer message(QWidget*, const Message& m) override
    {
        ++asked;
        std::fprintf(stderr, "unexpected question: %s\n", qPrintable(m.text));
        return {};
    }
    QString openFileName(QWidget*, const QString&, const QString&, const QString&) override { return ++asked, QString(); }
    QStringList openFileNames(QWidget*, const QString&, const QString&, const QString&) override { return ++asked, QStringList(); }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return ++asked, QString(); }
    QString existingDirectory(QWidget*, const QString&, const QString&, QFileDialog::Options) override { return ++asked, QString(); }
};

} // namespace

class WindowThreadBenchmark {
public:
    static int run(const QString& mode, const QString& first, const QString& second)
    {
        NoPrompts prompts;
        UserPrompts::install(&prompts);
        MainWindow window(nullptr, {QStringLiteral("parcelix")});
        if (window.startAbandoned() || !window.ownRecord) {
            std::fprintf(stderr, "the data home holds no identity (run parcelix-cli init first)\n");
            return 2;
        }
        window.options.doNotNotifyCompletion = true;
        PackageThread* thread = window.workflow->thread();
        if (mode == QLatin1String("encrypt")) {
            window.workflow->files().insert(QFileInfo(second).absoluteFilePath().toStdU16String());
            window.workflow->engine().setFiles(window.workflow->files());
            window.workflow->engine().setPackagePath(QFileInfo(first).absoluteFilePath().toStdU16String());
            window.workflow->engine().setRecipients({window.ownRecord});
            thread->setJob(PackageThread::Create);
        } else {
            window.on_PackageDropped(QFileInfo(first).absoluteFilePath());
            window.workflow->engine().setPackagePath(QFileInfo(first).absoluteFilePath().toStdU16String());
            window.workflow->engine().setDestinationFolder(QFileInfo(second).absoluteFilePath().toStdU16String());
            thread->setJob(PackageThread::Open);
        }
        std::atomic<int> reports{0};
        QObject::connect(thread, &PackageThread::statusUpdate, thread, [&reports] { ++reports; }, Qt::DirectConnection);
        QEventLoop loop;
        QObject::connect(thread, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        QElapsedTimer timer;
        const double cpuBefore = cpuSeconds();
        timer.start();
        thread->start(QThread::InheritPriority);
        loop.exec();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;
        const PxaUtils::ErrorInfo result = thread->result();
        UserPrompts::install(nullptr);
        if (!result.ok() || prompts.asked > 0) {
            std::fprintf(stderr, "%s failed: code %u category %u\n", qPrintable(mode), result.code(), result.category());
            return 1;
        }
        std::printf("%s %.3f s wall %.3f s cpu (%d progress signals)\n", qPrintable(mode), seconds, cpu, reports.load());
        return 0;
    }
};

int main(int argc, char** argv)
{
    if (argc != 4 || (qstrcmp(argv[1], "encrypt") != 0 && qstrcmp(argv[1], "decrypt") != 0)) {
        std::fprintf(stderr, "usage: bench_window_thread encrypt OUT.pxa FILE | decrypt PACKAGE FOLDER\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return WindowThreadBenchmark::run(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                      QString::fromLocal8Bit(argv[3]));
}
