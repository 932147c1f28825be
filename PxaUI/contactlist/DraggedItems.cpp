#include "contactlist/DraggedItems.h"

#include <QListWidgetItem>
#include <QMimeData>
#include <QVariant>

DraggedItems::DraggedItems(QObject* parent)
    : QObject(parent)
{
}

DraggedItems::~DraggedItems()
{
    qDeleteAll(m_items);
}

QMimeData* DraggedItems::makeMimeData(const QList<QListWidgetItem*>& items)
{
    auto* mime = new QMimeData;
    auto* carried = new DraggedItems(mime);
    for (const QListWidgetItem* item : items)
        carried->m_items.append(item->clone());
    mime->setProperty(PropertyName, QVariant::fromValue(static_cast<void*>(carried)));
    return mime;
}

DraggedItems* DraggedItems::of(const QMimeData* mime)
{
    if (!mime)
        return nullptr;
    const QVariant value = mime->property(PropertyName);
    if (!value.isValid() || value.metaType() != QMetaType::fromType<void*>())
        return nullptr;
    // Only mime data made by makeMimeData carries the property, and the items
    // are its child; checking the parent keeps a foreign pointer out.
    void* raw = value.value<void*>();
    for (QObject* child : mime->children()) {
        auto* carried = qobject_cast<DraggedItems*>(child);
        if (carried && static_cast<void*>(carried) == raw)
            return carried;
    }
    return nullptr;
}

QList<QListWidgetItem*> DraggedItems::take()
{
    QList<QListWidgetItem*> items;
    items.swap(m_items);
    return items;
}
