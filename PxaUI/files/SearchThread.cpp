/*
 * Walks the file set on the worker thread and appends the full path of each match to the caller's
 * list. The set, list, text and flag are borrowed pointers that must outlive the thread.
 */
#include "files/SearchThread.h"

#include "files/FilePaths.h"
#include "platform/CrashReporter.h"

#include <QDir>

SearchThread::SearchThread(const std::atomic_bool* cancelled, const PxaUtils::FileSet* files, QStringList* results,
                           const QString* text, QObject* parent)
    : QThread(parent)
    , cancelled(cancelled)
    , files(files)
    , results(results)
    , text(text)
{
}

void SearchThread::run()
{
    const bool reporting = CrashReporter::installForCurrentThread(0) == 0;
    const QChar separator = QDir::separator();
    for (const std::u16string& element : *files) {
        // Checked once per file, so a cancelled search keeps the matches found so far.
        if (cancelled->load())
            break;
        // Without a separator lastIndexOf() gives -1, and mid(0) below keeps the whole string.
        const QString path = FilePaths::toQString(element);
        // Matched as shown, so a backslash typed finds the names that hold one.
        const QString name = FilePaths::displayText(path.mid(path.lastIndexOf(separator) + 1));
        if (name.contains(*text, Qt::CaseInsensitive))
            results->append(path);
    }
    if (reporting)
        CrashReporter::uninstallFromCurrentThread();
}
