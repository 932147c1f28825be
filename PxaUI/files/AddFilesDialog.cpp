#include "files/AddFilesDialog.h"

#include "Accessibility.h"
#include "files/FolderPlaces.h"
#include "platform/ShellServices.h"
#include "ui_AddFilesDialog.h"

#include <QAction>
#include <QFile>
#include <QCursor>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QShortcut>
#include <QUrl>

#include <cstring>
#include <dirent.h>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The folder the last choice of this run came from.
QString& lastFolder()
{
    static QString folder;
    return folder;
}

} // namespace

AddFilesDialog::AddFilesDialog(QStringList* chosenPaths, QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddFilesDialog>())
    , chosenPaths(chosenPaths)
    , model(new QFileSystemModel(this))
    , openInExplorerAction(new QAction(tr("Open with Explorer"), this))
    , propertiesAction(new QAction(tr("Properties"), this))
    , contextMenu(new QMenu(this))
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::Window);
    model->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::AllDirs);
    ui->filesTree->setModel(model);
    ui->filesTree->setAnimated(false);
    ui->filesTree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    ui->filesTree->header()->setStretchLastSection(true);

    openInExplorerAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    propertiesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(openInExplorerAction, &QAction::triggered, this, &AddFilesDialog::on_openInExplorer);
    connect(propertiesAction, &QAction::triggered, this, &AddFilesDialog::on_properties);
    contextMenu->addAction(openInExplorerAction);
    contextMenu->addAction(propertiesAction);

    connect(ui->filesTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &AddFilesDialog::on_selectionChanged);
    connect(model, &QFileSystemModel::directoryLoaded, this, &AddFilesDialog::on_directoryLoaded);
    connect(ui->filesTree, &QTreeView::expanded, this, &AddFilesDialog::on_expanded);
    connect(ui->filesTree, &QWidget::customContextMenuRequested, this, &AddFilesDialog::on_customContextMenuRequested);

    for (const FolderPlaces::Place& place : FolderPlaces::current()) {
        auto* item = new QListWidgetItem(place.label, ui->placesList);
        item->setData(Qt::UserRole, place.path);
        item->setToolTip(QDir::toNativeSeparators(place.path));
    }
    const auto goToPlace = [this](QListWidgetItem* item) { showFolder(item->data(Qt::UserRole).toString()); };
    connect(ui->placesList, &QListWidget::itemClicked, this, goToPlace);
    connect(ui->placesList, &QListWidget::itemActivated, this, goToPlace);
    // Enter in the path field goes there and does not also press OK.
    ui->pathEdit->installEventFilter(this);
    connect(ui->upButton, &QPushButton::clicked, this, [this] {
        QDir folder(m_shownFolder);
        if (folder.cdUp())
            showFolder(folder.absolutePath());
    });
    ui->upButton->setAutoDefault(false);
    auto* location = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    connect(location, &QShortcut::activated, this, [this] {
        ui->pathEdit->setFocus();
        ui->pathEdit->selectAll();
    });
    // A typed name shows as it is.
    ui->pathMessage->setTextFormat(Qt::PlainText);
    ui->pathMessage->hide();
    showFolder(startFolder());
    Accessibility::apply(this);
}

bool AddFilesDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->pathEdit && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            goToTypedPath();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QString AddFilesDialog::startFolder()
{
    const QString last = lastFolder();
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void AddFilesDialog::showFolder(const QString& folder)
{
    m_shownFolder = QDir::cleanPath(folder);
    applyingRules = true;
    ui->filesTree->selectionModel()->clearSelection();
    applyingRules = false;
    pendingSelect = false;
    model->setRootPath(m_shownFolder);
    ui->filesTree->setRootIndex(model->index(m_shownFolder));
    ui->pathEdit->setText(QDir::toNativeSeparators(m_shownFolder));
    ui->pathMessage->hide();
}

void AddFilesDialog::goToTypedPath()
{
    QString typed = ui->pathEdit->text().trimmed();
    if (typed.isEmpty())
        return;
    // A path copied from a file manager may come as a file: URL.
    if (typed.startsWith(QLatin1String("file:")))
        typed = QUrl(typed).toLocalFile();
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        typed = QDir::homePath() + typed.mid(1);
    const QString path = QDir::cleanPath(QDir(m_shownFolder).absoluteFilePath(QDir::fromNativeSeparators(typed)));
    const QFileInfo info(path);
    if (!info.exists()) {
        ui->pathMessage->setText(tr("There is no file or folder %1.").arg(QDir::toNativeSeparators(path)));
        ui->pathMessage->show();
        return;
    }
    if (info.isDir()) {
        showFolder(path);
        ui->filesTree->setFocus();
        return;
    }
    showFolder(info.absolutePath());
    const QModelIndex file = model->index(path);
    ui->filesTree->selectionModel()->setCurrentIndex(file, QItemSelectionModel::NoUpdate);
    ui->filesTree->selectionModel()->select(file, QItemSelectionModel::Select);
    ui->filesTree->scrollTo(file);
    ui->filesTree->setFocus();
}

AddFilesDialog::~AddFilesDialog() = default;

void AddFilesDialog::setDescendants(const QModelIndex& folder, bool select)
{
    QItemSelectionModel* selection = ui->filesTree->selectionModel();
    const auto command = select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect;
    // Depth first with an explicit stack of (parent, next row): expanded
    // sub-folders are descended into at once, collapsed ones only receive the
    // state themselves.
    std::vector<std::pair<QModelIndex, int>> stack{{folder.siblingAtColumn(0), 0}};
    while (!stack.empty()) {
        // These are references into the vector: row++ must be done before emplace_back(), which
        // may move the elements. With A (expanded, holding x) and b in the folder, the visiting
        // order is A, x, b.
        auto& [parent, row] = stack.back();
        if (row >= model->rowCount(parent)) {
            stack.pop_back();
            continue;
        }
        const QModelIndex child = model->index(row++, 0, parent);
        selection->select(child, command);
        if (ui->filesTree->isExpanded(child))
            stack.emplace_back(child, 0);
    }
}

void AddFilesDialog::updateAncestors(const QModelIndex& item, bool select)
{
    QItemSelectionModel* selection = ui->filesTree->selectionModel();
    // The tree's top folder is never chosen by its contents: it would bring
    // its own name (and above it the user's folders) into the package.
    const QModelIndex top = ui->filesTree->rootIndex();
    for (QModelIndex parent = item.parent(); parent.isValid() && parent != top; parent = parent.parent()) {
        if (select) {
            if (!everyEntryShown(parent))
                return;
            const int rows = model->rowCount(parent);
            for (int row = 0; row < rows; ++row) {
                if (!selection->isSelected(model->index(row, 0, parent)))
                    return;
            }
            selection->select(parent, QItemSelectionModel::Select);
        } else {
            if (!selection->isSelected(parent))
                return;
            selection->select(parent, QItemSelectionModel::Deselect);
        }
    }
}

bool AddFilesDialog::everyEntryShown(const QModelIndex& folder) const
{
    // While more rows can still be fetched, the row count is not final and proves nothing.
    if (model->canFetchMore(folder))
        return false;
    // The tree hides hidden entries (and Qt cannot show every Linux name),
    // but the collection takes every entry of a chosen folder. So a folder
    // counts as chosen only when the tree shows all of its entries; the
    // entries are counted as the folder walk reads them.
    const QByteArray native = QFile::encodeName(model->filePath(folder));
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(native.constData()), &::closedir);
    // A folder that cannot be read cannot be shown to be complete, so it is not selected on behalf
    // of its contents.
    if (!dir)
        return false;
    int entries = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            ++entries;
    }
    // Five entries on disk with one hidden give four rows, and 5 <= 4 fails, so the folder stays
    // unselected.
    return entries <= model->rowCount(folder);
}

void AddFilesDialog::on_selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (applyingRules)
        return;
    const QModelIndexList newlySelected = selected.indexes();
    const QModelIndexList newlyDeselected = deselected.indexes();
    if (newlySelected.isEmpty() && newlyDeselected.isEmpty())
        return;
    // A change that both selects and deselects is treated as a selection, and its first index
    // stands for the whole change.
    const bool select = !newlySelected.isEmpty();
    const QModelIndex item = select ? newlySelected.first() : newlyDeselected.first();

    // The selection model emits its signal during select(), so without this flag every row set
    // below would re-enter this handler.
    applyingRules = true;
    if (ui->filesTree->isExpanded(item.siblingAtColumn(0)))
        setDescendants(item, select);
    updateAncestors(item.siblingAtColumn(0), select);
    applyingRules = false;
}

void AddFilesDialog::on_expanded(const QModelIndex& index)
{
    if (!ui->filesTree->selectionModel()->isSelected(index))
        return;
    // Rows that are already loaded can be selected at once; no load signal needs to be waited for.
    if (model->rowCount(index) > 0) {
        applyingRules = true;
        setDescendants(index, true);
        applyingRules = false;
        return;
    }
    // The folder's contents arrive later; select them when they do.
    pendingIndex = index;
    // There is one pending slot, so a later expansion replaces an earlier one. It is filled before
    // fetchMore() so that the request is in place whenever the load is reported.
    pendingSelect = true;
    model->fetchMore(index);
}

void AddFilesDialog::on_directoryLoaded(const QString& strDir)
{
    Q_UNUSED(strDir);
    if (!pendingSelect)
        return;
    pendingSelect = false;
    // The persistent index turns invalid if the folder's row was removed while its contents were
    // loading.
    if (!pendingIndex.isValid())
        return;
    applyingRules = true;
    setDescendants(pendingIndex, true);
    applyingRules = false;
}

void AddFilesDialog::on_customContextMenuRequested(const QPoint& pos)
{
    // Stored before the menu runs, since the actions read it from there. A click on empty space
    // stores an invalid index, which makes contextPath() empty and both actions do nothing.
    contextIndex = ui->filesTree->indexAt(pos);
    contextMenu->exec(QCursor::pos());
}

QString AddFilesDialog::contextPath() const
{
    return contextIndex.isValid() ? QDir::toNativeSeparators(model->filePath(contextIndex)) : QString();
}

void AddFilesDialog::on_properties()
{
    const QString path = contextPath();
    if (!path.isEmpty())
        ShellServices::showProperties(this, path);
}

void AddFilesDialog::on_openInExplorer()
{
    const QString path = contextPath();
    if (!path.isEmpty())
        ShellServices::showItemInFolder(path);
}

void AddFilesDialog::on_OKButton_clicked()
{
    const QModelIndexList indexes = ui->filesTree->selectionModel()->selectedIndexes();
    for (const QModelIndex& index : indexes)
        chosenPaths->append(QDir::toNativeSeparators(model->filePath(index)));
    // The next dialog of this run starts where this choice came from.
    lastFolder() = indexes.isEmpty() ? m_shownFolder : QFileInfo(model->filePath(indexes.first())).absolutePath();
    accept();
}

void AddFilesDialog::on_CancelButton_clicked()
{
    // Leaves the caller's list untouched.
    reject();
}
