#include "contacts/ContactItemData.h"

#include "contacts/ContactCommands.h"

#include "contacts/ContactRecord.h"

#include <QCoreApplication>
#include <QListWidgetItem>
#include <QVariant>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ContactListItem", text);
}

} // namespace

void setItemData(QListWidgetItem* item, const ContactItemData& data)
{
    if (!item)
        return;
    item->setData(Qt::UserRole, QVariant::fromValue(data));
    item->setToolTip(data.record ? contactTooltip(*data.record) : QString());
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
    // The values go in as they are: what the user typed may carry markup.
    QString text = QStringLiteral("<html><head/><body>");
    const auto line = [&text](const char* label, const std::u16string& value) {
        text += QStringLiteral("<b>") + tr(label) + QStringLiteral("</b>") + qtText(value) + QStringLiteral("<br>");
    };
    line("First Name:", record.firstName());
    line("Last Name:", record.lastName());
    line("Organization:", record.organization());
    line("Email:", record.email());
    text += QStringLiteral("<b>") + tr("Comments:") + QStringLiteral("</b>") + qtText(record.comments());
    text += QStringLiteral("</body></html>");
    return text;
}
