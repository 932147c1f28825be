#include "contactlist/ContactListSync.h"

#include "contactlist/ContactItemData.h"
#include "contactlist/ContactListItem.h"

#include "certstore/CertStore.h"
#include "contacts/ContactRecord.h"

#include <QIcon>
#include <QListWidget>

#include <set>

namespace ContactListSync {
namespace {

QIcon contactIcon(bool isOwner)
{
    return QIcon(QString::fromLatin1(isOwner ? ContactListItem::OwnIconPath : ContactListItem::ContactIconPath));
}

} // namespace

void follow(QListWidget* contacts, QListWidget* recipients, const std::vector<PxaUtils::ContactRecord>& records,
            const PxaUtils::ContactRecord* own)
{
    std::set<const PxaUtils::ContactRecord*> shown;
    for (QListWidget* list : {contacts, recipients}) {
        for (int row = list->count() - 1; row >= 0; --row) {
            QListWidgetItem* item = list->item(row);
            const ContactItemData data = itemData(item);
            const PxaUtils::ContactRecord* match = nullptr;
            for (const PxaUtils::ContactRecord& record : records) {
                if (data.record && record.name() == data.record->name() && !shown.count(&record)
                    && PxaUtils::CertStore::sameCertificate(record.certItem().certificate(),
                                                            data.record->certItem().certificate())) {
                    match = &record;
                    break;
                }
            }
            if (!match) {
                delete list->takeItem(row);
                continue;
            }
            shown.insert(match);
            const bool isOwner = match == own;
            setItemData(item, ContactItemData{std::make_shared<PxaUtils::ContactRecord>(*match), isOwner});
            item->setIcon(contactIcon(isOwner));
        }
    }
    for (const PxaUtils::ContactRecord& record : records) {
        if (shown.count(&record))
            continue;
        const bool isOwner = &record == own;
        auto* item = new ContactListItem(contactIcon(isOwner), QString::fromStdU16String(record.name()));
        setItemData(item, ContactItemData{std::make_shared<PxaUtils::ContactRecord>(record), isOwner});
        contacts->addItem(item);
    }
}

} // namespace ContactListSync
