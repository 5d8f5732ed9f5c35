#pragma once

#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QWidget>

#include <array>

namespace velmora {

class FileListModel;
class FolderTreeModel;

// The folder tree of the file page: folders only, the project folder its
// single top node; a right click selects the node under the mouse and
// offers no menu.
class FolderTree : public QTreeView {
    Q_OBJECT
public:
    using QTreeView::QTreeView;

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The detail list of the file page. Files dragged onto it from the
// desktop's file manager are handed on to be copied.
class FileList : public QTreeView {
    Q_OBJECT
public:
    explicit FileList(QWidget* parent = nullptr);

signals:
    void filesDropped(const QStringList& paths);
    // A double click, or Enter, on an item.
    void itemChosen(const QModelIndex& index);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

// The file page below its title band: the folder tree, a splitter and the
// list of the folder selected in the tree.
class FilePage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::array<int, 4> kStartWidths{250, 80, 120, 120};

    explicit FilePage(QWidget* parent = nullptr);

    FolderTree* FolderTreeView = nullptr;
    QSplitter* Splitter = nullptr;
    FileList* FileListView = nullptr;

    FolderTreeModel& treeModel() const { return *m_tree; }
    FileListModel& listModel() const { return *m_list; }

    // The root of the tree, or empty.
    QString rootPath() const;
    // Makes `path` the root: the single top node, expanded and selected, its
    // contents in the list. The same root again (in the file system's letter
    // case rule) changes nothing, so the selected folder stays. False when
    // the folder is not there.
    bool setRootPath(const QString& path);
    // Shows nothing: no folder is held open any more.
    void clear();

    // The folder selected in the tree (whose contents the list shows).
    QString selectedFolder() const;
    // Selects a folder at or below the root in the tree.
    bool selectFolder(const QString& path);
    // The full paths of the items selected in the list, in list order.
    QStringList selectedPaths() const;
    // The item the list's cursor is on, or empty.
    QString currentPath() const;
    bool currentIsFolder() const;

    // The widths of the list's four columns, kept while the program runs.
    void keepWidths();
    void restoreWidths();
    std::array<int, 4> keptWidths() const { return m_widths; }

    // Reads the shown folders again (also done on its own while the page
    // is shown, for folders on network drives that report no changes).
    void refresh();

signals:
    // A double click or Enter on a file in the list.
    void fileActivated(const QString& path);
    void filesDropped(const QStringList& paths);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followTree(const QModelIndex& current);

    FolderTreeModel* m_tree;
    FileListModel* m_list;
    std::array<int, 4> m_widths = kStartWidths;
    QTimer m_poll;
};

} // namespace velmora
