// Backing up the user's key (and restoring it when the keyring lost its
// secret) and showing a package's details before it is opened: the "Back Up
// Your Key..." and "Properties" actions of the window.

#include "MainWindow.h"

#include "identity/BackupKeyDlg.h"
#include "identity/IdentityRestore.h"
#include "identity/KeyProtection.h"
#include "PackagePropertiesDlg.h"
#include "PackageWorkflow.h"
#include "UserPrompts.h"
#include "ui_MainWindow.h"

#include "contacts/ContactRecord.h"
#include "certstore/CertStore.h"
#include "core/SystemError.h"
#include "identity/IdentityBackup.h"
#include "identity/KeyFileState.h"
#include "package/PackageInfo.h"
#include "identity/CertificateKey.h"
#include "identity/KeyContainer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

#include <openssl/crypto.h>

namespace {

QString productName()
{
    return QLatin1String(AppConstants::ProductName);
}

// Without the dot, because QFileInfo::suffix() returns it that way.
constexpr char BackupSuffix[] = "p12";

// Wipes the bytes of a passphrase once the engine has used them.
class PassphraseBytes {
public:
    // The temporary UTF-8 array is a second copy of the passphrase, so it is wiped here and not
    // just freed. The member is wiped by the destructor.
    explicit PassphraseBytes(const QString& text)
    {
        QByteArray utf8 = text.toUtf8();
        m_bytes.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
        OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    }
    ~PassphraseBytes() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    // A copy would be one more buffer holding the passphrase, so copying is ruled out.
    PassphraseBytes(const PassphraseBytes&) = delete;
    PassphraseBytes& operator=(const PassphraseBytes&) = delete;
    // The reference is valid only while this object lives; on_BackUpKey keeps the object until
    // writeBackup has returned.
    [[nodiscard]] const std::string& text() const { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace

void MainWindow::createTrustActions()
{
    backUpKeyAction = new QAction(tr("&Back Up Your Key..."), this);
    backUpKeyAction->setObjectName(QStringLiteral("act_MW_backup_key"));
    // Right after "Email Your Key".
    const QList<QAction*> parcelixActions = ui->menuContacts->actions();
    const qsizetype mail = parcelixActions.indexOf(ui->act_MW_email_key);
    ui->menuContacts->insertAction(parcelixActions.value(mail + 1), backUpKeyAction);
    connect(backUpKeyAction, &QAction::triggered, this, &MainWindow::on_BackUpKey);

    packagePropertiesAction = new QAction(tr("&Properties"), this);
    packagePropertiesAction->setObjectName(QStringLiteral("act_MW_package_properties"));
    // Before "Close", with a package opened.
    ui->menuPackage->insertAction(ui->act_MW_close_package, packagePropertiesAction);
    packagePropertiesAction->setEnabled(false);
    connect(packagePropertiesAction, &QAction::triggered, this, &MainWindow::on_PackageProperties);
}

void MainWindow::on_BackUpKey()
{
    const PxaUtils::CertRef certificate = ownRecord
        ? PxaUtils::CertStore::findInStore(ownRecord->certItem().certificate())
        : PxaUtils::CertRef();
    if (!certificate || !PxaUtils::CertStore::hasPrivateKey(certificate)) {
        UserPrompts::show(this, QMessageBox::Warning, productName(),
                          tr("There is no key of your own to back up."));
        return;
    }
    if (const auto record = PxaUtils::KeyContainer::tokenRecord(ownRecord->name())) {
        UserPrompts::show(this, QMessageBox::Information, productName(),
            tr("Your key is on the smart card or token '%1' and cannot be backed up: it never leaves the token. "
               "Your certificate can be saved with Export Contact Key to File.")
                .arg(QString::fromStdString(record->uri.token)));
        return;
    }

    BackupKeyDlg dialog(BackupKeyDlg::Mode::Backup, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const PassphraseBytes passphrase(dialog.passphrase());

    QString fileName = QString::fromStdU16String(ownRecord->name());
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString lastSaved = workflow->lastSaveFolder();
    const QString folder = lastSaved.isEmpty() ? QDir::homePath() : QFileInfo(lastSaved).absolutePath();
    QString path = UserPrompts::current().saveFileName(this, tr("Back Up Your Key"),
                                                       folder + QLatin1Char('/') + fileName + QStringLiteral(".p12"),
                                                       tr("Key Backup (*.p12)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().compare(QLatin1String(BackupSuffix), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".p12");

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PxaUtils::ErrorInfo result = PxaUtils::IdentityBackup::writeBackup(
        QDir::toNativeSeparators(path).toStdU16String(), certificate, ownRecord->name(), passphrase.text());
    QApplication::restoreOverrideCursor();
    if (!result.ok()) {
        const QString keyringError = KeyProtection::keyringErrorText(result);
        UserPrompts::Message message;
        message.icon = QMessageBox::Critical;
        message.title = productName();
        message.text = tr("Your key could not be saved to %1:\n%2")
                           .arg(QDir::toNativeSeparators(path),
                                keyringError.isEmpty() ? QString::fromStdU16String(result.text()) : keyringError);
        message.textFormat = Qt::PlainText;
        const bool offerRestore = KeyProtection::keyNeedsRestore(result);
        if (offerRestore)
            message.customButtons.append({KeyProtection::restoreButtonText(), QMessageBox::ActionRole});
        if (UserPrompts::current().message(this, message).customIndex == 0 && offerRestore)
            restoreLostKey();
        return;
    }
    UserPrompts::show(this, QMessageBox::Information, productName(),
                      tr("Your key was saved to %1.\nKeep this file and its passphrase apart: together they are "
                         "your identity.")
                          .arg(QDir::toNativeSeparators(path)),
                      QMessageBox::Ok, Qt::PlainText);
}

void MainWindow::offerKeyBackup()
{
    if (!ownRecord)
        return;
    QString text = tr("Your identity is ready. Its key is the one thing that cannot be made again: if this computer "
                      "or its disk is lost, no package made for you can be opened without it.");
    const QString unprotected = KeyProtection::unprotectedKeyNotice(ownRecord->name());
    if (!unprotected.isEmpty())
        text += QStringLiteral("\n\n") + unprotected;
    askToBackUpKey(text + QStringLiteral("\n\n")
                   + tr("Do you want to back up your key now? You can do it later with \"Back Up Your Key...\" "
                        "in the Parcelix menu."));
}

// Reached from a failed backup and from on_PackageThreadFinished, which waits until the operation
// has ended. The outcome is dropped here, so callers cannot tell whether the key came back.
void MainWindow::restoreLostKey()
{
    if (ownRecord)
        (void)IdentityRestore::restoreLostKey(this, ownRecord->name());
}

void MainWindow::offerKeyProtection()
{
    if (!ownRecord)
        return;
    // The owner stays the owner while the key cannot be read; the one thing
    // that mends it is the key backup, offered here before anything else.
    const PxaUtils::KeyFileState key =
        PxaUtils::inspectKeyFile(ownRecord->name(), ownRecord->certItem().certificate().x509());
    if (key.condition != PxaUtils::KeyFileCondition::Usable) {
        UserPrompts::Message message;
        message.icon = QMessageBox::Warning;
        message.title = productName();
        message.text = QString::fromStdU16String(PxaUtils::keyFileMessage(key)) + QStringLiteral("\n\n")
                       + QString::fromStdU16String(PxaUtils::KeyFileRemedy);
        message.textFormat = Qt::PlainText;
        message.buttons = QMessageBox::Ok;
        message.customButtons.append({KeyProtection::restoreButtonText(), QMessageBox::ActionRole});
        if (UserPrompts::current().message(this, message).customIndex == 0)
            restoreLostKey();
        return;
    }
    KeyProtection::offerProtection(this, settings.get(), ownRecord->name(), [this] {
        askToBackUpKey(tr("Before your key moves into the desktop keyring's protection, back it up: without the "
                          "keyring's secret the protected key file cannot be opened, and a backup is then the "
                          "only way back.\n\nDo you want to back up your key now?"));
    });
}

// Returns only after the question is answered and, if accepted, after the whole of on_BackUpKey
// has run.
void MainWindow::askToBackUpKey(const QString& text)
{
    UserPrompts::Message question;
    question.icon = QMessageBox::Question;
    question.title = productName();
    question.text = text;
    question.textFormat = Qt::PlainText;
    // No standard buttons, so the two custom ones are the only choices. Index 0 is "Back Up Now";
    // closing the box counts as "Later".
    question.buttons = QMessageBox::NoButton;
    question.customButtons = {{tr("Back Up Now"), QMessageBox::AcceptRole}, {tr("Later"), QMessageBox::RejectRole}};
    if (UserPrompts::current().message(this, question).customIndex == 0)
        on_BackUpKey();
}

void MainWindow::on_PackageProperties()
{
    const QString packagePath = workflow->packagePath();
    if (side != Side::Decrypt || packagePath.isEmpty())
        return;
    PxaUtils::PackageInfo info;
    const PxaUtils::ErrorInfo result = PxaUtils::PackageInfo::read(
        packagePath.toStdU16String(), ownRecord ? ownRecord->name() : std::u16string(), info);
    if (!result.ok()) {
        UserPrompts::show(this, QMessageBox::Warning, productName(),
                          result.is(PxaUtils::ErrorCode::FileInvalid) ? tr("The package %1 cannot be opened.").arg(packagePath)
                                                : tr("%1 is not a Parcelix package, or it is damaged.").arg(packagePath),
                          QMessageBox::Ok, Qt::PlainText);
        return;
    }
    // A package opened in this run shows what its signature was found to be.
    if (const PxaUtils::SignatureOutcome* checked = workflow->checkedSignature(packagePath)) {
        info.signature = *checked;
        info.signerHidden = false;
    }
    PackagePropertiesDlg dialog(packagePath, info, this);
    dialog.exec();
}
