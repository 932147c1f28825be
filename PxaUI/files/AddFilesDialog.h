#pragma once

#include <QDialog>
#include <QItemSelection>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QStringList>

#include <memory>

namespace Ui {
class AddFilesDialog;
}
class QAction;
class QFileSystemModel;
class QMenu;

// Lets the user pick files and folders in one tree. Selecting a folder
// selects what is loaded inside it, and completing or clearing a folder's
// contents selects or clears the folder (never the tree's own top folder),
// so the tree shows what will be added. OK writes the chosen paths to the
// caller's list.
//
// The tree starts in the home folder, and after a choice made with OK in
// this run in the folder that choice came from. The places beside it (Home, the volumes the
// user mounted) and the path field (a folder or a file, typed or pasted,
// relative to the folder shown, "~" for the home folder; Ctrl+L goes there)
// change the folder the tree shows; a file named there is shown selected.
// Changing the folder clears the selection, which is always what the tree
// shows.
class AddFilesDialog : public QDialog {
    Q_OBJECT
public:
    AddFilesDialog(QStringList* chosenPaths, QWidget* parent);
    ~AddFilesDialog() override;

    // Shows `folder` (absolute) as the tree's top and in the path field.
    void showFolder(const QString& folder);
    [[nodiscard]] QString shownFolder() const { return m_shownFolder; }

    // Reactions to the tree and the model (connected in the constructor).
    void on_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void on_directoryLoaded(const QString& strDir);
    void on_expanded(const QModelIndex& index);
    void on_customContextMenuRequested(const QPoint& pos);
    void on_properties();
    void on_openInExplorer();

public slots:
    void on_OKButton_clicked();
    void on_CancelButton_clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Goes to what the path field names, or says that nothing is there.
    void goToTypedPath();
    // The folder the tree starts in.
    [[nodiscard]] static QString startFolder();

    void setDescendants(const QModelIndex& folder, bool select);
    void updateAncestors(const QModelIndex& item, bool select);
    // True when the tree shows every entry the folder holds on disk, hidden
    // ones included; a folder whose listing is still arriving, or that holds
    // entries the tree does not show, must not count as fully selected.
    [[nodiscard]] bool everyEntryShown(const QModelIndex& folder) const;
    [[nodiscard]] QString contextPath() const;

    std::unique_ptr<Ui::AddFilesDialog> ui;
    QStringList* chosenPaths;
    QFileSystemModel* model;
    QPersistentModelIndex pendingIndex;
    bool pendingSelect = false;
    QAction* openInExplorerAction;
    QAction* propertiesAction;
    QMenu* contextMenu;
    QPersistentModelIndex contextIndex;
    // Set while the dialog itself changes the selection, so that its own
    // changes do not trigger the rules again.
    bool applyingRules = false;
    QString m_shownFolder;
};
