#pragma once

#include "package/FileSet.h"

#include <QDialog>
#include <QStringList>

#include <atomic>
#include <memory>

namespace Ui {
class ProgressDialog;
}
class ProgressThread;
class QTimer;

// Collects the files below dropped or chosen items into a file set while a
// worker walks them, showing the path being added and offering Cancel. Paths
// found before a cancel stay in the set. Once the walk has ended, chosen
// folders that were refused (the user's private folders) or could not be
// read are named in one message.
class ProgressDialog : public QDialog {
    Q_OBJECT
public:
    ProgressDialog(PxaUtils::FileSet* collected, QWidget* parent);
    ~ProgressDialog() override;

    // Walks the items (engine-form paths, see FilePaths.h) and runs the
    // dialog modally until the walk has ended.
    void start(const QStringList& paths);

    [[nodiscard]] bool wasCancelled() const { return cancelled.load(); }

    // Reactions to the worker (connected in the constructor).
    void on_files_adding(const QStringList& file_names);
    void traverse_finished();

public slots:
    void on_CancelBtn_clicked();

protected:
    // Escape cancels the walk instead of closing the dialog.
    void reject() override;

private:
    void showLatest();
    // Tells the user which chosen folders were refused or could not be read.
    void tellWhatWasLeftOut();

    std::unique_ptr<Ui::ProgressDialog> ui;
    std::atomic_bool cancelled{false};
    PxaUtils::FileSet* collected;
    ProgressThread* thread;
    // The label is refreshed on a short timer rather than for every report.
    QTimer* labelTimer;
    QString latestPath;
    QString shownPath;
};
