#include "files/ProgressDialog.h"

#include "AppConstants.h"
#include "UserPrompts.h"
#include "files/FilePaths.h"
#include "files/ProgressThread.h"
#include "ui_ProgressDialog.h"

#include <QTimer>

ProgressDialog::ProgressDialog(PxaUtils::FileSet* collected, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ProgressDialog>())
    , collected(collected)
    , thread(new ProgressThread(&cancelled, this))
    , labelTimer(new QTimer(this))
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    activateWindow();
    labelTimer->setInterval(40);
    connect(labelTimer, &QTimer::timeout, this, &ProgressDialog::showLatest);
    connect(thread, &ProgressThread::on_files_adding, this, &ProgressDialog::on_files_adding, Qt::QueuedConnection);
    // Queued like the batches, and therefore delivered after the last of them, so no path is lost
    // when the dialog closes.
    connect(thread, &QThread::finished, this, &ProgressDialog::traverse_finished, Qt::QueuedConnection);
}

ProgressDialog::~ProgressDialog()
{
    // The worker reads this flag through a pointer, so it must have ended before the members are
    // destroyed.
    cancelled = true;
    thread->wait();
}

void ProgressDialog::start(const QStringList& paths)
{
    thread->setPaths(paths);
    thread->start(QThread::InheritPriority);
    labelTimer->start();
    exec();
    thread->wait();
    tellWhatWasLeftOut();
}

void ProgressDialog::tellWhatWasLeftOut()
{
    const auto listed = [](const QStringList& paths) {
        QStringList shown;
        for (const QString& path : paths)
            shown.append(FilePaths::displayText(path));
        return shown.join(QLatin1Char('\n'));
    };
    QStringList parts;
    if (!thread->refusedPrivate().isEmpty())
        parts.append(tr("These folders hold your private keys or this program's own data and are never packed:\n%1")
                         .arg(listed(thread->refusedPrivate())));
    if (!thread->unreadableFolders().isEmpty())
        parts.append(tr("These folders could not be read, so nothing in them was added:\n%1")
                         .arg(listed(thread->unreadableFolders())));
    if (parts.isEmpty())
        return;
    UserPrompts::Message message;
    message.icon = QMessageBox::Warning;
    message.title = QString::fromLatin1(AppConstants::ProductName);
    message.text = parts.join(QStringLiteral("\n\n"));
    // Folder names may contain markup, which must appear literally.
    message.textFormat = Qt::PlainText;
    UserPrompts::current().message(parentWidget(), message);
}

void ProgressDialog::on_files_adding(const QStringList& file_names)
{
    for (const QString& name : file_names)
        collected->insert(FilePaths::toEngine(name));
    if (!file_names.isEmpty())
        latestPath = file_names.last();
}

void ProgressDialog::showLatest()
{
    if (shownPath != latestPath) {
        shownPath = latestPath;
        ui->statusLabel->setText(FilePaths::displayText(latestPath));
    }
}

void ProgressDialog::traverse_finished()
{
    labelTimer->stop();
    // The timer may not have fired since the last batch, so the final path is shown here.
    showLatest();
    done(QDialog::Accepted);
}

void ProgressDialog::on_CancelBtn_clicked()
{
    cancelled = true;
    // The dialog stays open until the worker has noticed the flag and ended.
    ui->CancelBtn->setEnabled(false);
}

void ProgressDialog::reject()
{
    on_CancelBtn_clicked();
}
