#pragma once

#include <QList>
#include <QListWidget>
#include <QPoint>
#include <QString>

class ActionMan;
class QDrag;
class QMimeData;

// A contact list (the contacts list and the recipients list of the main
// window). Contacts move between two such lists by dragging; a contact key
// file dragged in from outside the program is imported; the context menu and
// the keyboard shortcuts come from the list's action manager; on_event()
// tells whenever rows come or go.
class PxaListWidget : public QListWidget {
    Q_OBJECT
public:
    explicit PxaListWidget(QWidget* parent = nullptr);
    ~PxaListWidget() override;

    // The action manager of this list (not owned); may be none.
    void setActionManager(ActionMan* manager) { m_actionManager = manager; }
    [[nodiscard]] ActionMan* actionManager() const { return m_actionManager; }

    // Appends a clone of every item of `items`, in order, at the end.
    void appendClonesOf(const QList<QListWidgetItem*>& items);

    // The key file a drag carries: from outside the program (no source), with
    // exactly one URL whose local file has the suffix "pxak" in any case. The
    // file's absolute path, or empty.
    [[nodiscard]] static QString keyFilePath(const QMimeData* mime, const QObject* source);
    // The action a drag is accepted with here, or Qt::IgnoreAction: a key
    // file with the action it proposes, contacts from another contact list
    // with the move action, anything else (also this list's own items) not.
    [[nodiscard]] Qt::DropAction acceptedAction(const QMimeData* mime, const QObject* source,
                                                Qt::DropAction proposed) const;
    // Handles a drop: imports a key file into this list, or appends the
    // contacts carried from another contact list. Returns the action taken
    // (Qt::MoveAction for contacts) or Qt::IgnoreAction.
    Qt::DropAction handleDrop(const QMimeData* mime, const QObject* source);

    // The items a drag started now would carry: those remembered at the last
    // press that are still in the list.
    [[nodiscard]] const QList<QListWidgetItem*>& pressSelection() const { return m_pressSelection; }

    void reset() override;

signals:
    // After rows were inserted and before rows are removed, once per change.
    void on_event();

protected slots:
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Runs the drag and tells how it ended (tests stand in for the platform's
    // drag and drop here).
    virtual Qt::DropAction execDrag(QDrag* drag);

private:
    void acceptOrIgnore(QDragMoveEvent* event);

    QPoint m_dragStartPosition;
    QList<QListWidgetItem*> m_pressSelection;
    ActionMan* m_actionManager = nullptr;
};
