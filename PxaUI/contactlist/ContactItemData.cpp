#include "contactlist/ContactItemData.h"

#include "contactlist/CertificateConcerns.h"
#include "contactlist/ContactCommands.h"

#include "contacts/ContactRecord.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QListWidgetItem>
#include <QVariant>

namespace {

// tr() for the free functions of this file, in the translation context of
// the list items, whose tooltips these are.
struct Texts {
    Q_DECLARE_TR_FUNCTIONS(ContactListItem)
};

} // namespace

void setItemData(QListWidgetItem* item, const ContactItemData& data)
{
    if (!item)
        return;
    item->setData(Qt::UserRole, QVariant::fromValue(data));
    item->setToolTip(data.record ? contactTooltip(*data.record) : QString());
    if (data.record)
        item->setText(CertificateConcerns::listText(*data.record, QDateTime::currentSecsSinceEpoch()));
}

ContactItemData itemData(const QListWidgetItem* item)
{
    if (!item)
        return {};
    const QVariant value = item->data(Qt::UserRole);
    if (value.metaType() != QMetaType::fromType<ContactItemData>())
        return {};
    return value.value<ContactItemData>();
}

QString contactTooltip(const PxaUtils::ContactRecord& record)
{
    // Every value shows as plain text: the name and the other fields come
    // from a certificate made elsewhere, and markup in them must not change
    // what the tooltip says. Line breaks of the comments stay line breaks.
    const auto plain = [](const std::u16string& value) {
        return qtText(value).toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    };
    QString text = QStringLiteral("<html><head/><body>");
    // The whole contact name first: the list elides long ones in the middle.
    text += QStringLiteral("<b>") + plain(record.name()) + QStringLiteral("</b><br>");
    const auto line = [&text, &plain](const char* label, const std::u16string& value) {
        text += QStringLiteral("<b>") + Texts::tr(label) + QStringLiteral("</b>") + plain(value)
                + QStringLiteral("<br>");
    };
    line(QT_TRANSLATE_NOOP("ContactListItem", "First Name:"), record.firstName());
    line(QT_TRANSLATE_NOOP("ContactListItem", "Last Name:"), record.lastName());
    line(QT_TRANSLATE_NOOP("ContactListItem", "Organization:"), record.organization());
    line(QT_TRANSLATE_NOOP("ContactListItem", "Email:"), record.email());
    text += QStringLiteral("<b>") + Texts::tr("Comments:") + QStringLiteral("</b>") + plain(record.comments());
    // What is doubtful about the certificate, in words rather than by colour alone.
    const PxaUtils::CertRef& certificate = record.certItem().certificate();
    for (const QString& concern : {CertificateConcerns::validityConcern(certificate, QDateTime::currentSecsSinceEpoch()),
                                   CertificateConcerns::weakKeyConcern(certificate)})
        if (!concern.isEmpty())
            text += QStringLiteral("<br><b>") + concern.toHtmlEscaped() + QStringLiteral("</b>");
    text += QStringLiteral("</body></html>");
    return text;
}
