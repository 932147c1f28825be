#include "files/FileListDlg.h"

#include "Accessibility.h"
#include "UserPrompts.h"
#include "files/AddFilesDialog.h"
#include "files/FilePaths.h"
#include "files/ProgressDialog.h"
#include "files/SearchingDialog.h"
#include "platform/ShellServices.h"
#include "ui_FileListDlg.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidgetItem>

#include <iterator>

namespace {

enum ItemKind { DriveItem, FolderItem, FileItem };

// Shows the wait cursor for the lifetime of the object.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time and so undo an override it had not set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

QString itemPath(const QTreeWidgetItem* item)
{
    // The exact path lives in the item's data because the visible text cannot be turned back into
    // it: displayText maps different escaped bytes to the same replacement character.
    return item->data(0, Qt::UserRole).toString();
}

// Drives and folders always show the expand indicator, also before they are
// filled; files never do. This is how an unexpanded folder is told apart
// from a file.
bool isContainer(const QTreeWidgetItem* item)
{
    return item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator;
}

// The child whose path is exactly `path`. Items are found by path, not by
// their text: on Linux "Photos" and "photos" are two folders, and two names
// that are not UTF-8 may look alike on screen.
QTreeWidgetItem* childWithPath(const QTreeWidgetItem* parent, const QString& path)
{
    for (int c = 0; c < parent->childCount(); ++c) {
        if (itemPath(parent->child(c)) == path)
            return parent->child(c);
    }
    return nullptr;
}

// The path of each part of treeParts(path) down the tree: drive and folder
// paths end with the separator, the last part's is the whole path.
QStringList partPaths(const QStringList& parts)
{
    QStringList paths;
    QString accumulated;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        accumulated += parts[i];
        // For the parts "/", "home" and "ann" the results are "/", "/home/" and "/home/ann": the
        // first part already carries its separator and the last gets none.
        if (i != 0 && i != parts.size() - 1)
            accumulated += QDir::separator();
        paths.append(accumulated);
    }
    return paths;
}

} // namespace

// The set is borrowed and must stay alive for as long as the dialog does.
FileListDlg::FileListDlg(PxaUtils::FileSet* files, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::FileListDlg>())
    , iconProvider(std::make_unique<QFileIconProvider>())
    , files(files)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::Window);
    ui->searchButton->setIcon(QIcon(QStringLiteral(":/ico/MainWindow/Res/search.png")));
    ui->fileSearchBox->setPlaceholderColor(Qt::lightGray);
    ui->fileSearchBox->setPlaceholder(tr("Type here to search"));
    uncachedSuffixes.insert(tr("exe").toLower());

    QTreeWidget* tree = ui->fileTreeWidget;
    addAction = new QAction(tr("Add Files..."), tree);
    addAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    removeAction = new QAction(tr("Remove"), tree);
    removeAction->setShortcut(QKeySequence::Delete);
    propertiesAction = new QAction(tr("Properties"), tree);
    propertiesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    for (QAction* action : {addAction, removeAction, propertiesAction}) {
        // With this context a shortcut works only while the tree has the focus, so Delete pressed
        // in the search box edits the text and removes no files.
        action->setShortcutContext(Qt::WidgetShortcut);
        tree->addAction(action);
    }
    contextMenu = new QMenu(this);
    contextMenu->addAction(addAction);
    contextMenu->addAction(removeAction);
    contextMenu->addSeparator();
    contextMenu->addAction(propertiesAction);

    connect(addAction, &QAction::triggered, this, &FileListDlg::on_add_new);
    connect(removeAction, &QAction::triggered, this, &FileListDlg::on_remove);
    connect(propertiesAction, &QAction::triggered, this, &FileListDlg::on_properties);
    // Queued so that dropEvent can return and finish the drag before on_items_dropped opens its
    // modal progress dialog.
    connect(this, &FileListDlg::items_dropped, this, &FileListDlg::on_items_dropped, Qt::QueuedConnection);
    connect(tree, &QTreeWidget::itemExpanded, this, &FileListDlg::on_itemExpanded);
    connect(tree, &QTreeWidget::itemDoubleClicked, this, &FileListDlg::on_itemDoubleClicked);
    connect(tree, &QWidget::customContextMenuRequested, this, &FileListDlg::on_customContextMenuRequested);
    // click() does nothing on a disabled button, so Enter follows the same enabling rule as the
    // mouse.
    connect(ui->fileSearchBox, &QLineEdit::returnPressed, ui->searchButton, &QToolButton::click);

    fillTopLevel();
    activateWindow();
    Accessibility::apply(this);
}

// Defined here because the unique_ptr members need the complete types, which the header only
// forward-declares.
FileListDlg::~FileListDlg() = default;

// With a null parent the item belongs to no tree yet and the caller has to hand it over. The
// indicator policy must be set for every kind, since isContainer reads it later.
QTreeWidgetItem* FileListDlg::newItem(QTreeWidgetItem* parent, const QString& text, const QString& path, int kind)
{
    auto* item = new QTreeWidgetItem(parent);
    item->setText(0, FilePaths::displayText(text));
    item->setData(0, Qt::UserRole, path);
    switch (kind) {
    case DriveItem:
        item->setIcon(0, iconProvider->icon(QAbstractFileIconProvider::Drive));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        break;
    case FolderItem:
        item->setIcon(0, iconProvider->icon(QAbstractFileIconProvider::Folder));
        item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        break;
    default:
        item->setIcon(0, fileIcon(path));
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
        break;
    }
    return item;
}

// Icons are cached by suffix, so the first "txt" file seen supplies the icon for later ones. Only
// the name is searched for a dot: "/a.b/readme" gets the generic icon, while "/a/x.tar.gz" is
// cached under "gz".
QIcon FileListDlg::fileIcon(const QString& path)
{
    const QString name = path.mid(path.lastIndexOf(QDir::separator()) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return iconProvider->icon(QAbstractFileIconProvider::File);
    const QString suffix = name.mid(dot + 1);
    // Programs carry icons of their own, so theirs is fetched for every file.
    if (uncachedSuffixes.contains(suffix.toLower()))
        return iconProvider->icon(QFileInfo(FilePaths::localPath(path)));
    auto cached = iconCache.constFind(suffix);
    if (cached != iconCache.constEnd())
        return *cached;
    const QIcon icon = iconProvider->icon(QFileInfo(FilePaths::localPath(path)));
    iconCache.insert(suffix, icon);
    return icon;
}

void FileListDlg::fillTopLevel()
{
    const QChar separator = QDir::separator();
    QStringList prefixes;
    for (const std::u16string& element : *files) {
        const QString path = FilePaths::toQString(element);
        const qsizetype at = path.indexOf(separator);
        // A root is the path up to and including its first separator, so "/home/ann/a.txt" gives
        // "/". A path without a separator becomes a root by itself.
        prefixes.append(at < 0 ? path : path.left(at + 1));
    }
    prefixes.sort(Qt::CaseSensitive);
    prefixes.removeDuplicates();
    for (const QString& prefix : std::as_const(prefixes))
        ui->fileTreeWidget->addTopLevelItem(newItem(nullptr, prefix, prefix, DriveItem));
}

// Creates the direct children of an item when it is first expanded. With the parent "/home/" and
// the files "/home/ann/a.txt" and "/home/b.txt", the remainders "ann/a.txt" and "b.txt" yield the
// folder "/home/ann/" and the file "/home/b.txt".
void FileListDlg::on_itemExpanded(QTreeWidgetItem* item)
{
    // Children already present are complete, because placeInTree adds later files to a filled
    // item; a second scan would create duplicates.
    if (item->childCount() > 0)
        return;
    WaitCursor wait;
    const QString parentPath = itemPath(item);
    const QChar separator = QDir::separator();
    // Name -> whether it is a file; QString orders by UTF-16 code unit.
    QMap<QString, bool> names;
    for (const std::u16string& element : *files) {
        if (!FilePaths::startsWith(element, parentPath))
            continue;
        const QString rest = FilePaths::toQString(element).mid(parentPath.size());
        const qsizetype end = rest.indexOf(separator);
        // Files below the same folder share one map entry, so the folder gets a single item.
        names.insert(end < 0 ? rest : rest.left(end), end < 0);
    }
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const bool isFile = it.value();
        newItem(item, it.key(), parentPath + it.key() + (isFile ? QString() : QString(separator)),
                isFile ? FileItem : FolderItem);
    }
}

void FileListDlg::on_itemDoubleClicked(QTreeWidgetItem* item, int column)
{
    Q_UNUSED(column);
    if (item)
        ShellServices::openWithDefaultAction(FilePaths::localPath(itemPath(item)));
}

void FileListDlg::on_customContextMenuRequested(const QPoint& pos)
{
    Q_UNUSED(pos);
    const int selected = static_cast<int>(ui->fileTreeWidget->selectedItems().size());
    removeAction->setVisible(selected >= 1);
    propertiesAction->setVisible(selected == 1);
    contextMenu->exec(QCursor::pos());
}

void FileListDlg::on_add_new()
{
    QStringList chosen;
    AddFilesDialog dialog(&chosen, this);
    if (dialog.exec() != QDialog::Accepted || chosen.isEmpty())
        return;
    pendingUrls.clear();
    // Local paths are wrapped as URLs so that the dialog's choice passes through the same code as
    // a drop.
    for (const QString& path : std::as_const(chosen))
        pendingUrls.append(QUrl::fromLocalFile(path));
    emit items_dropped();
}

void FileListDlg::on_remove()
{
    const QList<QTreeWidgetItem*> selected = ui->fileTreeWidget->selectedItems();
    if (selected.isEmpty())
        return;
    // An item below another selected item goes with that one. Which items
    // those are is settled before anything is deleted: deleting a folder
    // deletes the items below it, which the selection still lists.
    const QSet<QTreeWidgetItem*> chosen(selected.cbegin(), selected.cend());
    QList<QTreeWidgetItem*> topmost;
    for (QTreeWidgetItem* item : selected) {
        bool belowChosen = false;
        for (QTreeWidgetItem* up = item->parent(); up && !belowChosen; up = up->parent())
            belowChosen = chosen.contains(up);
        if (!belowChosen)
            topmost.append(item);
    }
    for (QTreeWidgetItem* item : std::as_const(topmost))
        removeItem(item);
    // Makes findNext search again even for unchanged text, since its stored results may name
    // removed files.
    listChanged = true;
}

void FileListDlg::removeItem(QTreeWidgetItem* item)
{
    const QString path = itemPath(item);
    // A folder's files are found by scanning the whole set, not by walking child items, because an
    // unexpanded folder has none. Its path ends with a separator, so removing "/home/ann/" leaves
    // "/home/anna/x" alone.
    if (item->childCount() > 0 || isContainer(item)) {
        for (auto it = files->begin(); it != files->end();) {
            if (FilePaths::startsWith(*it, path))
                it = files->erase(it, std::next(it));
            else
                ++it;
        }
    } else {
        files->erase(FilePaths::toEngine(path));
    }
    delete item;
}

void FileListDlg::on_properties()
{
    const QList<QTreeWidgetItem*> selected = ui->fileTreeWidget->selectedItems();
    if (selected.size() == 1)
        ShellServices::showProperties(this, FilePaths::localPath(itemPath(selected.first())));
}

bool FileListDlg::dropPointInTree(const QPoint& pos) const
{
    return ui->fileTreeWidget->geometry().contains(pos);
}

void FileListDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (dropPointInTree(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListDlg::dragMoveEvent(QDragMoveEvent* event)
{
    if (dropPointInTree(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileListDlg::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->accept();
}

void FileListDlg::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls())
        return;
    // Copied now because the mime data may be gone by the time the queued slot runs.
    pendingUrls = event->mimeData()->urls();
    emit items_dropped();
    event->acceptProposedAction();
}

void FileListDlg::on_items_dropped()
{
    PxaUtils::FileSet collected;
    {
        ProgressDialog progress(&collected, this);
        progress.setWindowTitle(tr("Adding Files..."));
        progress.start(FilePaths::fromUrls(pendingUrls));
    }
    if (collected.empty())
        return;
    m_chosenItems.append(FilePaths::fromUrls(pendingUrls));
    WaitCursor wait;
    for (const std::u16string& element : collected) {
        if (files->contains(element))
            continue;
        files->insert(element);
        placeInTree(FilePaths::toQString(element));
    }
}

// Follows the path down and creates at most one item, the first one lacking. A new folder is still
// empty, so the next round stops there; filling it partly would make on_itemExpanded take it for
// complete and hide its other files. The invisible root keeps the default indicator policy and is
// no container, so an empty tree still gets its first root.
void FileListDlg::placeInTree(const QString& path)
{
    const QStringList parts = FilePaths::treeParts(path);
    const QStringList paths = partPaths(parts);
    QTreeWidgetItem* current = ui->fileTreeWidget->invisibleRootItem();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool first = i == 0;
        const bool last = i == parts.size() - 1;
        // A drive or folder that was never expanded shows the new file when
        // it is expanded.
        if (current->childCount() == 0 && isContainer(current))
            return;
        QTreeWidgetItem* next = childWithPath(current, paths[i]);
        if (!next)
            next = newItem(current, parts[i], paths[i], first ? DriveItem : (last ? FileItem : FolderItem));
        current = next;
    }
}

// The constructor makes no connection for this slot. Its name follows the pattern that Qt's
// setupUi connects by object name, so renaming it can silently break the link.
void FileListDlg::on_searchButton_clicked()
{
    if (files->empty()) {
        UserPrompts::show(this, QMessageBox::Warning, tr("Find in Files"), tr("File list is empty"));
        return;
    }
    findNext(ui->fileSearchBox->text());
}

// Searches only when the stored results cannot be reused, then steps through them one press at a
// time. hasSearched is needed besides the text comparison because lastSearchText starts out empty
// and would match an empty search.
void FileListDlg::findNext(const QString& text)
{
    if (!hasSearched || text != lastSearchText || listChanged) {
        searchResults.clear();
        nextResultIndex = 0;
        SearchingDialog searching(this);
        searching.start(files, &searchResults, text);
        if (searching.wasCancelled()) {
            // The partial results are dropped; the next press searches afresh.
            searchResults.clear();
            return;
        }
        lastSearchText = text;
        hasSearched = true;
        listChanged = false;
    }
    if (!searchResults.isEmpty()) {
        // Wraps around: with three results, successive presses pick 0, 1, 2 and then 0 again.
        const auto i = static_cast<qsizetype>(nextResultIndex % searchResults.size());
        ++nextResultIndex;
        goToPath(searchResults.at(i));
        return;
    }
    UserPrompts::Message message;
    message.icon = QMessageBox::Information;
    message.title = tr("Find in Files");
    message.text = tr("No results found for: \"") + text + QLatin1Char('"');
    message.textFormat = Qt::PlainText;
    UserPrompts::current().message(this, message);
}

void FileListDlg::goToPath(const QString& treePath)
{
    QTreeWidget* tree = ui->fileTreeWidget;
    // Cleared first, so a path with no item in the tree leaves nothing selected.
    tree->clearSelection();
    const QStringList parts = FilePaths::treeParts(treePath);
    const QStringList paths = partPaths(parts);
    QTreeWidgetItem* current = tree->invisibleRootItem();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QTreeWidgetItem* child = childWithPath(current, paths[i]);
        if (!child)
            continue;
        current = child;
        if (i == parts.size() - 1) {
            child->setSelected(true);
            tree->scrollToItem(child);
        } else {
            // Expanding runs on_itemExpanded at once, which creates the children that the next
            // round looks up; with a queued connection they would not exist yet.
            child->setExpanded(true);
        }
    }
}

void FileListDlg::on_fileSearchBox_textChanged(const QString& changedText)
{
    // The placeholder text does not count as something to search for.
    ui->searchButton->setEnabled(!changedText.isEmpty() && changedText != ui->fileSearchBox->placeholder());
}
