#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <atomic>

// Walks dropped or chosen items on a worker thread and reports every file
// found below them. Folders themselves are never reported. The walk stops
// early once the cancel flag is set.
//
// Paths cross to the receiver in small batches (a few hundred paths, or
// whatever was found in the last few milliseconds): one queued signal per
// file would make the receiving thread's event handling cost several times
// the walk itself on large trees.
class ProgressThread : public QThread {
    Q_OBJECT
public:
    ProgressThread(const std::atomic_bool* cancelled, QObject* parent);

    // The items to walk, in order; set before start().
    void setUrls(const QList<QUrl>& urls) { this->urls = urls; }

signals:
    // The files found since the previous report, in the order found.
    void on_files_adding(QStringList file_names);

protected:
    void run() override;

private:
    void walkFolder(const QString& folder);
    void found(const QString& path);
    void flush();

    const std::atomic_bool* cancelled;
    QList<QUrl> urls;
    QStringList batch;
    QElapsedTimer sinceFlush;
};
