#include "contactlist/ActionRules.h"

#include "contactlist/ContactItemData.h"

#include <QListWidget>

namespace ActionRules {

bool always(const QListWidget&)
{
    return true;
}

bool anySelected(const QListWidget& list)
{
    return !list.selectedItems().isEmpty();
}

bool exactlyOneSelected(const QListWidget& list)
{
    return list.selectedItems().size() == 1;
}

bool notAllSelected(const QListWidget& list)
{
    return list.selectedItems().size() != list.count();
}

bool removableSelected(const QListWidget& list)
{
    const QList<QListWidgetItem*> selected = list.selectedItems();
    if (selected.isEmpty())
        return false;
    return !(selected.size() == 1 && itemData(selected.first()).isOwner);
}

} // namespace ActionRules
