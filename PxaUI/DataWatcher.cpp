/*
 * Turns bursts of folder notifications into single dataChanged() signals: each notification renews
 * the watches and restarts one single-shot timer.
 */
#include "DataWatcher.h"

#include <QFileInfo>

namespace {

// Long enough to take a change's few renames as one, short enough to feel
// immediate.
constexpr int SettleMilliseconds = 150;

} // namespace

DataWatcher::DataWatcher(const QStringList& folders, QObject* parent)
    : QObject(parent)
    , m_folders(folders)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(SettleMilliseconds);
    connect(&m_settle, &QTimer::timeout, this, &DataWatcher::dataChanged);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &DataWatcher::onFolderChanged);
    watchFolders();
}

void DataWatcher::onFolderChanged()
{
    watchFolders();
    // Restarts a running timer: changes at 0 and 100 ms give one signal at about 250 ms.
    m_settle.start();
}

void DataWatcher::watchFolders()
{
    // The watcher drops a folder that was removed, so one recreated under the same path has to be
    // added again.
    const QStringList watched = m_watcher.directories();
    for (const QString& folder : m_folders)
        if (!watched.contains(folder) && QFileInfo(folder).isDir())
            m_watcher.addPath(folder);
}
