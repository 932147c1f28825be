#include "files/ProgressThread.h"

#include "core/NativePath.h"
#include "files/FilePaths.h"
#include "package/FolderWalk.h"
#include "platform/CrashReporter.h"

ProgressThread::ProgressThread(const std::atomic_bool* cancelled, QObject* parent)
    : QThread(parent)
    , cancelled(cancelled)
{
}

namespace {

constexpr qsizetype BatchSize = 256;
constexpr qint64 BatchMilliseconds = 25;

QString enginePath(const std::string& native)
{
    return FilePaths::toQString(PxaUtils::pathFromNative(native));
}

} // namespace

void ProgressThread::run()
{
    const bool reporting = CrashReporter::installForCurrentThread(0) == 0;
    batch.clear();
    refused.clear();
    unreadable.clear();
    sinceFlush.start();
    PxaUtils::FolderWalk walk([this](const std::u16string& path) { return found(FilePaths::toQString(path)), true; },
        [this](const PxaUtils::WalkReport& report) { return issue(report); }, cancelled);
    for (const QString& path : std::as_const(paths)) {
        if (cancelled->load())
            break;
        walk.walk(PxaUtils::nativeFromPath(FilePaths::toEngine(path)));
    }
    flush();
    if (reporting)
        CrashReporter::uninstallFromCurrentThread();
}

bool ProgressThread::issue(const PxaUtils::WalkReport& report)
{
    using PxaUtils::WalkIssue;
    switch (report.issue) {
    case WalkIssue::PrivateRefused:
        refused.append(enginePath(report.path));
        break;
    case WalkIssue::PrivateSkipped:
        break;
    case WalkIssue::Unreadable:
        // A folder that cannot be read is listed for the user, while a single unreadable file
        // falls through and is collected.
        if (report.folder) {
            unreadable.append(enginePath(report.path));
            break;
        }
        [[fallthrough]];
    case WalkIssue::Missing:
    case WalkIssue::BrokenLink:
    case WalkIssue::NotRegular:
        // Collected all the same: creating the package reports such a file
        // and asks whether to go on without it.
        found(enginePath(report.path));
        break;
    }
    return true;
}

void ProgressThread::found(const QString& path)
{
    batch.append(path);
    // The time limit is tested only when a path arrives: if the tenth path comes 30 ms after the
    // last flush, all ten go out without waiting for 256.
    if (batch.size() >= BatchSize || sinceFlush.elapsed() >= BatchMilliseconds)
        flush();
}

void ProgressThread::flush()
{
    sinceFlush.restart();
    if (batch.isEmpty())
        return;
    emit on_files_adding(batch);
    // The queued signal holds its own copy of the list, so clearing here does not affect the
    // receiver.
    batch.clear();
}
