#include "identity/KeyProtection.h"

#include "AppConstants.h"
#include "UserPrompts.h"

#include "contacts/DataLock.h"
#include "contacts/XmlConfig.h"
#include "core/ErrorInfo.h"
#include "core/SystemError.h"
#include "identity/KeyContainer.h"
#include "identity/KeyFileState.h"
#include "identity/KeyWrappingStore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include <cerrno>

namespace KeyProtection {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("KeyProtection", text);
}

QString productName()
{
    return QString::fromLatin1(AppConstants::ProductName);
}

// Why the key file cannot be read, in the window's language; a reason
// without words of its own here keeps the engine's.
QString unreadableReason(const PxaUtils::KeyFileState& state)
{
    switch (state.systemError) {
    case 0: return tr("not a regular file");
    case EACCES:
    case EPERM: return tr("permission denied");
    case EISDIR: return tr("a folder is in its place");
    case ENOTDIR:
        return tr("the key folder '%1' is not a folder")
            .arg(QDir::toNativeSeparators(QString::fromStdU16String(PxaUtils::KeyContainer::folderPath())));
    default: return QString::fromStdString(state.reason);
    }
}

// Wraps the plain key file with a secret the desktop keyring keeps, under
// the data lock (one change to the user's data at a time, from any process);
// says so when it worked. (The return type is named through the alias so
// that lupdate, which reads a qualified return type as a class, keeps the
// texts' context.)
using Outcome = PxaUtils::ErrorInfo;
Outcome protectWithKeyring(QWidget* parent, const std::u16string& ownerName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PxaUtils::ErrorInfo result;
    {
        const PxaUtils::DataLock lock;
        result = lock.held() ? PxaUtils::KeyContainer::changeProtection(
                                   ownerName, PxaUtils::KeyContainer::Protection::Keyring)
                             : lock.error();
    }
    QApplication::restoreOverrideCursor();
    if (result.ok())
        UserPrompts::show(parent, QMessageBox::Information, productName(),
                          tr("Your private key is now protected by your desktop keyring."));
    return result;
}

} // namespace

QString keyringErrorText(const PxaUtils::ErrorInfo& error)
{
    switch (error.code()) {
    case PxaUtils::ErrorCode::KeyringUnavailable:
        return tr("Your private key is protected by your desktop keyring, which is locked or not running. "
                  "Unlock it and try again.");
    case PxaUtils::ErrorCode::KeyringSecretMissing:
        return tr("Your private key is protected by your desktop keyring, which no longer holds its secret. "
                  "The key cannot be recovered without a backup: use \"Restore From Backup...\".");
    case PxaUtils::ErrorCode::TokenPinBlocked:
    case PxaUtils::ErrorCode::TokenKeyMissing:
        // The engine's text names the token.
        return QString::fromStdU16String(error.text()) + QStringLiteral("\n\n")
            + tr("A backup of an earlier key file of your identity can take the token's place: use "
                 "\"Restore From Backup...\".");
    default:
        return QString();
    }
}

bool keyNeedsRestore(const PxaUtils::ErrorInfo& error)
{
    // A token whose PIN is blocked or that lost the key cannot give it again
    // soon; a backup of a file key of the identity moves it off the token.
    switch (error.code()) {
    case PxaUtils::ErrorCode::KeyringSecretMissing:
    case PxaUtils::ErrorCode::TokenPinBlocked:
    case PxaUtils::ErrorCode::TokenKeyMissing:
        return true;
    default:
        return false;
    }
}

QString restoreButtonText()
{
    return tr("Restore From Backup...");
}

QString keyFileText(const PxaUtils::KeyFileState& state)
{
    const QString path = QDir::toNativeSeparators(QString::fromStdU16String(state.path));
    QString text;
    switch (state.condition) {
    case PxaUtils::KeyFileCondition::Usable:
        return QString();
    case PxaUtils::KeyFileCondition::Missing:
        text = tr("Your key file '%1' is missing.").arg(path);
        break;
    case PxaUtils::KeyFileCondition::Unreadable:
        text = tr("Your key file '%1' cannot be read (%2).").arg(path, unreadableReason(state));
        break;
    case PxaUtils::KeyFileCondition::Damaged:
        text = tr("Your key file '%1' is damaged.").arg(path);
        break;
    }
    return text + QStringLiteral("\n\n") + tr("Restore your key from your key backup.");
}

namespace {

QString keyFolder()
{
    return QDir::toNativeSeparators(QString::fromStdU16String(PxaUtils::KeyContainer::folderPath()));
}

// Whether a desktop keyring answers, asked without any prompt of its own (it
// may just have shown one that the user cancelled).
bool keyringAnswers()
{
    const PxaUtils::KeyWrappingStore::NoPromptScope quiet;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool available = PxaUtils::KeyContainer::keyringAvailable();
    QApplication::restoreOverrideCursor();
    return available;
}

} // namespace

QString unprotectedKeyNotice(const std::u16string& ownerName)
{
    if (PxaUtils::KeyContainer::isWrapped(ownerName))
        return QString();
    if (keyringAnswers())
        return tr("Your private key is stored unprotected in a file in %1: anyone with a copy of that file has "
                  "your key.")
            .arg(keyFolder());
    return tr("No desktop keyring was found, so your private key is stored unprotected in a file in %1: "
              "anyone with a copy of that file has your key.")
        .arg(keyFolder());
}

void offerKeyringAgain(QWidget* parent, const std::u16string& ownerName)
{
    if (!PxaUtils::KeyContainer::exists(ownerName) || PxaUtils::KeyContainer::isWrapped(ownerName)
        || PxaUtils::KeyContainer::isOnToken(ownerName) || !keyringAnswers())
        return;
    UserPrompts::Message question;
    question.icon = QMessageBox::Warning;
    question.title = productName();
    question.text = tr("The desktop keyring was not unlocked.") + QStringLiteral("\n\n")
                    + tr("Your private key is stored unprotected in a file in %1 for now. Try again to protect it "
                         "with the keyring?")
                          .arg(keyFolder());
    question.textFormat = Qt::PlainText;
    question.buttons = QMessageBox::NoButton;
    question.customButtons = {{tr("Try Again"), QMessageBox::AcceptRole}, {tr("Not Now"), QMessageBox::RejectRole}};
    while (UserPrompts::current().message(parent, question).customIndex == 0) {
        if (protectWithKeyring(parent, ownerName).ok())
            return;
    }
}

void offerProtection(QWidget* parent, PxaUtils::XmlConfig* settings, const std::u16string& ownerName,
                     const std::function<void()>& offerBackup)
{
    if (!settings || settings->getBool(PxaUtils::ConfigKey::KeyringProtectionOffered)
        || !PxaUtils::KeyContainer::exists(ownerName) || PxaUtils::KeyContainer::isWrapped(ownerName))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool available = PxaUtils::KeyContainer::keyringAvailable();
    QApplication::restoreOverrideCursor();
    if (!available)
        return;
    UserPrompts::Message question;
    question.icon = QMessageBox::Question;
    question.title = productName();
    question.text = tr("Your private key is stored in a plain file: anyone with a copy of it (a backup, a synced "
                       "folder, a lost disk) has your key.\n\n"
                       "A desktop keyring runs on this computer. Do you want your key to be protected by it? "
                       "The key file is then encrypted with a secret the keyring keeps, and opens only while "
                       "the keyring is unlocked. It does not protect the key from programs running as you.");
    question.textFormat = Qt::PlainText;
    question.buttons = QMessageBox::NoButton;
    question.customButtons = {{tr("Protect My Key"), QMessageBox::AcceptRole}, {tr("Not Now"), QMessageBox::RejectRole}};
    const bool protect = UserPrompts::current().message(parent, question).customIndex == 0;
    // Asked once, whatever the answer; a question never answered (the
    // program ended meanwhile) comes again.
    settings->setBool(PxaUtils::ConfigKey::KeyringProtectionOffered, true);
    if (!protect)
        return;
    // The backup is worth most right before the key moves: only once the
    // user chose the move.
    if (offerBackup)
        offerBackup();

    const PxaUtils::ErrorInfo result = protectWithKeyring(parent, ownerName);
    if (result.ok())
        return;
    const QString reason = result.code() == PxaUtils::ErrorCode::KeyringUnavailable
        ? tr("The desktop keyring did not take the key's secret (it may be locked).")
        : QString::fromStdU16String(result.text());
    UserPrompts::show(parent, QMessageBox::Warning, productName(),
                      tr("Your private key could not be protected by the desktop keyring and is kept as it "
                         "was.\n%1")
                          .arg(reason),
                      QMessageBox::Ok, Qt::PlainText);
}

} // namespace KeyProtection
