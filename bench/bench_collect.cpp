// Collecting a large folder tree into a file set through the collection
// worker and its progress dialog, as a drop on the main window does, timed
// beside `find PATH -type f | wc -l` on the same tree in the same run (best
// of five, both warmed up once); then how quickly Cancel stops a running
// collection.
//
//   bench_collect [TREE]   TREE defaults to a 20,000-file tree made in /tmp
#include "files/ProgressDialog.h"
#include "package/FileSet.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void makeTree(const QString& root)
{
    // 20 x 10 folders of 100 files each.
    for (int a = 0; a < 20; ++a) {
        for (int b = 0; b < 10; ++b) {
            const QString folder = QStringLiteral("%1/d%2/e%3").arg(root).arg(a).arg(b);
            QDir().mkpath(folder);
            for (int f = 0; f < 100; ++f) {
                QFile file(QStringLiteral("%1/file%2.txt").arg(folder).arg(f));
                if (file.open(QIODevice::WriteOnly))
                    file.write("x");
            }
        }
    }
}

double timeFind(const QString& root, QString* count)
{
    QElapsedTimer timer;
    timer.start();
    QProcess find;
    find.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("find \"$1\" -type f | wc -l"),
                                      QStringLiteral("sh"), root});
    find.waitForFinished(-1);
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    *count = QString::fromUtf8(find.readAllStandardOutput()).trimmed();
    return ms;
}

double timeCollect(const QString& root, std::size_t* count)
{
    PxaUtils::FileSet files;
    QElapsedTimer timer;
    timer.start();
    {
        ProgressDialog dialog(&files, nullptr);
        dialog.setWindowTitle(QStringLiteral("Adding Files..."));
        dialog.start({root});
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    *count = files.count();
    return ms;
}

// Presses Cancel after `afterMs` and measures until start() has returned.
double timeCancel(const QString& root, int afterMs, std::size_t* count)
{
    PxaUtils::FileSet files;
    ProgressDialog dialog(&files, nullptr);
    QElapsedTimer sinceCancel;
    QTimer::singleShot(afterMs, &dialog, [&] {
        sinceCancel.start();
        dialog.findChild<QPushButton*>(QStringLiteral("CancelBtn"))->click();
    });
    dialog.start({root});
    *count = files.count();
    return sinceCancel.isValid() ? static_cast<double>(sinceCancel.nsecsElapsed()) / 1e6 : -1.0;
}

double best(std::vector<double> v)
{
    return *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/pxa-bench-collect-XXXXXX"));
    QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : scratch.path() + QStringLiteral("/tree");
    if (!QDir(root).exists())
        makeTree(root);

    QString findCount;
    std::size_t collected = 0;
    // Warm the page cache and the dialog's one-time set-up on both sides.
    timeFind(root, &findCount);
    timeCollect(root, &collected);
    std::vector<double> findMs, collectMs;
    for (int i = 0; i < 5; ++i) {
        findMs.push_back(timeFind(root, &findCount));
        collectMs.push_back(timeCollect(root, &collected));
    }
    const double f = best(findMs), c = best(collectMs);
    std::printf("tree: %s\n", qPrintable(root));
    std::printf("find -type f | wc -l : %8.1f ms  (%s files)\n", f, qPrintable(findCount));
    std::printf("collect (dialog)     : %8.1f ms  (%zu files)  ratio %.2f\n", c, collected, c / f);

    for (int after : {5, 20}) {
        std::size_t partial = 0;
        const double latency = timeCancel(root, after, &partial);
        std::printf("cancel after %2d ms   : closed %.1f ms after Cancel, %zu files kept\n", after, latency, partial);
    }
    return 0;
}
