#pragma once

#include <QList>
#include <QObject>

class QListWidgetItem;
class QMimeData;

// The items a drag between two contact lists carries: clones of the dragged
// items, owned by the drag's mime data. The list that takes the drop takes
// the items out; whatever is left when the mime data goes away is freed.
class DraggedItems : public QObject {
    Q_OBJECT
public:
    // The property of the mime data that points to the carried items.
    static constexpr const char* PropertyName = "PROP_DRAG_AND_DROP";

    // New mime data carrying clones of `items` as the property above.
    [[nodiscard]] static QMimeData* makeMimeData(const QList<QListWidgetItem*>& items);
    // The items carried by `mime`, or nullptr when it carries none.
    [[nodiscard]] static DraggedItems* of(const QMimeData* mime);

    ~DraggedItems() override;

    // Hands the items over to the caller, who then owns them.
    [[nodiscard]] QList<QListWidgetItem*> take();
    [[nodiscard]] int count() const { return static_cast<int>(m_items.size()); }

private:
    explicit DraggedItems(QObject* parent);

    QList<QListWidgetItem*> m_items;
};
