#include "identity/TokenChoiceDlg.h"

#include "contactlist/ContactCommands.h"
#include "UserPrompts.h"

#include "core/SystemError.h"
#include "identity/TokenIdentity.h"
#include "token/Pkcs11Uri.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The URI of a listed token: its label and serial number.
QString tokenUri(const PxaUtils::TokenInfo& token)
{
    PxaUtils::Pkcs11Uri uri;
    uri.token = token.label;
    uri.serial = token.serial;
    return QString::fromStdString(uri.text());
}

} // namespace

TokenChoiceDlg::TokenChoiceDlg(const QString& contactName, QWidget* parent)
    : QDialog(parent)
    , m_contactName(contactName)
{
    setObjectName(QStringLiteral("TokenChoiceDlg"));
    setWindowTitle(tr("Use a Key on a Smart Card or Token"));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(tr("Choose the smart card or token that holds your key. A card with a certificate "
                               "and its key serves as it is; on a token without one, a new key pair is made on "
                               "the token for your contact name. The private key never leaves the token."),
        this);
    text->setWordWrap(true);
    layout->addWidget(text);
    m_tokens = new QListWidget(this);
    m_tokens->setObjectName(QStringLiteral("TokenList"));
    layout->addWidget(m_tokens);
    auto* uriLabel = new QLabel(tr("Or its PKCS#11 URI (for a module of its own):"), this);
    layout->addWidget(uriLabel);
    m_uri = new QLineEdit(this);
    m_uri->setObjectName(QStringLiteral("UriEdit"));
    m_uri->setPlaceholderText(QStringLiteral("pkcs11:token=...?module-path=..."));
    uriLabel->setBuddy(m_uri);
    layout->addWidget(m_uri);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    auto* again = buttons->addButton(tr("Look Again"), QDialogButtonBox::ResetRole);
    again->setObjectName(QStringLiteral("RefreshButton"));
    connect(again, &QPushButton::clicked, this, &TokenChoiceDlg::refresh);
    connect(buttons, &QDialogButtonBox::accepted, this, &TokenChoiceDlg::makeIdentity);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_tokens, &QListWidget::currentTextChanged, this, [this] {
        if (QListWidgetItem* item = m_tokens->currentItem())
            m_uri->setText(item->data(Qt::UserRole).toString());
    });
    layout->addWidget(buttons);
    refresh();
}

void TokenChoiceDlg::refresh()
{
    m_tokens->clear();
    const std::vector<PxaUtils::TokenInfo> tokens
        = PxaUtils::TokenIdentity::tokens(std::string()).valueOr(std::vector<PxaUtils::TokenInfo>());
    for (const PxaUtils::TokenInfo& token : tokens) {
        auto* item = new QListWidgetItem(QStringLiteral("%1 (%2 %3)")
                                             .arg(QString::fromStdString(token.label),
                                                 QString::fromStdString(token.manufacturer),
                                                 QString::fromStdString(token.model)),
            m_tokens);
        item->setData(Qt::UserRole, tokenUri(token));
    }
    if (m_tokens->count() > 0)
        m_tokens->setCurrentRow(0);
}

void TokenChoiceDlg::makeIdentity()
{
    const QString uri = m_uri->text().trimmed();
    if (!uri.isEmpty() && !PxaUtils::Pkcs11Uri::parse(uri.toStdString())) {
        UserPrompts::show(this, QMessageBox::Warning, QStringLiteral("Parcelix"),
            tr("This is not a PKCS#11 URI. It starts with \"pkcs11:\" and never holds the PIN."));
        return;
    }
    if (uri.isEmpty() && m_tokens->count() == 0) {
        UserPrompts::show(this, QMessageBox::Warning, QStringLiteral("Parcelix"),
            tr("No smart card or token was found. Insert it and choose Look Again, or enter its PKCS#11 URI."));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const PxaUtils::Result<PxaUtils::TokenIdentity::Created> created
        = PxaUtils::TokenIdentity::create(engineText(m_contactName), uri.toStdString());
    QApplication::restoreOverrideCursor();
    if (created) {
        m_identity = created.value().identity;
        accept();
        return;
    }
    const PxaUtils::ErrorInfo& error = created.error();
    if (error.code() == PxaUtils::ErrorCode::Cancelled)
        return;
    QString reason = qtText(error.text());
    if (error.code() == PxaUtils::ErrorCode::InvalidName)
        reason = m_contactName.isEmpty()
            ? tr("This token holds no certificate of its own. Enter your contact name first: a new key pair and "
                 "certificate are then made on the token for it.")
            : tr("The certificate on this token is made out to another name than the contact name you entered.");
    else if (error.code() == PxaUtils::ErrorCode::AlreadyExists)
        reason = tr("A key for this name is already kept. Choose another contact name.");
    UserPrompts::show(this, QMessageBox::Warning, QStringLiteral("Parcelix"), reason);
}

PxaUtils::CertItem TokenChoiceDlg::run(QWidget* parent, const QString& contactName)
{
    TokenChoiceDlg dialog(contactName, parent);
    if (dialog.exec() != QDialog::Accepted)
        return PxaUtils::CertItem();
    return dialog.identity();
}
