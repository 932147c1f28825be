#pragma once

#include <QList>
#include <QThread>
#include <QUrl>

#include <atomic>

// Walks dropped or chosen items on a worker thread and reports every file
// found below them, one signal per file. Folders themselves are never
// reported. The walk stops early once the cancel flag is set.
class ProgressThread : public QThread {
    Q_OBJECT
public:
    ProgressThread(const std::atomic_bool* cancelled, QObject* parent);

    // The items to walk, in order; set before start().
    void setUrls(const QList<QUrl>& urls) { this->urls = urls; }

signals:
    void on_files_adding(QString file_name);

protected:
    void run() override;

private:
    void walkFolder(const QString& folder);

    const std::atomic_bool* cancelled;
    QList<QUrl> urls;
};
