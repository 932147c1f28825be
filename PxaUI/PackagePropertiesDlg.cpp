#include "PackagePropertiesDlg.h"

#include "AppConstants.h"
#include "SignatureText.h"
#include "UserPrompts.h"
#include "contactlist/CertificateConcerns.h"
#include "core/SystemError.h"
#include "package/PackageInfo.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // QLabel would otherwise guess the format from the text. With plain text a name such as
    // "<b>Anna</b>" is shown literally, tags included.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(text);
    return label;
}

} // namespace

PackagePropertiesDlg::PackagePropertiesDlg(const QString& packagePath, const PxaUtils::PackageInfo& info,
                                           QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("PackagePropertiesDlg"));
    setWindowTitle(tr("Package Properties"));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    form->addRow(tr("Package:"), plainLabel(QStringLiteral("NameLabel"), QFileInfo(packagePath).fileName(), this));
    form->addRow(tr("Size:"), plainLabel(QStringLiteral("SizeLabel"), sizeText(info.size), this));
    // The signature is sealed with the package's key: only a recipient learns who signed.
    QLabel* sender = plainLabel(QStringLiteral("SignatureLabel"),
                                !info.forUser      ? tr("Only the recipients can see who signed this package.")
                                    : info.signerHidden ? tr("The signer is shown when you decrypt the package.")
                                                        : SignatureText::of(info.signature),
                                this);
    sender->setWordWrap(true);
    form->addRow(tr("Sender:"), sender);
    layout->addLayout(form);

    auto* heading = new QLabel(tr("Recipients:"), this);
    layout->addWidget(heading);
    auto* recipients = new QListWidget(this);
    recipients->setObjectName(QStringLiteral("RecipientsList"));
    heading->setBuddy(recipients);
    recipients->setAccessibleName(tr("Recipients"));
    recipients->setAccessibleDescription(tr("The people this package was made for"));
    recipients->setSelectionMode(QAbstractItemView::NoSelection);
    for (const PxaUtils::PackageRecipient& recipient : info.recipients) {
        // List items show their text as it is: no markup is interpreted.
        QString text = recipient.known ? CertificateConcerns::shownName(recipient.name) : tr("unknown recipient");
        if (recipient.own)
            text += tr(" (you)");
        recipients->addItem(text);
    }
    layout->addWidget(recipients);

    layout->addWidget(plainLabel(QStringLiteral("AccessLabel"),
                                 info.forUser ? tr("You are among the recipients: you can open this package.")
                                              : tr("You are not among the recipients: you cannot open this package."),
                                 this));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString PackagePropertiesDlg::sizeText(quint64 size)
{
    const QLocale locale;
    // The number is formatted by the locale first, because a plain %1 would insert it without
    // digit grouping.
    const QString bytes = tr("%1 bytes").arg(locale.toString(size));
    // Below 1024 the short form would only repeat the byte count, so 500 gives just "500 bytes".
    // From 1024 on it is added in parentheses, with Qt's default of two decimals and 1024-based
    // units: 1234567 / 1048576 is shown as 1.18 MiB in an English locale.
    if (size < 1024)
        return bytes;
    return bytes + QStringLiteral(" (") + locale.formattedDataSize(static_cast<qint64>(size)) + QStringLiteral(")");
}

void PackagePropertiesDlg::showFor(QWidget* parent, const QString& packagePath, const std::u16string& ownerName,
                                   const PxaUtils::SignatureOutcome* checked)
{
    PxaUtils::PackageInfo info;
    const PxaUtils::ErrorInfo result = PxaUtils::PackageInfo::read(packagePath.toStdU16String(), ownerName, info);
    if (!result.ok()) {
        UserPrompts::show(parent, QMessageBox::Warning, QLatin1String(AppConstants::ProductName),
                          result.is(PxaUtils::ErrorCode::FileInvalid)
                              ? tr("The package %1 cannot be opened.").arg(packagePath)
                              : tr("%1 is not a Parcelix package, or it is damaged.").arg(packagePath),
                          QMessageBox::Ok, Qt::PlainText);
        return;
    }
    if (checked) {
        info.signature = *checked;
        info.signerHidden = false;
    }
    PackagePropertiesDlg dialog(packagePath, info, parent);
    dialog.exec();
}
