#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

// Watches the folders that hold the user's contact data (the data folder and
// the certificate store) for changes made by any process (the command-line
// tool, a second instance, this one) and reports them once they have settled.
// Every change is an atomic rename in one of the folders, so watching the
// folders catches all of them.
class DataWatcher : public QObject {
    Q_OBJECT

public:
    DataWatcher(const QStringList& folders, QObject* parent);

signals:
    // A short while after the last change in a burst.
    void dataChanged();

private:
    void onFolderChanged();
    // Watches again a folder that was replaced or made anew.
    void watchFolders();

    QStringList m_folders;
    QFileSystemWatcher m_watcher;
    QTimer m_settle;
};
