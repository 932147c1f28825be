#include "contactlist/PxaListWidget.h"

#include "contactlist/ActionMan.h"
#include "contactlist/ContactCommands.h"
#include "contactlist/DraggedItems.h"
#include "contactlist/ElidedNameDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QUrl>

PxaListWidget::PxaListWidget(QWidget* parent)
    : QListWidget(parent)
{
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setMovement(QListView::Snap);
    // Rows as wide as the list: a long name is shortened in the middle.
    setItemDelegate(new ElidedNameDelegate(this));
}

void PxaListWidget::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    // A list that flows top to bottom lays its rows out again only when its
    // height changes; the rows follow its width here.
    if (event->size().width() != event->oldSize().width())
        scheduleDelayedItemsLayout();
}

PxaListWidget::~PxaListWidget() = default;

void PxaListWidget::appendClonesOf(const QList<QListWidgetItem*>& items)
{
    for (const QListWidgetItem* item : items)
        addItem(item->clone());
}

QString PxaListWidget::keyFilePath(const QMimeData* mime, const QObject* source)
{
    if (source || !mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return {};
    const QFileInfo file(urls.first().toLocalFile());
    if (file.suffix().toLower() != QLatin1String("pxak"))
        return {};
    return file.absoluteFilePath();
}

Qt::DropAction PxaListWidget::acceptedAction(const QMimeData* mime, const QObject* source,
                                             Qt::DropAction proposed) const
{
    if (!keyFilePath(mime, source).isEmpty())
        return proposed;
    const auto* from = qobject_cast<const PxaListWidget*>(source);
    if (from && from != this && DraggedItems::of(mime))
        return Qt::MoveAction;
    return Qt::IgnoreAction;
}

Qt::DropAction PxaListWidget::handleDrop(const QMimeData* mime, const QObject* source)
{
    const QString keyFile = keyFilePath(mime, source);
    if (!keyFile.isEmpty()) {
        // The drop itself is not accepted: nothing moves, the import adds the
        // contact (or tells why it did not).
        (void)importKeyFile(keyFile, this, m_actionManager ? m_actionManager->contactList() : nullptr);
        return Qt::IgnoreAction;
    }
    const auto* from = qobject_cast<const PxaListWidget*>(source);
    DraggedItems* carried = DraggedItems::of(mime);
    if (!from || from == this || !carried)
        return Qt::IgnoreAction;
    for (QListWidgetItem* item : carried->take())
        addItem(item);
    return Qt::MoveAction;
}

void PxaListWidget::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListWidget::rowsInserted(parent, start, end);
    emit on_event();
}

void PxaListWidget::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // An item that leaves the list between a press and the drag it starts
    // (a shortcut pressed with the button held) is freed right after this:
    // the drag must not carry it.
    for (int row = start; row <= end && !parent.isValid(); ++row)
        m_pressSelection.removeAll(item(row));
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
    emit on_event();
}

void PxaListWidget::reset()
{
    // Clearing the list frees every item at once.
    m_pressSelection.clear();
    QListWidget::reset();
}

bool PxaListWidget::event(QEvent* event)
{
    // A key press reaches the list first as a shortcut override, before any
    // shortcut is looked up: bringing the actions up to date here makes their
    // shortcuts follow the current selection, from the very first key press.
    if (event->type() == QEvent::ShortcutOverride && m_actionManager)
        m_actionManager->updateActions();
    return QListWidget::event(event);
}

void PxaListWidget::mousePressEvent(QMouseEvent* event)
{
    // The drag carries what was selected before this press, or, with nothing
    // selected, the item under the pointer.
    m_pressSelection = selectedItems();
    if (QListWidgetItem* under = itemAt(event->position().toPoint()); under && m_pressSelection.isEmpty())
        m_pressSelection.append(under);
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_dragStartPosition = event->position().toPoint();
}

void PxaListWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The base view is left out, so dragging never draws a rubber band.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if ((event->position().toPoint() - m_dragStartPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    startDrag(Qt::MoveAction);
}

void PxaListWidget::startDrag(Qt::DropActions)
{
    if (m_pressSelection.isEmpty())
        return;
    auto* drag = new QDrag(this);
    drag->setMimeData(DraggedItems::makeMimeData(m_pressSelection));
    if (execDrag(drag) == Qt::MoveAction) {
        const QList<QListWidgetItem*> moved = m_pressSelection;
        m_pressSelection.clear();
        qDeleteAll(moved);
    }
    // Frees the mime data and any clones the drop did not take.
    delete drag;
}

Qt::DropAction PxaListWidget::execDrag(QDrag* drag)
{
    return drag->exec(Qt::MoveAction);
}

void PxaListWidget::acceptOrIgnore(QDragMoveEvent* event)
{
    const Qt::DropAction action = acceptedAction(event->mimeData(), event->source(), event->proposedAction());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    if (action != event->proposedAction())
        event->setDropAction(action);
    event->accept();
}

void PxaListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    acceptOrIgnore(event);
}

void PxaListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    acceptOrIgnore(event);
}

void PxaListWidget::dropEvent(QDropEvent* event)
{
    // A key file is imported once the drop has ended, so the file manager
    // that sent it is not held while the user fills in the details.
    if (const QString keyFile = keyFilePath(event->mimeData(), event->source()); !keyFile.isEmpty()) {
        QMetaObject::invokeMethod(
            this,
            [this, keyFile] {
                (void)importKeyFile(keyFile, this, m_actionManager ? m_actionManager->contactList() : nullptr);
            },
            Qt::QueuedConnection);
        event->ignore();
        return;
    }
    if (handleDrop(event->mimeData(), event->source()) == Qt::MoveAction) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    }
}

void PxaListWidget::keyPressEvent(QKeyEvent* event)
{
    if (m_actionManager)
        m_actionManager->updateActions();
    QListWidget::keyPressEvent(event);
}

void PxaListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_actionManager)
        m_actionManager->showMenu(event->globalPos(), true);
}
