/*
 * Runs one search per start() call: the worker fills the caller's list while exec() keeps the
 * window responsive. Cancelling only sets the shared flag; the worker then ends early, and its
 * finished signal closes the dialog as after a full search.
 */
#include "files/SearchingDialog.h"

#include "files/SearchThread.h"
#include "ui_SearchingDialog.h"

SearchingDialog::SearchingDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SearchingDialog>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    activateWindow();
}

SearchingDialog::~SearchingDialog()
{
    if (thread) {
        // Set before the wait, which would otherwise last for the whole search.
        cancelled = true;
        thread->wait();
        delete thread;
    }
}

void SearchingDialog::start(PxaUtils::FileSet* files, QStringList* results, const QString& text)
{
    // The worker holds a pointer to this member, so the text outlives the caller's argument.
    searchText = text;
    thread = new SearchThread(&cancelled, files, results, &searchText, this);
    connect(thread, &QThread::finished, this, &SearchingDialog::on_search_finished, Qt::QueuedConnection);
    thread->start(QThread::InheritPriority);
    exec();
}

void SearchingDialog::on_cancelBtn_clicked()
{
    cancelled = true;
}

void SearchingDialog::on_search_finished()
{
    if (thread) {
        thread->wait();
        delete thread;
        thread = nullptr;
    }
    // A cancelled search ends with Accepted too; wasCancelled() tells the two apart.
    done(QDialog::Accepted);
}

void SearchingDialog::reject()
{
    on_cancelBtn_clicked();
}
