#pragma once

#include "package/FileSet.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

namespace Ui {
class SearchingDialog;
}
class SearchThread;

// A small modal "Searching..." window that runs one file-name search on a
// worker thread and can be cancelled; it closes when the worker has ended.
class SearchingDialog : public QDialog {
    Q_OBJECT
public:
    explicit SearchingDialog(QWidget* parent);
    ~SearchingDialog() override;

    // Searches files for text into results and runs the dialog modally until
    // the search has ended or has been cancelled.
    void start(PxaUtils::FileSet* files, QStringList* results, const QString& text);
    [[nodiscard]] bool wasCancelled() const { return cancelled.load(); }

    void on_search_finished();

public slots:
    void on_cancelBtn_clicked();

protected:
    // Escape and the close button cancel; the dialog closes once the worker
    // has stopped.
    void reject() override;

private:
    std::unique_ptr<Ui::SearchingDialog> ui;
    SearchThread* thread = nullptr;
    std::atomic_bool cancelled{false};
    QString searchText;
};
