#pragma once

#include "package/FileSet.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace Ui {
class FileListDlg;
}
class QAbstractFileIconProvider;
class QAction;
class QMenu;
class QTreeWidgetItem;

// Shows the files chosen for a new package as a tree of top-level roots,
// folders and files, filled lazily as folders are expanded. Files and folders
// can be added (through the add-files dialog or by dropping them), removed,
// opened, shown in the file manager's properties and found by name. Every
// change goes straight to the window's file set.
class FileListDlg : public QDialog {
    Q_OBJECT
public:
    FileListDlg(PxaUtils::FileSet* files, QWidget* parent);
    ~FileListDlg() override;

    // Selects and reveals the item of a path, expanding the folders above it.
    void goToPath(const QString& treePath);
    // The items added here (dropped or picked), in the engine's path form:
    // the stored names of their files follow them.
    [[nodiscard]] const QStringList& chosenItems() const { return m_chosenItems; }

    // Reactions to the tree and the actions (connected in the constructor).
    void on_itemExpanded(QTreeWidgetItem* item);
    void on_itemDoubleClicked(QTreeWidgetItem* item, int column);
    void on_customContextMenuRequested(const QPoint& pos);
    void on_add_new();
    void on_remove();
    void on_properties();
    void on_items_dropped();

signals:
    void items_dropped();

public slots:
    void on_searchButton_clicked();
    void on_fileSearchBox_textChanged(const QString& changedText);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    friend class FileListDlgTest;

    void fillTopLevel();
    void placeInTree(const QString& path);
    void removeItem(QTreeWidgetItem* item);
    void findNext(const QString& text);
    [[nodiscard]] QIcon fileIcon(const QString& path);
    QTreeWidgetItem* newItem(QTreeWidgetItem* parent, const QString& text, const QString& path, int kind);
    [[nodiscard]] bool dropPointInTree(const QPoint& pos) const;

    std::unique_ptr<Ui::FileListDlg> ui;
    std::unique_ptr<QAbstractFileIconProvider> iconProvider;
    PxaUtils::FileSet* files;
    QHash<QString, QIcon> iconCache;
    QSet<QString> uncachedSuffixes;
    QAction* addAction;
    QAction* removeAction;
    QAction* propertiesAction;
    QMenu* contextMenu;
    QString lastSearchText;
    bool hasSearched = false;
    int nextResultIndex = 0;
    QStringList searchResults;
    bool listChanged = false;
    QList<QUrl> pendingUrls;
    QStringList m_chosenItems;
};
