#include "files/ProgressDialog.h"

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
    connect(thread, &QThread::finished, this, &ProgressDialog::traverse_finished, Qt::QueuedConnection);
}

ProgressDialog::~ProgressDialog()
{
    cancelled = true;
    thread->wait();
}

void ProgressDialog::start(const QList<QUrl>& urls)
{
    thread->setUrls(urls);
    thread->start(QThread::InheritPriority);
    labelTimer->start();
    exec();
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
    if (ui->statusLabel->text() != latestPath)
        ui->statusLabel->setText(latestPath);
}

void ProgressDialog::traverse_finished()
{
    labelTimer->stop();
    showLatest();
    done(QDialog::Accepted);
}

void ProgressDialog::on_CancelBtn_clicked()
{
    cancelled = true;
    ui->CancelBtn->setEnabled(false);
}

void ProgressDialog::reject()
{
    on_CancelBtn_clicked();
}
