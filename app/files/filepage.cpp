/*
 * Shows a project folder as a folder tree beside a detail list and passes opening and dropping of
 * files on as signals. The tree leads: its current folder decides through followTree what the list
 * shows, and opening a folder in the list selects it in the tree instead of changing the list
 * directly. setRootPath gives both sides their root and limit, clear empties them. While the page
 * is visible, a timer refreshes both models.
 */
#include "files/filepage.h"

#include "files/filelistmodel.h"
#include "files/foldertreemodel.h"
#include "files/projectfolder.h"
#include "ui/dialogs.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// How often the shown folders are read again while the page is shown:
// a folder on a network drive reports no changes made by other computers.
constexpr int kPollMs = 3000;

// Keeps only URLs of local files, so dragged web links give an empty list and the drop is ignored.
QStringList localFiles(const QMimeData* data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths << url.toLocalFile();
    }
    return paths;
}

} // namespace

// A right click only makes the row under it current; it does not reach the base class, so it
// starts no selection or expansion of its own.
void FolderTree::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        const QModelIndex at = indexAt(event->position().toPoint());
        if (at.isValid())
            setCurrentIndex(at);
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

FileList::FileList(QWidget* parent) : QTreeView(parent)
{
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragEnabled(false);
    // Double click and Enter end in the same signal, so both open an item the same way.
    connect(this, &QAbstractItemView::doubleClicked, this, &FileList::itemChosen);
}

void FileList::keyPressEvent(QKeyEvent* event)
{
    // While a name is being edited, Enter belongs to the editor and must not open the item.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState &&
        currentIndex().isValid()) {
        emit itemChosen(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FileList::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileList::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileList::dropEvent(QDropEvent* event)
{
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // Forces a copy even if the source proposed a move; otherwise the source might delete its
    // files after the drop.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit filesDropped(paths);
}

FilePage::FilePage(QWidget* parent)
    : QWidget(parent), m_tree(new FolderTreeModel(this)), m_list(new FileListModel(this))
{
    setObjectName(QStringLiteral("FilePage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName(QStringLiteral("FilesSplitter"));
    Splitter->setChildrenCollapsible(false);
    v->addWidget(Splitter, 1);

    FolderTreeView = new FolderTree(Splitter);
    FolderTreeView->setObjectName(QStringLiteral("FolderTree"));
    FolderTreeView->setModel(m_tree);
    FolderTreeView->setHeaderHidden(true);
    FolderTreeView->setAccessibleName(QStringLiteral("Ordner"));
    // With this policy the tree leaves context menu requests to its parent widget.
    FolderTreeView->setContextMenuPolicy(Qt::NoContextMenu);
    FolderTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FolderTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    Splitter->addWidget(FolderTreeView);

    FileListView = new FileList(Splitter);
    FileListView->setObjectName(QStringLiteral("FileList"));
    FileListView->setModel(m_list);
    FileListView->setAccessibleName(QStringLiteral("Dateien"));
    FileListView->setRootIsDecorated(false);
    FileListView->setItemsExpandable(false);
    FileListView->setUniformRowHeights(true);
    FileListView->setAllColumnsShowFocus(true);
    FileListView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FileListView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // A click on an already selected item starts renaming, as does the edit key. Double click is
    // left out because it opens the item.
    FileListView->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    FileListView->setSortingEnabled(true);
    FileListView->sortByColumn(FileListModel::NameColumn, Qt::AscendingOrder);
    // A stretched last column would not keep the width that restoreWidths gives it.
    FileListView->header()->setStretchLastSection(false);
    FileListView->header()->setSectionsMovable(false);
    Splitter->addWidget(FileListView);
    Splitter->setStretchFactor(0, 1);
    Splitter->setStretchFactor(1, 3);
    Splitter->setSizes({200, 600});
    // Only works after setModel, since the header has no sections before that.
    restoreWidths();

    connect(FolderTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { followTree(current); });
    // A model reset clears the tree's current index without a currentChanged signal, so the list
    // has to be emptied here or it would go on showing the old folder.
    connect(m_tree, &QAbstractItemModel::modelReset, this, [this] { m_list->setFolder(QString()); });
    // A link to a folder is no folder for isFolder, so it goes out through fileActivated like a
    // file.
    connect(FileListView, &FileList::itemChosen, this, [this](const QModelIndex& index) {
        const QString path = m_list->filePath(index.row());
        if (m_list->isFolder(index.row()))
            selectFolder(path);
        else if (!path.isEmpty())
            emit fileActivated(path);
    });
    connect(FileListView, &FileList::filesDropped, this, &FilePage::filesDropped);
    connect(m_list, &FileListModel::renameRefused, this, [this](const QString& message) {
        Dialogs::instance().error(window(), QStringLiteral("Velmora"), message);
    });

    m_poll.setInterval(kPollMs);
    connect(&m_poll, &QTimer::timeout, this, &FilePage::refresh);
}

QString FilePage::rootPath() const
{
    return m_tree->root();
}

// Returns false and leaves the page as it was when the path is no existing folder.
bool FilePage::setRootPath(const QString& path)
{
    // The same folder again changes nothing, so expanded branches and the selection stay.
    if (!rootPath().isEmpty() && rootPath().compare(path, projectfolder::pathCase()) == 0 && QFileInfo(path).isDir())
        return true;
    if (!QFileInfo(path).isDir())
        return false;
    // The list checks its folder against the boundary, so the new one must be set before
    // followTree shows the new root.
    m_list->setBoundary(path);
    m_tree->setRoot(path);
    const QModelIndex top = m_tree->index(0, 0);
    FolderTreeView->expand(top);
    FolderTreeView->setCurrentIndex(top);
    // Makes sure the list follows even if setCurrentIndex sent no signal; if it did, followTree
    // finds the folder already shown.
    followTree(top);
    return true;
}

// The boundary goes last, when the list shows nothing any more.
void FilePage::clear()
{
    m_tree->setRoot(QString());
    m_list->setFolder(QString());
    m_list->setBoundary(QString());
}

// Setting the folder again would reset the list and lose its selection, so an unchanged folder is
// skipped. An invalid index is passed on to the tree model like any other.
void FilePage::followTree(const QModelIndex& current)
{
    const QString folder = m_tree->filePath(current);
    if (folder != m_list->folder())
        m_list->setFolder(folder);
}

QString FilePage::selectedFolder() const
{
    return m_tree->filePath(FolderTreeView->currentIndex());
}

// Returns false when the tree has no such folder. Otherwise the change of the current index brings
// the list along through followTree.
bool FilePage::selectFolder(const QString& path)
{
    const QModelIndex index = m_tree->indexOf(projectfolder::clean(path));
    if (!index.isValid())
        return false;
    // Opens every level above the folder, as a row under a closed parent is not visible.
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        FolderTreeView->expand(p);
    FolderTreeView->setCurrentIndex(index);
    FolderTreeView->scrollTo(index);
    return true;
}

QStringList FilePage::selectedPaths() const
{
    QList<int> rows;
    for (const QModelIndex& i : FileListView->selectionModel()->selectedRows())
        rows << i.row();
    // The selection model returns rows in the order of selection; sorting gives the order seen in
    // the list.
    std::sort(rows.begin(), rows.end());
    QStringList paths;
    for (int r : rows)
        paths << m_list->filePath(r);
    return paths;
}

// The current row can be unselected, for example after Ctrl+click on it. Then the first selected
// row counts, and with no selection the path is empty.
QString FilePage::currentPath() const
{
    const QModelIndexList rows = FileListView->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    const QModelIndex current = FileListView->currentIndex();
    const int row = current.isValid() && FileListView->selectionModel()->isRowSelected(current.row())
                        ? current.row()
                        : rows.first().row();
    return m_list->filePath(row);
}

bool FilePage::currentIsFolder() const
{
    const QString path = currentPath();
    const QFileInfo info(path);
    // Asks the disk anew and leaves out links, the same rule the list uses for its folders.
    return !path.isEmpty() && info.isDir() && !info.isSymLink();
}

// The widths live in m_widths until restoreWidths puts them back; the 4 matches the columns of
// FileListModel.
void FilePage::keepWidths()
{
    for (int c = 0; c < 4; ++c)
        m_widths[c] = FileListView->header()->sectionSize(c);
}

void FilePage::restoreWidths()
{
    for (int c = 0; c < 4; ++c)
        FileListView->header()->resizeSection(c, m_widths[c]);
}

void FilePage::refresh()
{
    m_tree->refresh();
    m_list->refresh();
}

// Polling runs only while the page is visible. The first refresh comes one interval after showing,
// not at once.
void FilePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_poll.start();
}

void FilePage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_poll.stop();
}

} // namespace velmora
