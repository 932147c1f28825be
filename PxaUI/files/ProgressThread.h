#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <atomic>

namespace PxaUtils {
struct WalkReport;
}

// Walks dropped or chosen items on a worker thread with the engine's folder
// walk and reports every file found below them. Folders themselves are never
// reported. The walk stops early once the cancel flag is set.
//
// Paths cross to the receiver in small batches (a few hundred paths, or
// whatever was found in the last few milliseconds): one queued signal per
// file would make the receiving thread's event handling cost several times
// the walk itself on large trees. They are in the engine's form (see
// FilePaths.h), so names that are not UTF-8 are collected too.
class ProgressThread : public QThread {
    Q_OBJECT
public:
    ProgressThread(const std::atomic_bool* cancelled, QObject* parent);

    // The items to walk, in order (engine-form paths); set before start().
    void setPaths(const QStringList& paths) { this->paths = paths; }

    // What the walk could not take, for the user once the thread has finished
    // (engine-form paths): chosen items that are the user's private folders,
    // and folders that could not be read.
    [[nodiscard]] const QStringList& refusedPrivate() const { return refused; }
    [[nodiscard]] const QStringList& unreadableFolders() const { return unreadable; }

signals:
    // The files found since the previous report, in the order found.
    void on_files_adding(QStringList file_names);

protected:
    void run() override;

private:
    bool issue(const PxaUtils::WalkReport& report);
    void found(const QString& path);
    void flush();

    const std::atomic_bool* cancelled;
    QStringList paths;
    QStringList batch;
    QElapsedTimer sinceFlush;
    QStringList refused;
    QStringList unreadable;
};
