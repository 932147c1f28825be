#include "PackageWorkflow.h"

#include "PackageThread.h"
#include "UserPrompts.h"
#include "files/FilePaths.h"
#include "files/ProgressDialog.h"
#include "identity/KeyProtection.h"
#include "contacts/ContactRecord.h"
#include "identity/KeyWrappingStore.h"
#include "package/FileSet.h"
#include "package/PackageInfo.h"
#include "package/PackageEngine.h"
#include "package/StoredName.h"

#include "core/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QWidget>

namespace {

QString product()
{
    return QString::fromLatin1(AppConstants::ProductName);
}

// The name a report is about, as a person reads it (a ':' as ':', not as
// the stand-in the engine's form holds).
QString currentName(const PxaUtils::UserParameter* parameter)
{
    return parameter && parameter->currentName
        ? FilePaths::displayText(QString::fromStdU16String(*parameter->currentName))
        : QString();
}

// A stored name as the user reads paths on this system: '/' between its parts.
QString shownStoredName(const PxaUtils::UserParameter* parameter)
{
    return FilePaths::displayText(currentName(parameter).replace(QLatin1Char('\\'), QLatin1Char('/')));
}

} // namespace

PackageWorkflow::PackageWorkflow(QWidget* window, const PxaUtils::ContactRecord& owner)
    : QObject(window)
    , m_window(window)
    , m_ownerName(owner.name())
    , m_engine(std::make_unique<PxaUtils::PackageEngine>(owner))
    , m_files(std::make_unique<PxaUtils::FileSet>())
{
    m_thread = new PackageThread(&m_stopFlag, this, m_engine.get());
    // The worker waits while each report's slot runs, so the user parameter
    // needs no lock.
    connect(m_thread, &PackageThread::statusUpdate, this, &PackageWorkflow::on_StatusUpdate,
            Qt::BlockingQueuedConnection);
    connect(m_thread, &PackageThread::engineError, this, &PackageWorkflow::on_EngineError,
            Qt::BlockingQueuedConnection);
    connect(m_thread, &PackageThread::overwriteQuestion, this, &PackageWorkflow::on_OverwriteQuestion,
            Qt::BlockingQueuedConnection);
    connect(m_thread, &PackageThread::senderQuestion, this, &PackageWorkflow::on_SenderQuestion,
            Qt::BlockingQueuedConnection);
    connect(m_thread, &PackageThread::keyringWait, this, &PackageWorkflow::on_KeyringWait, Qt::QueuedConnection);
    connect(m_thread, &QThread::finished, this, &PackageWorkflow::onThreadFinished, Qt::QueuedConnection);
}

PackageWorkflow::~PackageWorkflow()
{
    // The worker uses the engine: make sure it has ended before both go.
    waitForEnd();
    delete m_thread;
}

void PackageWorkflow::waitForEnd()
{
    if (!m_thread || !m_thread->isRunning())
        return;
    m_stopFlag = true;
    // A worker blocked in a report waits for this thread: keep answering.
    while (!m_thread->wait(20))
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

PackageWorkflow::CloseStep PackageWorkflow::requestClose(bool mayAsk)
{
    if (!isRunning())
        return CloseStep::Close;
    if (!m_closePending && !questionOpen() && mayAsk) {
        UserPrompts::Message question;
        question.icon = QMessageBox::Question;
        question.title = product();
        question.text = tr("An operation is running. Stop it and quit?");
        question.buttons = QMessageBox::Yes | QMessageBox::No;
        question.defaultButton = QMessageBox::No;
        emit aboutToAsk();
        if (UserPrompts::current().message(m_window, question).standard != QMessageBox::Yes)
            return CloseStep::Refused;
    }
    if (!isRunning())
        return CloseStep::Close;
    if (!m_closePending || !workDone()) {
        m_closePending = true;
        stop();
        return CloseStep::Wait;
    }
    // The operation has returned; the worker sends nothing more.
    waitForEnd();
    return CloseStep::Close;
}

// --- what the work is on -----------------------------------------------------

bool PackageWorkflow::hasFiles() const
{
    return m_files->count() > 0;
}

void PackageWorkflow::addPaths(const QStringList& paths)
{
    {
        ProgressDialog progress(m_files.get(), m_window);
        progress.setWindowTitle(tr("Adding Files..."));
        progress.start(paths);
    }
    m_chosen.add(paths);
    emit filesAdded();
}

void PackageWorkflow::clear()
{
    m_files->clear();
    m_chosen.clear();
    m_packagePath.clear();
    endRun();
}

void PackageWorkflow::endRun()
{
    m_ignoredErrorCodes.clear();
    m_stopFlag = false;
    m_cancelledByUser = false;
    m_emailAfterCreate = false;
}

bool PackageWorkflow::checkStoredNames()
{
    ChosenItems::Clash clash;
    if (!m_chosen.storedPaths(*m_files, &clash).empty() || clash.storedPath.isEmpty())
        return true;
    UserPrompts::Message message;
    message.icon = QMessageBox::Warning;
    message.title = product();
    message.text = tr("Two files would be stored in the package as %1:\n%2\n%3\nRemove one of them, or add them "
                      "from different folders.")
                       .arg(FilePaths::displayText(clash.storedPath), FilePaths::displayText(clash.first),
                            FilePaths::displayText(clash.second));
    message.textFormat = Qt::PlainText;
    message.buttons = QMessageBox::Ok;
    emit aboutToAsk();
    (void)UserPrompts::current().message(m_window, message);
    return false;
}

// --- the questions before an operation ----------------------------------------

QString PackageWorkflow::askPackageSavePath()
{
    for (;;) {
        QString path = UserPrompts::current().saveFileName(m_window, tr("Save Parcelix Package as..."),
                                                           m_lastSaveFolder, tr("Parcelix Package File (*.pxa)"));
        if (path.isEmpty()) {
            m_lastSaveFolder = path;
            return path;
        }
        if (QFileInfo(path).suffix().compare(QLatin1String(AppConstants::PackageSuffix), Qt::CaseInsensitive) == 0) {
            // The save dialog itself asked about this very name.
            m_lastSaveFolder = path;
            return path;
        }
        // The dialog only asked about the name as typed: the suffix makes a
        // new name, which may belong to a package the user wants to keep.
        path += QLatin1Char('.') + QLatin1String(AppConstants::PackageSuffix);
        m_lastSaveFolder = path;
        if (!QFileInfo::exists(path))
            return path;
        UserPrompts::Message message;
        message.icon = QMessageBox::Warning;
        message.title = product();
        message.text = tr("%1 already exists.\nDo you want to replace it?").arg(QDir::toNativeSeparators(path));
        message.textFormat = Qt::PlainText;
        message.buttons = QMessageBox::Yes | QMessageBox::No;
        message.defaultButton = QMessageBox::No;
        if (UserPrompts::current().message(m_window, message).standard == QMessageBox::Yes)
            return path;
        // No: the save dialog comes back, starting at the name that was refused.
    }
}

QString PackageWorkflow::askPackageOpenPath()
{
    m_lastOpenFolder = UserPrompts::current().openFileName(m_window, tr("Open Package File"), m_lastOpenFolder,
                                                           tr("Parcelix Package File (*.pxa)"));
    return m_lastOpenFolder;
}

QString PackageWorkflow::askExtractFolder()
{
    QString folder;
    do {
        folder = UserPrompts::current().existingDirectory(m_window, tr("Select a folder to extract the files"),
                                                          m_lastExtractFolder,
                                                          QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    } while (!folder.isEmpty() && !QFileInfo(folder).isDir());
    if (!folder.isEmpty())
        m_lastExtractFolder = folder;
    return folder;
}

// --- running -----------------------------------------------------------------

void PackageWorkflow::startCreate(std::vector<const PxaUtils::ContactRecord*> recipients, bool sign)
{
    m_engine->setFiles(*m_files);
    m_engine->setStoredPaths(m_chosen.storedPaths(*m_files, nullptr));
    m_engine->setPackagePath(QDir::toNativeSeparators(m_packagePath).toStdU16String());
    m_engine->setRecipients(std::move(recipients));
    m_engine->setSigning(sign);
    start(PackageThread::Create);
}

void PackageWorkflow::startOpen(const QString& folder)
{
    m_lastExtractFolder = folder;
    m_engine->setPackagePath(QDir::toNativeSeparators(m_packagePath).toStdU16String());
    m_engine->setDestinationFolder(QDir::toNativeSeparators(folder).toStdU16String());
    start(PackageThread::Open);
}

void PackageWorkflow::start(uint32_t job)
{
    m_opening = job == PackageThread::Open;
    m_thread->setJob(job);
    m_thread->start(QThread::InheritPriority);
}

bool PackageWorkflow::isRunning() const
{
    return m_thread->isRunning();
}

bool PackageWorkflow::workDone() const
{
    return m_thread->workDone();
}

PxaUtils::ErrorInfo PackageWorkflow::result() const
{
    return m_thread->result();
}

void PackageWorkflow::stop()
{
    m_stopFlag = true;
    if (m_questionOpen)
        UserPrompts::current().closeOpenMessages();
}

void PackageWorkflow::cancel()
{
    m_cancelledByUser = true;
    stop();
    // The worker may be held by a keyring call that must not be cut short:
    // the stop takes effect once it returns.
    if (isRunning() && !workDone())
        emit status(tr("Cancelling…"));
}

void PackageWorkflow::on_KeyringWait(bool waiting)
{
    if (!isRunning())
        return;
    if (m_cancelledByUser)
        emit status(tr("Cancelling…"));
    else if (waiting)
        emit status(tr("Waiting for your desktop keyring…"));
}

bool PackageWorkflow::outcomeMustBeTold() const
{
    if (!m_opening)
        return !m_engine->signingNotice().empty();
    const PxaUtils::SignatureOutcome& outcome = m_engine->signatureOutcome();
    return outcome.state != PxaUtils::SignatureState::SignedByContact || !outcome.warnings.empty();
}

bool PackageWorkflow::takeKeyRestoreChosen()
{
    const bool chosen = m_keyRestoreChosen;
    m_keyRestoreChosen = false;
    return chosen;
}

void PackageWorkflow::onThreadFinished()
{
    const PxaUtils::ErrorInfo outcome = result();
    if (m_opening && outcome.ok())
        rememberCheckedSignature(m_packagePath, m_engine->signatureOutcome());
    emit finished(outcome);
}

// --- the worker's reports ------------------------------------------------------

void PackageWorkflow::on_StatusUpdate(uint operation, int percent, PxaUtils::UserParameter* user_parameter,
                                      quint64 done, quint64 total)
{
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
        text = tr("Writing File: ") + shownStoredName(user_parameter);
        break;
    case PxaUtils::ExtractingFile:
        // A name read from a package that is not verified yet could be
        // anything: while opening, the line shows the progress alone.
        text = tr("Extracting Files...");
        break;
    default:
        break;
    }
    // No name of an unverified package is shown while opening, so the line
    // tells how far it is instead.
    if (m_opening && total > 0 && !text.isEmpty()) {
        const QLocale locale;
        text += QLatin1Char(' ')
                + tr("%1 of %2 (%3%)")
                      .arg(locale.formattedDataSize(static_cast<qint64>(done)),
                           locale.formattedDataSize(static_cast<qint64>(total)))
                      .arg(std::max(percent, 0));
    }
    // After the user's stop the line keeps saying so until the work has ended.
    if (m_cancelledByUser)
        text = tr("Cancelling…");
    // An empty total shows as 0 percent.
    emit progress(std::max(percent, 0), text);
}

void PackageWorkflow::on_EngineError(PxaUtils::UserParameter* user_parameter, bool& status)
{
    const uint32_t code = user_parameter->error.code();
    status = m_ignoredErrorCodes.contains(code);
    if (status || m_stopFlag)
        return;
    if (showPackageError(user_parameter)) {
        status = false;
        m_stopFlag = true;
        return;
    }
    askOnEngineError(user_parameter, status);
}

bool PackageWorkflow::showPackageError(PxaUtils::UserParameter* user_parameter)
{
    QString text;
    const PxaUtils::ErrorInfo& error = user_parameter->error;
    switch (error.code()) {
    case PxaUtils::ErrorCode::BadFormat:
    case PxaUtils::ErrorCode::NteBadUid:
        text = tr("This file is not a valid Parcelix package file.");
        break;
    case PxaUtils::ErrorCode::RecipientNotFound:
        text = tr("The package cannot be decrypted. You are not in the list of recipients who can view the files, "
                  "you will not be able to access it.");
        break;
    default:
        // The keyring that guards the key cannot give it now: no file of
        // this package can be opened, so it is said once and the work stops.
        text = KeyProtection::keyringErrorText(error);
        break;
    }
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
    emit aboutToAsk();
    if (UserPrompts::current().message(m_window, message).customIndex == 0 && offerRestore)
        m_keyRestoreChosen = true;
    return true;
}

void PackageWorkflow::askOnEngineError(PxaUtils::UserParameter* user_parameter, bool& status)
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
    emit aboutToAsk();
    m_errorQuestionOpen = true;
    const UserPrompts::Answer answer = UserPrompts::current().message(m_window, message);
    m_errorQuestionOpen = false;

    if (answer.customIndex == 0) {
        status = true;
    } else if (answer.standard == QMessageBox::Ignore) {
        status = true;
        m_ignoredErrorCodes.insert(user_parameter->error.code());
    } else {
        // Cancel, or the box closed without an answer (its escape button).
        status = false;
        m_cancelledByUser = true;
        m_stopFlag = true;
    }
}

void PackageWorkflow::on_OverwriteQuestion(const std::vector<std::u16string>& existingTargets,
                                           PxaUtils::OverwriteAnswer& answer)
{
    answer = PxaUtils::OverwriteAnswer::Cancel;
    if (m_stopFlag)
        return;
    UserPrompts::Message message;
    message.icon = QMessageBox::Warning;
    message.title = product();
    message.text = replaceQuestionText(existingTargets);
    message.textFormat = Qt::PlainText;
    message.customButtons.append({tr("Replace"), QMessageBox::DestructiveRole});
    message.customButtons.append({tr("Keep Both"), QMessageBox::AcceptRole});
    message.buttons = QMessageBox::Cancel;
    // Enter extracts without losing anything.
    message.defaultCustom = 1;
    const std::optional<UserPrompts::Answer> reply = askDuringRun(message);
    if (!reply)
        return;
    if (reply->customIndex == 0) {
        answer = PxaUtils::OverwriteAnswer::Replace;
    } else if (reply->customIndex == 1) {
        answer = PxaUtils::OverwriteAnswer::KeepBoth;
    } else {
        // Cancel ends the opening as quietly as a stop: nothing is revealed.
        m_cancelledByUser = true;
        m_stopFlag = true;
    }
}

std::optional<UserPrompts::Answer> PackageWorkflow::askDuringRun(const UserPrompts::Message& message)
{
    m_questionOpen = true;
    emit aboutToAsk();
    const UserPrompts::Answer reply = UserPrompts::current().message(m_window, message);
    m_questionOpen = false;
    // A stop or a close while the question was open has answered it already.
    if (m_stopFlag)
        return std::nullopt;
    return reply;
}

void PackageWorkflow::on_SenderQuestion(const PxaUtils::SignatureOutcome& outcome, bool& extract)
{
    extract = false;
    if (m_stopFlag)
        return;
    const QString fingerprint = QString::fromStdU16String(outcome.fingerprint);
    UserPrompts::Message message;
    message.icon = QMessageBox::Warning;
    message.title = product();
    message.text = outcome.state == PxaUtils::SignatureState::SignedWithOtherKey
        ? tr("This package is signed in the name of your contact %1, but with another key (fingerprint %2). "
             "Extract its files?")
              .arg(QString::fromStdU16String(outcome.signerName), fingerprint)
        : tr("This package is signed by someone who is not among your contacts (fingerprint %1). Extract its files?")
              .arg(fingerprint);
    // The name comes from the package.
    message.textFormat = Qt::PlainText;
    message.buttons = QMessageBox::Yes | QMessageBox::No;
    message.defaultButton = QMessageBox::No;
    const std::optional<UserPrompts::Answer> reply = askDuringRun(message);
    if (!reply)
        return;
    if (reply->standard == QMessageBox::Yes) {
        extract = true;
    } else {
        // As a Cancel: the opening ends quietly with nothing made.
        m_cancelledByUser = true;
        m_stopFlag = true;
    }
}

QString PackageWorkflow::replaceQuestionText(const std::vector<std::u16string>& existingTargets)
{
    // The files by name, so the user knows what would be lost; a long list
    // is cut so that the box still fits on the screen.
    constexpr size_t Listed = 10;
    QString text = tr("%1 files in the destination folder will be replaced.").arg(existingTargets.size());
    for (size_t i = 0; i < std::min(existingTargets.size(), Listed); ++i)
        text += QLatin1Char('\n') + FilePaths::displayText(QString::fromStdU16String(existingTargets[i]));
    if (existingTargets.size() > Listed)
        text += QLatin1Char('\n') + tr("and %1 more").arg(existingTargets.size() - Listed);
    return text;
}

// --- signatures checked in this run ---------------------------------------------

void PackageWorkflow::rememberCheckedSignature(const QString& path, const PxaUtils::SignatureOutcome& outcome)
{
    const QFileInfo file(path);
    m_checkedSignatures.insert(file.absoluteFilePath(), CheckedSignature{file.size(), file.lastModified(), outcome});
}

std::optional<PxaUtils::SignatureOutcome> PackageWorkflow::readSender(const QString& path) const
{
    // Choosing a package must never ask for a password: a locked keyring
    // leaves the signer to the decryption, which asks anyway.
    const PxaUtils::KeyWrappingStore::NoPromptScope noPrompt;
    PxaUtils::PackageInfo info;
    if (m_ownerName.empty() || !PxaUtils::PackageInfo::read(path.toStdU16String(), m_ownerName, info).ok()
        || !info.forUser || info.signerHidden)
        return std::nullopt;
    return info.signature;
}

const PxaUtils::SignatureOutcome* PackageWorkflow::checkedSignature(const QString& path) const
{
    const QFileInfo file(path);
    const auto found = m_checkedSignatures.constFind(file.absoluteFilePath());
    if (found == m_checkedSignatures.constEnd() || found->size != file.size()
        || found->modified != file.lastModified())
        return nullptr;
    return &found->outcome;
}

void PackageWorkflow::senderAdded(const std::vector<uint8_t>& signerCertificate)
{
    for (CheckedSignature& checked : m_checkedSignatures) {
        if (checked.outcome.signerCertificate == signerCertificate
            && checked.outcome.state == PxaUtils::SignatureState::SignedByStranger)
            checked.outcome.state = PxaUtils::SignatureState::SignedByContact;
    }
}
