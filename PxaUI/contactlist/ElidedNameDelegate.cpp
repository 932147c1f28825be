#include "contactlist/ElidedNameDelegate.h"

#include <QAbstractItemView>

#include <algorithm>

ElidedNameDelegate::ElidedNameDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

int ElidedNameDelegate::visibleWidth() const
{
    return m_view->viewport()->width();
}

QSize ElidedNameDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A row as wide as its whole text would make the list's content wider
    // than the list, and the text would be cut off at the edge rather than
    // shortened.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::min(size.width(), std::max(visibleWidth(), 1)));
    return size;
}

void ElidedNameDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The style elides the text to the rectangle it is given.
    QStyleOptionViewItem shown(option);
    shown.rect.setWidth(std::min(shown.rect.width(), std::max(visibleWidth() - shown.rect.left(), 1)));
    QStyledItemDelegate::paint(painter, shown, index);
}
