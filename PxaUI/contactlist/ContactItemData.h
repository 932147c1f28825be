#pragma once

#include <QString>

#include <memory>

class QListWidgetItem;

namespace PxaUtils {
class ContactRecord;
}

// What a contact list item carries: the record it shows and whether it is the
// user's own contact. The record belongs to the list items: an item and its
// clones share it, and it goes away with the last item that holds it.
struct ContactItemData {
    std::shared_ptr<PxaUtils::ContactRecord> record;
    bool isOwner = false;
};

// Attaches `data` to the item (replacing what it held) and rebuilds the
// item's tooltip from the record.
void setItemData(QListWidgetItem* item, const ContactItemData& data);
// The data of an item; a null record when the item holds none.
[[nodiscard]] ContactItemData itemData(const QListWidgetItem* item);
// The rich-text tooltip of a record: First Name, Last Name, Organization,
// Email and Comments with bold labels, the values inserted as they are.
[[nodiscard]] QString contactTooltip(const PxaUtils::ContactRecord& record);
