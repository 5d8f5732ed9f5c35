/*
 * Serves a tree of folders to Qt's item views, reading each level from disk only when it is
 * needed. Each node owns its children, and a model index carries a raw pointer to its node, so
 * rows must be announced before nodes are added or destroyed. load() fills a folder once and
 * starts watching it; from then on update() compares its children with the disk. Watcher signals
 * collect in m_changed until a timer hands them to refreshPath(), which looks the nodes up again
 * by path.
 */
#include "files/foldertreemodel.h"

#include "files/fileicons.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <utility>

namespace velmora {

FolderTreeModel::FolderTreeModel(QObject* parent) : QAbstractItemModel(parent)
{
    // With numeric mode "Plan 2" sorts before "Plan 10". subFolders() and update() must use the
    // same collator, or new rows land out of order.
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_refreshSoon.setSingleShot(true);
    m_refreshSoon.setInterval(100);
    // Each signal restarts the 100 ms timer, so a burst of changes leads to one pass after things
    // are quiet, and the set keeps a path only once.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& path) {
        m_changed.insert(path);
        m_refreshSoon.start();
    });
    connect(&m_refreshSoon, &QTimer::timeout, this, [this] {
        // The set is emptied first, so a path reported during the loop goes into the next batch
        // and does not alter the set being walked.
        const QSet<QString> changed = std::exchange(m_changed, {});
        for (const QString& path : changed)
            refreshPath(path);
    });
}

FolderTreeModel::~FolderTreeModel() = default;

// The path is kept as given. Child paths are built from it with "/" and compared as text, so
// callers have to spell paths below it the same way.
void FolderTreeModel::setRoot(const QString& path)
{
    beginResetModel();
    // Qt prints a warning when removePaths() is given an empty list.
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    // Changes noted for the old root are dropped. If the timer still fires, it finds an empty set.
    m_changed.clear();
    m_root.reset();
    if (!path.isEmpty()) {
        m_root = std::make_unique<Node>();
        m_root->path = path;
        m_root->name = QFileInfo(path).fileName();
    }
    // The reset must be closed before load() runs, because load() announces rows of its own.
    endResetModel();
    // The top node is shown expanded: its folders are read and watched at once.
    if (m_root)
        load(m_root.get());
}

QString FolderTreeModel::root() const
{
    return m_root ? m_root->path : QString();
}

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

// A node does not store its row, since rows shift as neighbours come and go; it is searched for
// among the siblings. Null gives the invalid index, which parent() relies on for the root.
QModelIndex FolderTreeModel::indexOfNode(Node* node) const
{
    if (!node)
        return {};
    if (!node->parent)
        return createIndex(0, 0, node);
    const auto& siblings = node->parent->children;
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i].get() == node)
            return createIndex(static_cast<int>(i), 0, node);
    }
    return {};
}

// Without QDir::Hidden, folders the system counts as hidden are left out. A folder that is gone
// gives an empty list.
QStringList FolderTreeModel::subFolders(const QString& path) const
{
    QStringList names;
    // A link is no folder of the tree: it may lead anywhere, out of the
    // project folder or round in a circle. The list shows it as a link.
    QDirIterator it(path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    std::sort(names.begin(), names.end(),
              [this](const QString& a, const QString& b) { return m_collator.compare(a, b) < 0; });
    return names;
}

void FolderTreeModel::load(Node* node)
{
    if (node->loaded)
        return;
    // Set before any signal goes out: a view reacting to the new rows may call fetchMore() again,
    // and a second pass would add every child twice.
    node->loaded = true;
    const QStringList names = subFolders(node->path);
    if (!names.isEmpty()) {
        // The last row is inclusive: three names are rows 0 to 2. An empty list would give 0 to
        // -1, hence the test above.
        beginInsertRows(indexOfNode(node), 0, static_cast<int>(names.size()) - 1);
        for (const QString& name : names) {
            auto child = std::make_unique<Node>();
            child->name = name;
            child->path = node->path + QLatin1Char('/') + name;
            child->parent = node;
            node->children.push_back(std::move(child));
        }
        endInsertRows();
    }
    node->hasFolders = names.isEmpty() ? 0 : 1;
    if (QFileInfo(node->path).isDir())
        m_watcher.addPath(node->path);
}

// Ends the watches of a whole subtree. It has to run while the nodes still exist, since it reads
// their paths.
void FolderTreeModel::forget(Node* node)
{
    if (node->loaded)
        m_watcher.removePath(node->path);
    for (auto& child : node->children)
        forget(child.get());
}

// Changes only the rows that differ, so remaining nodes keep their address, their children and
// their expanded state in the view. With A, B, C in the tree and A, C, D on disk, row 1 is removed
// and D is inserted at row 2.
void FolderTreeModel::update(Node* node)
{
    const QStringList names = subFolders(node->path);
    const QModelIndex parent = indexOfNode(node);
    // Gone folders go, then new ones are put in their sorted place.
    for (int row = static_cast<int>(node->children.size()) - 1; row >= 0; --row) {
        // Going from the last row down keeps the numbers of the rows still to be checked unchanged
        // after a removal.
        if (names.contains(node->children[row]->name))
            continue;
        beginRemoveRows(parent, row, row);
        forget(node->children[row].get());
        node->children.erase(node->children.begin() + row);
        endRemoveRows();
    }
    for (const QString& name : names) {
        // Compared exactly and not with the collator, which takes "Plan" and "plan" for equal
        // although some file systems hold both.
        const auto at =
            std::find_if(node->children.begin(), node->children.end(), [&](const auto& c) { return c->name == name; });
        if (at != node->children.end())
            continue;
        // The first child that sorts after the name marks the place: "Plan 3" goes to row 1
        // between "Plan 2" and "Plan 10". Without one the row is the end.
        const auto place = std::find_if(node->children.begin(), node->children.end(),
                                        [&](const auto& c) { return m_collator.compare(name, c->name) < 0; });
        const int row = static_cast<int>(place - node->children.begin());
        beginInsertRows(parent, row, row);
        auto child = std::make_unique<Node>();
        child->name = name;
        child->path = node->path + QLatin1Char('/') + name;
        child->parent = node;
        node->children.insert(node->children.begin() + row, std::move(child));
        endInsertRows();
    }
    // Whether a folder not read yet has sub-folders is looked at again when asked.
    for (auto& child : node->children) {
        if (!child->loaded)
            child->hasFolders = -1;
    }
    const int had = node->hasFolders;
    node->hasFolders = names.isEmpty() ? 0 : 1;
    if (had != node->hasFolders)
        emit dataChanged(parent, parent);
}

// Looks only through nodes already read and never touches the disk.
FolderTreeModel::Node* FolderTreeModel::find(Node* node, const QString& path) const
{
    if (!node)
        return nullptr;
    if (node->path == path)
        return node;
    for (const auto& child : node->children) {
        // The added "/" keeps "/db/Plan 1" from matching "/db/Plan 10/x". So one child at most
        // fits, and its answer is final.
        if (path.startsWith(child->path + QLatin1Char('/')) || path == child->path)
            return find(child.get(), path);
    }
    return nullptr;
}

// A path whose node has gone meanwhile is ignored. A folder not read yet only loses its remembered
// answer, and hasChildren() looks again.
void FolderTreeModel::refreshPath(const QString& path)
{
    Node* node = find(m_root.get(), path);
    if (node && node->loaded)
        update(node);
    else if (node)
        node->hasFolders = -1;
}

void FolderTreeModel::refresh()
{
    std::vector<Node*> loaded;
    // Without a root the list starts with a null pointer, which the loop skips.
    std::vector<Node*> todo{m_root.get()};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if (!n)
            continue;
        if (n->loaded) {
            // A folder is listed before its sub-folders, so when one has vanished its parent's
            // update removes it first and its own path is then no longer found.
            loaded.push_back(n);
            for (auto& c : n->children)
                todo.push_back(c.get());
        }
    }
    QStringList paths;
    for (Node* n : loaded)
        paths << n->path;
    // Each by path: updating one may remove others.
    for (const QString& p : paths)
        refreshPath(p);
}

// Reads every level on the way and may therefore insert rows. For root "/db" and path "/db/A/B"
// the steps are "A" and "B"; the root's own path gives no steps and so the root's index.
QModelIndex FolderTreeModel::indexOf(const QString& path)
{
    if (!m_root)
        return {};
    Node* node = m_root.get();
    const QString rootPath = node->path;
    if (path != rootPath && !path.startsWith(rootPath + QLatin1Char('/')))
        return {};
    const QStringList steps = path.mid(rootPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        load(node);
        // Searches the children of whatever node is current. It is run again after update(), which
        // may have invalidated the earlier iterator.
        auto named = [&] {
            return std::find_if(node->children.begin(), node->children.end(),
                                [&](const auto& c) { return c->name == step; });
        };
        auto it = named();
        if (it == node->children.end()) {
            // Made a moment ago: the change on disk may not have been reported yet.
            update(node);
            it = named();
        }
        if (it == node->children.end())
            return {};
        node = it->get();
    }
    return indexOfNode(node);
}

QString FolderTreeModel::filePath(const QModelIndex& index) const
{
    const Node* node = nodeOf(index);
    return node ? node->path : QString();
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    // An invalid parent stands above the root, so row 0 is the only one there.
    if (!parent.isValid())
        return (row == 0 && m_root) ? createIndex(0, 0, m_root.get()) : QModelIndex();
    const Node* node = nodeOf(parent);
    if (!node || row >= static_cast<int>(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[row].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = nodeOf(child);
    return node ? indexOfNode(node->parent) : QModelIndex();
}

// A folder not read yet counts 0 rows even when hasChildren() says true; the view then calls
// fetchMore().
int FolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    const Node* node = nodeOf(parent);
    return node ? static_cast<int>(node->children.size()) : 0;
}

int FolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return m_root != nullptr;
    const Node* node = nodeOf(parent);
    if (!node)
        return false;
    if (node->loaded)
        return !node->children.empty();
    // Looks for a first sub-folder only, without listing them all, and remembers the answer until
    // a refresh sets it back to -1.
    if (node->hasFolders < 0) {
        QDirIterator it(node->path, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        node->hasFolders = it.hasNext() ? 1 : 0;
    }
    return node->hasFolders == 1;
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* node = nodeOf(parent);
    return node && !node->loaded;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent)
{
    if (Node* node = nodeOf(parent))
        load(node);
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->name;
    case Qt::DecorationRole:
        return fileicons::folderIcon();
    case Qt::ToolTipRole:
        return QDir::toNativeSeparators(node->path);
    default:
        return {};
    }
}

QVariant FolderTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return QStringLiteral("Ordner");
    return QAbstractItemModel::headerData(section, orientation, role);
}

} // namespace velmora
