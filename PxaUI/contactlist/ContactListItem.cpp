#include "contactlist/ContactListItem.h"

ContactListItem::ContactListItem(const QIcon& icon, const QString& text, QListWidget* list)
    : QListWidgetItem(icon, text, list)
{
}

// The data is held by shared reference, so nothing is left to free here.
ContactListItem::~ContactListItem() = default;
