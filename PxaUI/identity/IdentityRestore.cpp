#include "identity/IdentityRestore.h"

#include "identity/BackupKeyDlg.h"
#include "identity/KeyProtection.h"
#include "UserPrompts.h"

#include "contacts/DataLock.h"
#include "core/SystemError.h"
#include "identity/IdentityBackup.h"
#include "identity/KeyContainer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <functional>

#include <openssl/crypto.h>

namespace IdentityRestore {
namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("IdentityRestore", text);
}

const char ProductName[] = "Parcelix";

QString refusal(const PxaUtils::ErrorInfo& result)
{
    using namespace PxaUtils;
    switch (result.code()) {
    case ErrorCode::BadFormat: return tr("The file is not a key backup, or it is damaged.");
    case ErrorCode::NteNoKey: return tr("The backup holds no private key for its certificate.");
    case ErrorCode::NotSupported: return tr("The backup holds a kind of key Parcelix cannot use.");
    case ErrorCode::InvalidName: return tr("The backup's certificate has no name Parcelix can use.");
    case ErrorCode::AlreadyExists:
        return tr("A different key is already kept under the backup's name. It is never replaced.");
    default:
        return tr("Your identity could not be restored:\n%1").arg(QString::fromStdU16String(result.text()));
    }
}

// Asks for the backup file and its passphrase (again after a wrong one) and
// opens the backup, which checks everything a restore needs and writes
// nothing. False when the user gave up or the backup was refused; the user
// has been told why.
bool openChosenBackup(QWidget* parent, PxaUtils::IdentityBackup::OpenedBackup& backup)
{
    const QString path = UserPrompts::current().openFileName(parent, tr("Restore Your Key"), QDir::homePath(),
                                                            tr("Key Backup (*.p12 *.pfx);;All Files (*)"));
    if (path.isEmpty())
        return false;
    const std::u16string file = QDir::toNativeSeparators(path).toStdU16String();
    for (;;) {
        BackupKeyDlg dialog(BackupKeyDlg::Mode::Restore, parent);
        dialog.setMessage(tr("Enter the passphrase of the backup %1.").arg(QFileInfo(path).fileName()));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        QByteArray utf8 = dialog.passphrase().toUtf8();
        std::string passphrase(utf8.constData(), static_cast<size_t>(utf8.size()));
        OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const PxaUtils::ErrorInfo result = backup.open(file, passphrase);
        QApplication::restoreOverrideCursor();
        OPENSSL_cleanse(passphrase.data(), passphrase.size());
        if (result.ok())
            return true;
        if (result.code() == PxaUtils::ErrorCode::InvalidPassword) {
            UserPrompts::show(parent, QMessageBox::Warning, QString::fromLatin1(ProductName),
                              tr("The passphrase is wrong (or the backup is damaged). Please try again."));
            continue;
        }
        UserPrompts::show(parent, QMessageBox::Warning, QString::fromLatin1(ProductName), refusal(result),
                          QMessageBox::Ok, Qt::PlainText);
        return false;
    }
}

void tellRefused(QWidget* parent, const QString& text)
{
    UserPrompts::show(parent, QMessageBox::Warning, QString::fromLatin1(ProductName), text, QMessageBox::Ok,
                      Qt::PlainText);
}

// Runs `write` (a change of the key folder and the store) under the data
// folder's lock, which is never held while a dialog waits, then tells the
// user: why it was refused, or `done` with the notice of an unprotected key.
bool writeAndTell(QWidget* parent, const std::function<PxaUtils::ErrorInfo()>& write, const QString& done,
                  const std::u16string& ownerName)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    PxaUtils::ErrorInfo result;
    {
        const PxaUtils::DataLock lock;
        result = lock.held() ? write() : lock.error();
    }
    QApplication::restoreOverrideCursor();
    if (!result.ok()) {
        tellRefused(parent, refusal(result));
        return false;
    }
    QString text = done;
    const QString unprotected = KeyProtection::unprotectedKeyNotice(ownerName);
    if (!unprotected.isEmpty())
        text += QStringLiteral("\n\n") + unprotected;
    UserPrompts::show(parent, QMessageBox::Information, QString::fromLatin1(ProductName), text, QMessageBox::Ok,
                      Qt::PlainText);
    return true;
}

// The identity `ownerName` whose key is on a smart card or token moves to the
// backup's key once the user agrees (a move that stopped half-way is finished
// without asking). True when it moved.
bool moveOffToken(QWidget* parent, PxaUtils::IdentityBackup::OpenedBackup& backup, const std::u16string& ownerName)
{
    const QString name = QString::fromStdU16String(ownerName);
    if (const auto record = PxaUtils::KeyContainer::tokenRecord(ownerName)) {
        UserPrompts::Message question;
        question.icon = QMessageBox::Question;
        question.title = QString::fromLatin1(ProductName);
        question.text = tr("The key of your identity %1 is on the smart card or token '%2'. Restoring this backup "
                           "moves your identity off the token to the key in the backup, kept on this computer. "
                           "Packages made only for the key on the token will no longer open here; nothing on the "
                           "token changes.\n\nMove your identity off the token?")
                            .arg(name, QString::fromStdString(record->uri.token));
        question.textFormat = Qt::PlainText;
        question.buttons = QMessageBox::Yes | QMessageBox::No;
        question.defaultButton = QMessageBox::No;
        if (UserPrompts::current().message(parent, question).standard != QMessageBox::Yes)
            return false;
    }
    return writeAndTell(parent, [&backup] { return backup.moveOffToken(); },
                        tr("Your identity %1 now uses the key from the backup: packages made for it open again.")
                            .arg(name),
                        ownerName);
}

} // namespace

} // namespace IdentityRestore

// Defined outside their namespace: lupdate files the texts of a function
// declared inside a namespace with a qualified return type under the wrong
// translation context.
PxaUtils::CertItem IdentityRestore::run(QWidget* parent)
{
    PxaUtils::IdentityBackup::OpenedBackup backup;
    if (!openChosenBackup(parent, backup))
        return {};
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PxaUtils::ErrorInfo result = backup.restore();
    QApplication::restoreOverrideCursor();
    if (result.ok())
        return backup.identity();
    tellRefused(parent, refusal(result));
    return {};
}

bool IdentityRestore::restoreLostKey(QWidget* parent, const std::u16string& ownerName)
{
    PxaUtils::IdentityBackup::OpenedBackup backup;
    if (!openChosenBackup(parent, backup))
        return false;
    if (backup.movesOffTokenOf(ownerName))
        return moveOffToken(parent, backup, ownerName);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool mends = backup.restoresLostKeyOf(ownerName);
    QApplication::restoreOverrideCursor();
    if (!mends) {
        // Another identity's backup would bring a second own identity into
        // the store; a key that opens (or is only locked now) needs nothing.
        const std::u16string& held = backup.identity().name();
        tellRefused(parent, held != ownerName
                                ? tr("This backup holds the key of %1, not the key of your identity %2. "
                                     "Nothing was changed.")
                                      .arg(QString::fromStdU16String(held), QString::fromStdU16String(ownerName))
                                : tr("Your private key is not missing its keyring secret, so this backup is not "
                                     "needed. Nothing was changed."));
        return false;
    }

    return writeAndTell(parent, [&backup] { return backup.restore(); },
                        tr("Your private key was restored from the backup: packages made for you open again."),
                        ownerName);
}
