#pragma once

#include <QStyledItemDelegate>

// Paints a contact list's rows no wider than the list's visible area, so a
// long contact name is shortened in the middle ("Alexandra…Wolfeschlegel")
// by the list's text elide mode instead of widening the row behind a
// scroll bar; the item's tooltip carries the whole name.
class ElidedNameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ElidedNameDelegate(QAbstractItemView* view);

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // The widest a row may be: the list's visible width.
    [[nodiscard]] int visibleWidth() const;

    QAbstractItemView* m_view;
};
