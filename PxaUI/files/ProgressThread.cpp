#include "files/ProgressThread.h"

#include "platform/CrashReporter.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

ProgressThread::ProgressThread(const std::atomic_bool* cancelled, QObject* parent)
    : QThread(parent)
    , cancelled(cancelled)
{
}

namespace {

constexpr qsizetype BatchSize = 256;
constexpr qint64 BatchMilliseconds = 25;

} // namespace

void ProgressThread::run()
{
    const bool reporting = CrashReporter::installForCurrentThread(0) == 0;
    batch.clear();
    sinceFlush.start();
    for (const QUrl& url : std::as_const(urls)) {
        if (cancelled->load())
            break;
        // A web address or other non-file item has no local path to collect.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).isDir())
            walkFolder(path);
        else
            found(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    }
    flush();
    if (reporting)
        CrashReporter::uninstallFromCurrentThread();
}

void ProgressThread::found(const QString& path)
{
    batch.append(path);
    if (batch.size() >= BatchSize || sinceFlush.elapsed() >= BatchMilliseconds)
        flush();
}

void ProgressThread::flush()
{
    sinceFlush.restart();
    if (batch.isEmpty())
        return;
    emit on_files_adding(batch);
    batch.clear();
}

void ProgressThread::walkFolder(const QString& folder)
{
    // Hidden and system entries are collected too. Links are followed; the
    // iterator keeps the canonical paths of followed folders, so a folder
    // reached again through a link is not entered twice.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (!cancelled->load() && it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isDir())
            continue;
        found(QDir::toNativeSeparators(info.absoluteFilePath()));
    }
}
