#include "MainWindow.h"

#include "identity/KeyProtection.h"
#include "PackageThread.h"
#include "SignatureText.h"
#include "UserPrompts.h"
#include "contactlist/ContactCommands.h"
#include "contactlist/ContactItemData.h"
#include "contacts/ContactRecord.h"
#include "contactlist/PxaListWidget.h"
#include "files/AddFilesDialog.h"
#include "files/FileListDlg.h"
#include "files/ProgressDialog.h"
#include "package/FileSet.h"
#include "certstore/CertRef.h"
#include "package/PackageEngine.h"
#include "package/PackageSignature.h"
#include "platform/ShellServices.h"
#include "platform/TaskbarProgress.h"
#include "ui_MainWindow.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

// The encrypt and decrypt workflow: gathering files, the checks and dialogs
// before an operation starts, the worker's progress and error reports, and
// the notice when it has ended.

namespace {

// Error codes the engine uses for a package that cannot be read as one, and
// for a package that does not name the user among its recipients.
constexpr uint32_t NotAContainer = 11;
constexpr uint32_t BadPackageData = 0x80090002;
constexpr uint32_t NotARecipient = 0x8009100B;

QString product()
{
    return QString::fromLatin1(AppConstants::ProductName);
}

QString currentName(const PxaUtils::UserParameter* parameter)
{
    return parameter && parameter->currentName ? QString::fromStdU16String(*parameter->currentName) : QString();
}

} // namespace

// --- gathering files -------------------------------------------------------

void MainWindow::on_AddFiles()
{
    QStringList chosen;
    AddFilesDialog dialog(&chosen, this);
    if (dialog.exec() != QDialog::Accepted || chosen.isEmpty())
        return;
    droppedUrls.clear();
    for (const QString& path : std::as_const(chosen))
        droppedUrls.append(QUrl::fromLocalFile(path));
    emit itemsDropped();
}

void MainWindow::on_itemsDropped()
{
    {
        ProgressDialog progress(files.get(), this);
        progress.setWindowTitle(tr("Adding Files..."));
        progress.start(droppedUrls);
    }
    ui->dropBoxLabel->setText(viewFilesHint);
    on_EncryptEnable();
}

void MainWindow::on_ViewFiles()
{
    {
        FileListDlg dialog(files.get(), this);
        dialog.exec();
    }
    on_EncryptEnable();
}

// --- starting an operation -------------------------------------------------

void MainWindow::on_BtnEncDec_clicked()
{
    const int mode = buttonMode;
    bool started = false;
    switch (mode) {
    case 0:
        started = startEncryption();
        break;
    case 1:
        started = startDecryption();
        break;
    case 2:
        cancelledByUser = true;
        stopOperation();
        break;
    default:
        break;
    }
    if (mode == 2 || !started)
        return;
    // The button stays enabled as the Cancel button; everything else waits
    // for the operation to end.
    setButtonMode(2);
    setWorkWidgetsEnabled(false);
    ui->menuBar->setEnabled(false);
}

void MainWindow::on_EncryptAndSend()
{
    const int mode = buttonMode;
    on_BtnEncDec_clicked();
    if (mode == 0 && buttonMode == 2)
        emailAfterEncrypt = true;
}

bool MainWindow::startEncryption()
{
    PxaListWidget* recipients = recipientsList();
    if (recipients->count() == 0 && !options.addMyselfToRecipients) {
        UserPrompts::show(this, QMessageBox::Warning, product(),
                          tr("The list of Recipients is empty. Choose who you want to encrypt files for by adding "
                             "their contacts to Recipients list"));
        return false;
    }
    if (packagePath.isEmpty())
        packagePath = askPackageSavePath();
    if (packagePath.isEmpty())
        return false;

    engine->setFiles(*files);
    engine->setPackagePath(QDir::toNativeSeparators(packagePath).toStdU16String());

    std::vector<const PxaUtils::ContactRecord*> chosen;
    bool ownIncluded = false;
    for (int row = 0; row < recipients->count(); ++row) {
        const ContactItemData data = itemData(recipients->item(row));
        if (!data.record)
            continue;
        chosen.push_back(data.record.get());
        if (data.isOwner || (ownRecord && data.record->name() == ownRecord->name()))
            ownIncluded = true;
    }
    if (options.addMyselfToRecipients && ownRecord && !ownIncluded)
        chosen.push_back(ownRecord);

    lastPercent = -1;
    engine->setRecipients(std::move(chosen));
    engine->setSigning(options.signPackages);
    packageThread->setOperation(PackageThread::Create);
    packageThread->start(QThread::InheritPriority);
    return true;
}

QString MainWindow::askPackageSavePath()
{
    for (;;) {
        QString path = UserPrompts::current().saveFileName(this, tr("Save Parcelix Package as..."), lastSaveFolder,
                                                           tr("Parcelix Package File (*.pxa)"));
        if (path.isEmpty()) {
            lastSaveFolder = path;
            return path;
        }
        if (QFileInfo(path).suffix().compare(QLatin1String(AppConstants::PackageSuffix), Qt::CaseInsensitive) == 0) {
            // The save dialog itself asked about this very name.
            lastSaveFolder = path;
            return path;
        }
        // The dialog only asked about the name as typed: the suffix makes a
        // new name, which may belong to a package the user wants to keep.
        path += QLatin1Char('.') + QLatin1String(AppConstants::PackageSuffix);
        lastSaveFolder = path;
        if (!QFileInfo::exists(path))
            return path;
        UserPrompts::Message message;
        message.icon = QMessageBox::Warning;
        message.title = product();
        message.text = tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path));
        message.textFormat = Qt::PlainText;
        message.buttons = QMessageBox::Yes | QMessageBox::No;
        message.defaultButton = QMessageBox::No;
        if (UserPrompts::current().message(this, message).standard == QMessageBox::Yes)
            return path;
        // No: the save dialog comes back, starting at the name that was refused.
    }
}

QString MainWindow::askPackageOpenPath()
{
    lastOpenFolder = UserPrompts::current().openFileName(this, tr("Open Package File"), lastOpenFolder,
                                                         tr("Parcelix Package File (*.pxa)"));
    return lastOpenFolder;
}

bool MainWindow::startDecryption()
{
    QString folder;
    do {
        folder = UserPrompts::current().existingDirectory(this, tr("Select a folder to extract the files"),
                                                          lastExtractFolder,
                                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    } while (!folder.isEmpty() && !QFileInfo(folder).isDir());
    if (folder.isEmpty())
        return false;
    lastExtractFolder = folder;

    engine->setPackagePath(QDir::toNativeSeparators(packagePath).toStdU16String());
    engine->setDestinationFolder(QDir::toNativeSeparators(folder).toStdU16String());
    packageThread->setOperation(PackageThread::Open);
    packageThread->start(QThread::InheritPriority);
    return true;
}

// --- reports from the worker -----------------------------------------------

void MainWindow::on_StatusUpdate(uint operation, qint64 data_length, qint64 processed_length,
                                 PxaUtils::UserParameter* user_parameter)
{
    // An empty total shows as 0 percent rather than dividing by zero.
    const int percent = data_length == 0
                            ? 0
                            : static_cast<int>(static_cast<double>(processed_length) / static_cast<double>(data_length)
                                               * 100.0);
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    ui->progressBar->setValue(percent);
    if (taskbarList && taskbarList->exists())
        taskbarList->setProgressValue(static_cast<quint64>(std::max(percent, 0)), 100);

    QString text;
    switch (operation) {
    case PxaUtils::Encrypting:
        text = tr("Encryption...");
        break;
    case PxaUtils::Decrypting:
        text = tr("Decryption...");
        break;
    case PxaUtils::Hashing:
        text = tr("Hashing...");
        break;
    case PxaUtils::WritingFile:
        text = tr("Writing File: ") + currentName(user_parameter);
        break;
    case PxaUtils::ExtractingFile:
        text = tr("Extracting File: ") + currentName(user_parameter);
        break;
    default:
        break;
    }
    setStatus(text);
}

void MainWindow::on_EngineError(PxaUtils::UserParameter* user_parameter, bool& status)
{
    const uint32_t code = user_parameter->error.code();
    status = ignoredErrorCodes.contains(code);
    if (status)
        return;
    if (stopFlag)
        return;
    if (showPackageError(user_parameter)) {
        status = false;
        stopFlag = true;
        return;
    }
    askOnEngineError(user_parameter, status);
}

bool MainWindow::showPackageError(PxaUtils::UserParameter* user_parameter)
{
    QString text;
    const PxaUtils::ErrorInfo& error = user_parameter->error;
    const PxaUtils::ErrorInfo signatureInvalid = PxaUtils::PackageEngine::signatureInvalid();
    switch (error.code()) {
    case NotAContainer:
    case BadPackageData:
        text = tr("This file is not a valid Parcelix package file.");
        break;
    case NotARecipient:
        text = tr("The package cannot be decrypted. You are not in the list of recipients who can view the files, "
                  "you will not be able to access it.");
        break;
    default:
        // The keyring that guards the key cannot give it now: no file of
        // this package can be opened, so it is said once and the work stops.
        text = KeyProtection::keyringErrorText(error);
        break;
    }
    // A signature that does not verify is a damaged package of its own kind.
    if (error.code() == signatureInvalid.code() && error.category() == signatureInvalid.category())
        text = tr("The package was changed after it was signed, or its signature is damaged.");
    if (text.isEmpty())
        return false;
    UserPrompts::Message message;
    message.icon = QMessageBox::Critical;
    message.title = product();
    message.text = text;
    message.buttons = QMessageBox::Ok;
    message.defaultButton = QMessageBox::NoButton;
    // A lost keyring secret is mended from a backup, once the operation has
    // ended and nothing uses the key folder any more.
    const bool offerRestore = KeyProtection::keyNeedsRestore(error);
    if (offerRestore)
        message.customButtons.append({KeyProtection::restoreButtonText(), QMessageBox::ActionRole});
    if (UserPrompts::current().message(this, message).customIndex == 0 && offerRestore)
        keyRestoreChosen = true;
    return true;
}

void MainWindow::askOnEngineError(PxaUtils::UserParameter* user_parameter, bool& status)
{
    // The error text and the file name can come from a package or from the
    // file system: they are escaped so that they show as the plain text they are.
    const QString errorText = QString::fromStdU16String(user_parameter->error.text());
    UserPrompts::Message message;
    message.icon = QMessageBox::Warning;
    message.title = product();
    message.text = tr("An error occurred while processing:<br>") + QStringLiteral("<b>") + errorText.toHtmlEscaped()
                   + QStringLiteral("</b><br>") + currentName(user_parameter).toHtmlEscaped();
    message.textFormat = Qt::RichText;
    message.customButtons.append({tr("Continue"), QMessageBox::AcceptRole});
    message.buttons = QMessageBox::Ignore | QMessageBox::Cancel;
    // Enter goes on with the next file; ignoring every later error of the
    // same kind is a choice the user makes on purpose.
    message.defaultCustom = 0;
    const UserPrompts::Answer answer = UserPrompts::current().message(this, message);

    if (answer.customIndex == 0) {
        status = true;
    } else if (answer.standard == QMessageBox::Ignore) {
        status = true;
        ignoredErrorCodes.insert(user_parameter->error.code());
    } else {
        // Cancel, or the box closed without an answer (its escape button).
        status = false;
        cancelledByUser = true;
        stopFlag = true;
    }
}

void MainWindow::on_OverwriteQuestion(const std::vector<std::u16string>& existingTargets,
                                      PxaUtils::OverwriteAnswer& answer)
{
    answer = PxaUtils::OverwriteAnswer::Cancel;
    if (stopFlag)
        return;
    UserPrompts::Message message;
    message.icon = QMessageBox::Warning;
    message.title = product();
    message.text = tr("%1 files in the destination folder will be replaced.").arg(existingTargets.size());
    message.textFormat = Qt::PlainText;
    message.customButtons.append({tr("Replace"), QMessageBox::DestructiveRole});
    message.customButtons.append({tr("Keep Both"), QMessageBox::AcceptRole});
    message.buttons = QMessageBox::Cancel;
    // Enter extracts without losing anything.
    message.defaultCustom = 1;
    overwriteQuestionOpen = true;
    const UserPrompts::Answer reply = UserPrompts::current().message(this, message);
    overwriteQuestionOpen = false;
    // A stop or a close while the question was open has answered it already.
    if (stopFlag)
        return;
    if (reply.customIndex == 0) {
        answer = PxaUtils::OverwriteAnswer::Replace;
    } else if (reply.customIndex == 1) {
        answer = PxaUtils::OverwriteAnswer::KeepBoth;
    } else {
        // Cancel ends the opening as quietly as a stop: nothing is revealed.
        cancelledByUser = true;
        stopFlag = true;
    }
}

void MainWindow::stopOperation()
{
    stopFlag = true;
    if (overwriteQuestionOpen)
        UserPrompts::current().closeOpenMessages();
}

// --- the end of an operation -----------------------------------------------

void MainWindow::on_PackageThreadFinished()
{
    const PxaUtils::ErrorInfo result = packageThread->result();
    if (windowMode == 2 && result.ok())
        rememberCheckedSignature(packagePath, engine->signatureOutcome());
    const bool cancelled = cancelledByUser;
    if (closePending) {
        emit pxaClosing();
    } else if (emailAfterEncrypt) {
        // A failure shows as for Encrypt; a package that could not be mailed
        // is still there, and the user is told where.
        if (!result.ok()) {
            if (!options.doNotNotifyCompletion)
                notifyCompletion(result);
        } else if (!emailPackage()) {
            tellPackageNotMailed();
        }
    } else if (!options.doNotNotifyCompletion) {
        notifyCompletion(result);
    }
    resetWindow();
    if (cancelled)
        setStatus(tr("Cancelled."));
    if (keyRestoreChosen) {
        keyRestoreChosen = false;
        if (!closePending)
            restoreLostKey();
    }
}

void MainWindow::notifyCompletion(const PxaUtils::ErrorInfo& result)
{
    if (trayIcon)
        disconnect(trayIcon, &QSystemTrayIcon::messageClicked, this, &MainWindow::on_popupMessageClicked);
    if (stopFlag)
        return;
    const bool success = result.ok();
    const bool encrypting = windowMode == 1;
    QString text = tr("The process of ") + (encrypting ? tr("Encryption") : tr("Decryption"))
                   + tr(" has been completed ") + (success ? tr("Successfully.") : tr("Unsuccessfully."));
    const QString detailsPath = encrypting ? packagePath : lastExtractFolder;

    // Who sent an opened package; and, once, that a new package could not
    // be signed as asked.
    const PxaUtils::SignatureOutcome* outcome = success && !encrypting ? &engine->signatureOutcome() : nullptr;
    if (outcome)
        text += QStringLiteral("\n\n") + SignatureText::of(*outcome);
    else if (success && encrypting && !engine->signingNotice().empty())
        text += QStringLiteral("\n\n") + SignatureText::madeUnsigned();
    const bool warning = outcome && SignatureText::isWarning(*outcome);
    const bool offerSender = outcome && outcome->state == PxaUtils::SignatureState::SignedByStranger;

    // Without a tray the window is never hidden, so the box is the notice.
    if (isVisible() || !trayIcon) {
        UserPrompts::Message message;
        message.icon = !success ? QMessageBox::Critical : warning ? QMessageBox::Warning : QMessageBox::Information;
        message.title = product();
        message.text = text;
        // The signer's name comes from the package.
        message.textFormat = Qt::PlainText;
        message.buttons = QMessageBox::Ok;
        if (success)
            message.customButtons.append({tr("Details"), QMessageBox::AcceptRole});
        if (offerSender)
            message.customButtons.append({tr("Add Sender to Contacts..."), QMessageBox::ActionRole});
        const UserPrompts::Answer answer = UserPrompts::current().message(this, message);
        if (success && answer.customIndex == 0)
            showInExplorer(detailsPath);
        else if (offerSender && answer.customIndex == 1)
            addSenderToContacts(*outcome);
        return;
    }

    QString trayText = text;
    if (success) {
        popupPath = detailsPath;
        trayText += tr("\nClick for more details.");
        connect(trayIcon, &QSystemTrayIcon::messageClicked, this, &MainWindow::on_popupMessageClicked);
    }
    trayIcon->showMessage(tr("Done!"), trayText,
                          !success  ? QSystemTrayIcon::Critical
                          : warning ? QSystemTrayIcon::Warning
                                    : QSystemTrayIcon::Information,
                          10000);
}

void MainWindow::addSenderToContacts(const PxaUtils::SignatureOutcome& outcome)
{
    // The same road as a key file: the checks, the details with the
    // fingerprint, the contact list.
    if (!importCertificate(PxaUtils::CertRef::fromDer(outcome.signerCertificate), contactsList(), contactList.get()))
        return;
    for (CheckedSignature& checked : checkedSignatures) {
        if (checked.outcome.signerCertificate == outcome.signerCertificate
            && checked.outcome.state == PxaUtils::SignatureState::SignedByStranger)
            checked.outcome.state = PxaUtils::SignatureState::SignedByContact;
    }
}

void MainWindow::rememberCheckedSignature(const QString& path, const PxaUtils::SignatureOutcome& outcome)
{
    const QFileInfo file(path);
    checkedSignatures.insert(file.absoluteFilePath(), CheckedSignature{file.size(), file.lastModified(), outcome});
}

const PxaUtils::SignatureOutcome* MainWindow::checkedSignature(const QString& path) const
{
    const QFileInfo file(path);
    const auto found = checkedSignatures.constFind(file.absoluteFilePath());
    if (found == checkedSignatures.constEnd() || found->size != file.size() || found->modified != file.lastModified())
        return nullptr;
    return &found->outcome;
}

void MainWindow::tellPackageNotMailed()
{
    UserPrompts::Message message;
    message.icon = QMessageBox::Warning;
    message.title = product();
    message.text = tr("The package was created, but no mail program could be started to send it. "
                      "The package is here:\n%1")
                       .arg(QDir::toNativeSeparators(packagePath));
    message.textFormat = Qt::PlainText;
    message.buttons = QMessageBox::Ok;
    message.customButtons.append({tr("Details"), QMessageBox::AcceptRole});
    if (UserPrompts::current().message(this, message).customIndex == 0)
        showInExplorer(packagePath);
}

void MainWindow::on_popupMessageClicked()
{
    showInExplorer(popupPath);
}

void MainWindow::showInExplorer(const QString& path)
{
    if (!path.isEmpty())
        ShellServices::showItemInFolder(QDir::toNativeSeparators(path));
}
