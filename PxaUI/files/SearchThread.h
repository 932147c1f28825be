#pragma once

#include "package/FileSet.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// Finds the files of a file set whose file name contains a text, ignoring
// case, on a worker thread. Results keep the set's order. Only the file name
// is matched, never the folders above it.
class SearchThread : public QThread {
    Q_OBJECT
public:
    SearchThread(const std::atomic_bool* cancelled, const PxaUtils::FileSet* files, QStringList* results,
                 const QString* text, QObject* parent);

protected:
    void run() override;

private:
    const std::atomic_bool* cancelled;
    const PxaUtils::FileSet* files;
    QStringList* results;
    const QString* text;
};
