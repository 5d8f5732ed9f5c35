#pragma once

#include <QAbstractTableModel>
#include <QCollator>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <vector>

class QMimeDatabase;

namespace velmora {

// The contents of one folder for the detail list: name, size, type and
// modification date, folders first. Only the names are read when the
// folder is shown; sizes, dates, types and icons are read for the rows a
// view asks for. The folder is watched: what changes on disk shows up by
// itself, the selection staying where it was.
class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, SizeColumn, TypeColumn, DateColumn, ColumnCount };
    enum Role { PathRole = Qt::UserRole + 1, IsFolderRole };

    explicit FileListModel(QObject* parent = nullptr);
    ~FileListModel() override;

    // The project folder: no folder outside it is shown, and no item renamed
    // unless it lies in it (links on the way followed). Empty: no limit.
    void setBoundary(const QString& path) { m_boundary = path; }
    QString boundary() const { return m_boundary; }

    // Shows a folder; an empty path, or one that leads out of the
    // boundary, shows nothing.
    void setFolder(const QString& path);
    QString folder() const { return m_folder; }

    // Reads the folder again and brings the rows up to date.
    void refresh();

    // How many item types were read from disk so far (for measurements).
    qint64 typeLookups() const { return m_typeLookups; }

    QString filePath(int row) const;
    // A real folder; a link to one is no folder of the list.
    bool isFolder(int row) const;
    int rowOf(const QString& name) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Renames the item; a name the file system refuses is reported in German.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    void sort(int column, Qt::SortOrder order) override;

    // Texts as the list shows them.
    static QString sizeText(qint64 bytes);
    static QString typeText(const QFileInfo& info, QMimeDatabase& mimes);

signals:
    // A rename the file system refused: the message for the user.
    void renameRefused(const QString& message);

private:
    struct Entry {
        QString name;
        bool folder;
        QCollatorSortKey key;
        mutable QFileInfo info; // read from disk on first use
        mutable QString type;
    };

    std::vector<Entry> list() const;
    Entry makeEntry(const QFileInfo& info) const;
    bool lessThan(const Entry& a, const Entry& b) const;
    void resort();
    const QString& typeOf(const Entry& e) const;
    QString renameRefusal(const Entry& e, const QString& newName) const;

    QString m_folder;
    QString m_boundary;
    std::vector<Entry> m_entries;
    int m_sortColumn = NameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    QCollator m_collator;
    QFileSystemWatcher m_watcher;
    QTimer m_refreshSoon;
    QMimeDatabase* m_mimes;
    mutable qint64 m_typeLookups = 0;
};

} // namespace velmora
