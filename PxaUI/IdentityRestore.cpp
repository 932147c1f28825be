#include "IdentityRestore.h"

#include "BackupKeyDlg.h"
#include "UserPrompts.h"

#include "core/SystemError.h"
#include "crypto/IdentityBackup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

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

} // namespace

} // namespace IdentityRestore

// Defined outside its namespace: lupdate files the texts of a function
// declared inside a namespace with a qualified return type under the wrong
// translation context.
PxaUtils::CertItem IdentityRestore::run(QWidget* parent)
{
    const QString path = UserPrompts::current().openFileName(parent, tr("Restore Your Key"), QDir::homePath(),
                                                            tr("Key Backup (*.p12 *.pfx);;All Files (*)"));
    if (path.isEmpty())
        return {};
    const std::u16string file = QDir::toNativeSeparators(path).toStdU16String();
    for (;;) {
        BackupKeyDlg dialog(BackupKeyDlg::Mode::Restore, parent);
        dialog.setMessage(tr("Enter the passphrase of the backup %1.").arg(QFileInfo(path).fileName()));
        if (dialog.exec() != QDialog::Accepted)
            return {};
        QByteArray utf8 = dialog.passphrase().toUtf8();
        std::string passphrase(utf8.constData(), static_cast<size_t>(utf8.size()));
        OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
        PxaUtils::CertItem identity;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const PxaUtils::ErrorInfo result = PxaUtils::IdentityBackup::restoreBackup(file, passphrase, identity);
        QApplication::restoreOverrideCursor();
        OPENSSL_cleanse(passphrase.data(), passphrase.size());
        if (result.ok())
            return identity;
        if (result.code() == PxaUtils::ErrorCode::InvalidPassword) {
            UserPrompts::show(parent, QMessageBox::Warning, QString::fromLatin1(ProductName),
                              tr("The passphrase is wrong (or the backup is damaged). Please try again."));
            continue;
        }
        UserPrompts::show(parent, QMessageBox::Warning, QString::fromLatin1(ProductName), refusal(result),
                          QMessageBox::Ok, Qt::PlainText);
        return {};
    }
}
