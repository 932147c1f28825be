#include "MainWindow.h"

#include "CompletionNotice.h"
#include "EncryptButton.h"
#include "MailHandOver.h"
#include "PackageWorkflow.h"
#include "SenderLine.h"
#include "UserPrompts.h"
#include "WindowTray.h"
#include "contactlist/CertificateConcerns.h"
#include "contactlist/ContactCommands.h"
#include "contactlist/ContactPanel.h"
#include "contacts/ContactRecord.h"
#include "contactlist/PxaListWidget.h"
#include "files/AddFilesDialog.h"
#include "files/FileListDlg.h"
#include "identity/OwnKeyActions.h"
#include "certstore/CertRef.h"
#include "package/PackageEngine.h"
#include "package/PackageSignature.h"
#include "platform/ShellServices.h"
#include "platform/TaskbarProgress.h"
#include "ui_MainWindow.h"

#include <QDir>

#include <algorithm>

// The window's side of the encrypt and decrypt work: what the user chose in
// its widgets goes to PackageWorkflow, whose progress and end the window
// shows, with the notice when an operation has ended.

// --- gathering files -------------------------------------------------------

void MainWindow::on_AddFiles()
{
    QStringList chosen;
    AddFilesDialog dialog(&chosen, this);
    if (dialog.exec() != QDialog::Accepted || chosen.isEmpty())
        return;
    workflow->addPaths(chosen);
}

void MainWindow::on_FilesAdded()
{
    ui->dropBoxLabel->setText(viewFilesHint);
    on_EncryptEnable();
}

void MainWindow::on_ViewFiles()
{
    {
        FileListDlg dialog(&workflow->files(), this);
        dialog.exec();
        workflow->addChosenItems(dialog.chosenItems());
    }
    on_EncryptEnable();
}

// --- starting an operation -------------------------------------------------

void MainWindow::on_BtnEncDec_clicked()
{
    const EncryptButtonMode mode = encryptButton->mode();
    bool started = false;
    switch (mode) {
    case EncryptButtonMode::Encrypt:
        started = startEncryption();
        break;
    case EncryptButtonMode::Decrypt:
        started = startDecryption();
        break;
    case EncryptButtonMode::Cancel:
        workflow->cancel();
        break;
    }
    if (!started)
        return;
    // The button stays enabled as the Cancel button; everything else waits
    // for the operation to end.
    encryptButton->setMode(EncryptButtonMode::Cancel);
    setWorkWidgetsEnabled(false);
    ui->menuBar->setEnabled(false);
}

void MainWindow::on_EncryptAndSend()
{
    const EncryptButtonMode mode = encryptButton->mode();
    on_BtnEncDec_clicked();
    if (mode == EncryptButtonMode::Encrypt && encryptButton->mode() == EncryptButtonMode::Cancel)
        workflow->setEmailAfterCreate(true);
}

bool MainWindow::startEncryption()
{
    if (recipientsList()->count() == 0 && !options.addMyselfToRecipients) {
        UserPrompts::show(this, QMessageBox::Warning, AppConstants::productName(),
                          tr("The list of Recipients is empty. Choose who you want to encrypt files for by adding "
                             "their contacts to Recipients list"));
        return false;
    }
    if (!workflow->checkStoredNames())
        return false;
    if (workflow->packagePath().isEmpty())
        workflow->setPackagePath(workflow->askPackageSavePath());
    if (workflow->packagePath().isEmpty())
        return false;

    std::vector<const PxaUtils::ContactRecord*> chosen = panel->recipientRecords();
    const bool ownIncluded = ownRecord && std::any_of(chosen.begin(), chosen.end(), [this](const auto* record) {
                                 return record->name() == ownRecord->name();
                             });
    if (options.addMyselfToRecipients && ownRecord && !ownIncluded)
        chosen.push_back(ownRecord);
    if (!CertificateConcerns::confirmRecipients(this, chosen))
        return false;
    workflow->startCreate(std::move(chosen), options.signPackages);
    return true;
}

bool MainWindow::startDecryption()
{
    const QString folder = workflow->askExtractFolder();
    if (folder.isEmpty())
        return false;
    workflow->startOpen(folder);
    return true;
}

// --- reports from the workflow ---------------------------------------------

void MainWindow::on_Progress(int percent, const QString& status)
{
    ui->progressBar->setValue(percent);
    if (taskbarList && taskbarList->exists())
        taskbarList->setProgressValue(static_cast<quint64>(percent), 100);
    setStatus(status);
}

// --- the end of an operation -----------------------------------------------

void MainWindow::on_WorkFinished(const PxaUtils::ErrorInfo& result)
{
    const bool cancelled = workflow->cancelledByUser();
    // "Do not notify" silences the plain notices only: whatever the outcome
    // tells about the sender or a signature is always shown.
    const bool told = !options.doNotNotifyCompletion || (result.ok() && workflow->outcomeMustBeTold());
    if (workflow->closePending()) {
        emit pxaClosing();
    } else if (workflow->emailAfterCreate() && result.ok()) {
        // A package that could not be mailed is still there, and the user is
        // told where.
        if (!emailPackage()) {
            if (CompletionNotice::showNotMailed(this, workflow->packagePath()))
                showInExplorer(workflow->packagePath());
        } else if (workflow->outcomeMustBeTold()) {
            notifyCompletion(result);
        }
    } else if (told) {
        notifyCompletion(result);
    }
    // After a cancel or a failure the user's choice stays, for another try:
    // the files and recipients, or the open package.
    if (result.ok() || workflow->closePending())
        resetWindow();
    else
        returnToChoice();
    if (cancelled)
        setStatus(tr("Cancelled."));
    if (workflow->takeKeyRestoreChosen() && !workflow->closePending())
        ownKeyActions->restoreLostKey();
}

void MainWindow::notifyCompletion(const PxaUtils::ErrorInfo& result)
{
    tray->forgetNoticePath();
    if (workflow->stopRequested())
        return;
    CompletionNotice::Facts facts;
    facts.success = result.ok();
    facts.encrypting = side == Side::Encrypt;
    facts.detailsPath = facts.encrypting ? workflow->packagePath() : workflow->lastExtractFolder();
    // Who sent an opened package; and, once, that a new package could not
    // be signed as asked.
    const PxaUtils::PackageEngine& engine = workflow->engine();
    if (facts.success && !facts.encrypting)
        facts.signature = &engine.signatureOutcome();
    facts.madeUnsigned = facts.success && facts.encrypting && !engine.signingNotice().empty();
    // A balloon is easily missed: what must be told brings the window back.
    if (facts.success && workflow->outcomeMustBeTold())
        tray->bringBack();
    switch (CompletionNotice::show(this, *tray, facts)) {
    case CompletionNotice::Choice::ShowDetails:
        showInExplorer(facts.detailsPath);
        break;
    case CompletionNotice::Choice::AddSender:
        addSenderToContacts(*facts.signature);
        break;
    case CompletionNotice::Choice::None:
        break;
    }
}

bool MainWindow::emailPackage()
{
    return MailHandOver::sendPackage(this, workflow->packagePath(), panel->recipientRecords());
}

void MainWindow::addSenderToContacts(const PxaUtils::SignatureOutcome& outcome)
{
    // The same road as a key file: the checks, the details with the
    // fingerprint, the contact list.
    if (importCertificate(PxaUtils::CertRef::fromDer(outcome.signerCertificate), contactsList(), contactList.get()))
        workflow->senderAdded(outcome.signerCertificate);
}

void MainWindow::showPackageSender()
{
    const std::optional<PxaUtils::SignatureOutcome> sender = workflow->readSender(workflow->packagePath());
    if (sender)
        senderLine->showOutcome(*sender);
    else
        senderLine->showNotYetKnown();
}

void MainWindow::showInExplorer(const QString& path)
{
    if (!path.isEmpty())
        ShellServices::showItemInFolder(QDir::toNativeSeparators(path));
}
