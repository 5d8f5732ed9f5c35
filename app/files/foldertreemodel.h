#pragma once

#include <QAbstractItemModel>
#include <QCollator>
#include <QFileSystemWatcher>
#include <QSet>
#include <QTimer>

#include <memory>
#include <vector>

namespace velmora {

// The folders below one root folder, the root itself being the single
// top node. A folder's sub-folders are read when the tree first needs
// them and watched from then on, so a folder made or removed on disk
// shows up or goes by itself.
class FolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit FolderTreeModel(QObject* parent = nullptr);
    ~FolderTreeModel() override;

    // An empty path shows nothing.
    void setRoot(const QString& path);
    QString root() const;

    // The node of a folder at or below the root, its parents read as needed;
    // invalid when the folder is not there.
    QModelIndex indexOf(const QString& path);
    QString filePath(const QModelIndex& index) const;

    // Reads every folder read so far again.
    void refresh();

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role) const override;
    // "Ordner": the column's name, also where the header is hidden (screen readers say it).
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Node {
        QString name;
        QString path;
        Node* parent = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        bool loaded = false;
        mutable int hasFolders = -1; // -1: not looked yet
    };

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(Node* node) const;
    QStringList subFolders(const QString& path) const;
    void load(Node* node);
    void update(Node* node);
    void refreshPath(const QString& path);
    Node* find(Node* node, const QString& path) const;
    void forget(Node* node);

    std::unique_ptr<Node> m_root;
    QCollator m_collator;
    QFileSystemWatcher m_watcher;
    QSet<QString> m_changed;
    QTimer m_refreshSoon;
};

} // namespace velmora
