#include "identity/OwnKeyActions.h"

#include "AppConstants.h"
#include "UserPrompts.h"
#include "identity/BackupKeyDlg.h"
#include "identity/IdentityRestore.h"
#include "identity/KeyProtection.h"

#include "certstore/CertStore.h"
#include "contacts/ContactRecord.h"
#include "identity/CertificateKey.h"
#include "identity/IdentityBackup.h"
#include "identity/KeyContainer.h"
#include "identity/KeyFileState.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <openssl/crypto.h>

namespace {

constexpr char BackupSuffix[] = "p12";

// Wipes the bytes of a passphrase once the engine has used them.
class PassphraseBytes {
public:
    explicit PassphraseBytes(const QString& text)
    {
        QByteArray utf8 = text.toUtf8();
        m_bytes.assign(utf8.constData(), static_cast<size_t>(utf8.size()));
        OPENSSL_cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
    }
    ~PassphraseBytes() { OPENSSL_cleanse(m_bytes.data(), m_bytes.size()); }
    PassphraseBytes(const PassphraseBytes&) = delete;
    PassphraseBytes& operator=(const PassphraseBytes&) = delete;
    [[nodiscard]] const std::string& text() const { return m_bytes; }

private:
    std::string m_bytes;
};

} // namespace

OwnKeyActions::OwnKeyActions(QWidget* window, OwnerLookup owner, FolderLookup lastSaved)
    : QObject(window)
    , m_window(window)
    , m_owner(std::move(owner))
    , m_lastSaved(std::move(lastSaved))
    , m_backUpAction(new QAction(tr("&Back Up Your Key..."), this))
{
    m_backUpAction->setObjectName(QStringLiteral("act_MW_backup_key"));
    connect(m_backUpAction, &QAction::triggered, this, &OwnKeyActions::backUp);
}

void OwnKeyActions::backUp()
{
    const PxaUtils::ContactRecord* own = m_owner();
    const PxaUtils::CertRef certificate =
        own ? PxaUtils::CertStore::findInStore(own->certItem().certificate()) : PxaUtils::CertRef();
    if (!certificate || !PxaUtils::CertStore::hasPrivateKey(certificate)) {
        UserPrompts::show(m_window, QMessageBox::Warning, AppConstants::productName(),
                          tr("There is no key of your own to back up."));
        return;
    }
    if (const auto record = PxaUtils::KeyContainer::tokenRecord(own->name())) {
        UserPrompts::show(m_window, QMessageBox::Information, AppConstants::productName(),
            tr("Your key is on the smart card or token '%1' and cannot be backed up: it never leaves the token. "
               "Your certificate can be saved with Export Contact Key to File.")
                .arg(QString::fromStdString(record->uri.token)),
            QMessageBox::Ok, Qt::PlainText);
        return;
    }

    BackupKeyDlg dialog(BackupKeyDlg::Mode::Backup, m_window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const PassphraseBytes passphrase(dialog.passphrase());

    QString fileName = QString::fromStdU16String(own->name());
    fileName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString lastSaved = m_lastSaved();
    const QString folder = lastSaved.isEmpty() ? QDir::homePath() : QFileInfo(lastSaved).absolutePath();
    QString path = UserPrompts::current().saveFileName(m_window, tr("Back Up Your Key"),
                                                       folder + QLatin1Char('/') + fileName + QStringLiteral(".p12"),
                                                       tr("Key Backup (*.p12)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().compare(QLatin1String(BackupSuffix), Qt::CaseInsensitive) != 0)
        path += QStringLiteral(".p12");

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PxaUtils::ErrorInfo result = PxaUtils::IdentityBackup::writeBackup(
        QDir::toNativeSeparators(path).toStdU16String(), certificate, own->name(), passphrase.text());
    QApplication::restoreOverrideCursor();
    if (!result.ok()) {
        const QString keyringError = KeyProtection::keyringErrorText(result);
        UserPrompts::Message message;
        message.icon = QMessageBox::Critical;
        message.title = AppConstants::productName();
        message.text = tr("Your key could not be saved to %1:\n%2")
                           .arg(QDir::toNativeSeparators(path),
                                keyringError.isEmpty() ? QString::fromStdU16String(result.text()) : keyringError);
        message.textFormat = Qt::PlainText;
        const bool offerRestore = KeyProtection::keyNeedsRestore(result);
        if (offerRestore)
            message.customButtons.append({KeyProtection::restoreButtonText(), QMessageBox::ActionRole});
        if (UserPrompts::current().message(m_window, message).customIndex == 0 && offerRestore)
            restoreLostKey();
        return;
    }
    UserPrompts::show(m_window, QMessageBox::Information, AppConstants::productName(),
                      tr("Your key was saved to %1.\nKeep this file and its passphrase apart: together they are "
                         "your identity.")
                          .arg(QDir::toNativeSeparators(path)),
                      QMessageBox::Ok, Qt::PlainText);
}

void OwnKeyActions::offerBackup()
{
    const PxaUtils::ContactRecord* own = m_owner();
    if (!own)
        return;
    // A keyring that runs but did not take the new key (its prompt was
    // cancelled) gets another chance first.
    KeyProtection::offerKeyringAgain(m_window, own->name());
    QString text = tr("Your identity is ready. Its key is the one thing that cannot be made again: if this computer "
                      "or its disk is lost, no package made for you can be opened without it.");
    const QString unprotected = KeyProtection::unprotectedKeyNotice(own->name());
    if (!unprotected.isEmpty())
        text += QStringLiteral("\n\n") + unprotected;
    askToBackUp(text + QStringLiteral("\n\n")
                + tr("Do you want to back up your key now? You can do it later with \"Back Up Your Key...\" "
                     "in the Parcelix menu."));
}

void OwnKeyActions::restoreLostKey()
{
    if (const PxaUtils::ContactRecord* own = m_owner())
        (void)IdentityRestore::restoreLostKey(m_window, own->name());
}

void OwnKeyActions::offerProtection(PxaUtils::XmlConfig* settings)
{
    const PxaUtils::ContactRecord* own = m_owner();
    if (!own)
        return;
    // The owner stays the owner while the key cannot be read; the one thing
    // that mends it is the key backup, offered here before anything else.
    const PxaUtils::KeyFileState key = PxaUtils::inspectKeyFile(own->name(), own->certItem().certificate().x509());
    if (key.condition != PxaUtils::KeyFileCondition::Usable) {
        UserPrompts::Message message;
        message.icon = QMessageBox::Warning;
        message.title = AppConstants::productName();
        message.text = KeyProtection::keyFileText(key);
        message.textFormat = Qt::PlainText;
        message.buttons = QMessageBox::Ok;
        message.customButtons.append({KeyProtection::restoreButtonText(), QMessageBox::ActionRole});
        if (UserPrompts::current().message(m_window, message).customIndex == 0)
            restoreLostKey();
        return;
    }
    KeyProtection::offerProtection(m_window, settings, own->name(), [this] {
        askToBackUp(tr("Before your key moves into the desktop keyring's protection, back it up: without the "
                       "keyring's secret the protected key file cannot be opened, and a backup is then the "
                       "only way back.\n\nDo you want to back up your key now?"));
    });
}

void OwnKeyActions::askToBackUp(const QString& text)
{
    UserPrompts::Message question;
    question.icon = QMessageBox::Question;
    question.title = AppConstants::productName();
    question.text = text;
    question.textFormat = Qt::PlainText;
    question.buttons = QMessageBox::NoButton;
    question.customButtons = {{tr("Back Up Now"), QMessageBox::AcceptRole}, {tr("Later"), QMessageBox::RejectRole}};
    if (UserPrompts::current().message(m_window, question).customIndex == 0)
        backUp();
}
