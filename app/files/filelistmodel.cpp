/*
 * Turns one folder into table rows and keeps them in step with the disk. setFolder replaces all
 * rows in a model reset, while refresh compares a new listing with the rows by name and reports
 * the difference as removals and insertions, so that views keep their selection. Both fill the
 * rows through list and makeEntry and order them by lessThan; later changes of order go through
 * resort, which moves the persistent indexes along. The watcher does not refresh directly but
 * starts a timer that does. The boundary has to be set before setFolder, which checks a path once,
 * when it is shown.
 */
#include "files/filelistmodel.h"

#include "files/fileicons.h"
#include "files/fileops.h"
#include "files/projectfolder.h"
#include "ui/dateedit.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>
#include <numeric>

namespace velmora {

namespace {

// How long the list waits after a change on disk before it reads the
// folder again: a copy of many files becomes one update, not many.
constexpr int kRefreshDelayMs = 100;

} // namespace

// The collator is set up before any entry exists, because each entry keeps a sort key made with
// these settings. Numeric mode puts "Plan 2" before "Plan 10".
FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent), m_mimes(new QMimeDatabase)
{
    m_collator.setNumericMode(true);
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
    m_refreshSoon.setSingleShot(true);
    m_refreshSoon.setInterval(kRefreshDelayMs);
    connect(&m_refreshSoon, &QTimer::timeout, this, &FileListModel::refresh);
    // Starting a running timer begins its wait anew, so the refresh comes 100 ms after the last
    // change of a burst, not after the first.
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_refreshSoon.start(); });
}

// The header only forward-declares QMimeDatabase, so the model owns it through a plain pointer and
// frees it here, where the type is complete.
FileListModel::~FileListModel()
{
    delete m_mimes;
}

void FileListModel::setFolder(const QString& path)
{
    // Qt prints a warning when removePaths gets an empty list.
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    beginResetModel();
    // A path outside the boundary becomes the empty folder, for which list returns no entries.
    // With no boundary set, the path is taken as it is.
    m_folder =
        path.isEmpty() || m_boundary.isEmpty() || projectfolder::leadsInside(path, m_boundary) ? path : QString();
    m_entries = list();
    // Sorting inside the reset needs no layout signals; views ask for the rows afresh once it
    // ends.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [this](const Entry& a, const Entry& b) { return lessThan(a, b); });
    endResetModel();
    // A folder that does not exist yet cannot be watched; refresh adds it to the watcher once it
    // is there.
    if (!m_folder.isEmpty() && QFileInfo(m_folder).isDir())
        m_watcher.addPath(m_folder);
}

// The sort key is computed once per entry, so lessThan need not collate the names again at each
// comparison. A link to a folder gets folder = false and is therefore sorted among the files.
FileListModel::Entry FileListModel::makeEntry(const QFileInfo& info) const
{
    const QString name = info.fileName();
    return Entry{name, info.isDir() && !info.isSymLink(), m_collator.sortKey(name), info, QString()};
}

std::vector<FileListModel::Entry> FileListModel::list() const
{
    std::vector<Entry> entries;
    if (m_folder.isEmpty())
        return entries;
    // QDir::System also brings in broken links and special files. Hidden items stay out, as
    // QDir::Hidden is not given.
    QDirIterator it(m_folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    while (it.hasNext()) {
        it.next();
        entries.push_back(makeEntry(it.fileInfo()));
    }
    return entries;
}

// Works in three steps: remove rows whose item is gone, append the new ones, then sort. Rows that
// stay keep their place until resort, so selection and current item survive.
void FileListModel::refresh()
{
    if (m_folder.isEmpty())
        return;
    if (!m_watcher.directories().contains(m_folder) && QFileInfo(m_folder).isDir())
        m_watcher.addPath(m_folder); // the folder came back, or was made after it was shown
    std::vector<Entry> fresh = list();
    // Maps each name to its position in fresh, so that every old row is looked up without
    // searching the whole listing.
    QHash<QString, qsizetype> freshRow;
    freshRow.reserve(static_cast<qsizetype>(fresh.size()));
    for (size_t i = 0; i < fresh.size(); ++i)
        freshRow.insert(fresh[i].name, static_cast<qsizetype>(i));

    // Rows whose item is gone go, in runs from the end.
    std::vector<bool> kept(fresh.size(), false);
    // Going backwards, a removal shifts only rows that were already handled.
    int row = static_cast<int>(m_entries.size()) - 1;
    while (row >= 0) {
        // An item that turned from file into folder, or the reverse, under the same name counts as
        // gone and comes back as a new row.
        auto gone = [&](int r) {
            const auto it = freshRow.constFind(m_entries[r].name);
            return it == freshRow.cend() || fresh[it.value()].folder != m_entries[r].folder;
        };
        if (!gone(row)) {
            const qsizetype f = freshRow.value(m_entries[row].name);
            kept[f] = true;
            // Inside this block kept is the old row and hides the vector of the same name, so the
            // vector has to be marked before this line.
            Entry& kept = m_entries[row];
            // A type once read stays while the item is unchanged: reading
            // the types of a large folder anew on every re-read stalls the list.
            if (!kept.type.isEmpty() &&
                (kept.info.lastModified() != fresh[f].info.lastModified() || kept.info.size() != fresh[f].info.size() ||
                 kept.info.isSymLink() != fresh[f].info.isSymLink()))
                kept.type.clear();
            kept.info = fresh[f].info;
            --row;
            continue;
        }
        // Extends the run upwards to report it in one removal. With rows 0 to 4 and 1, 2 and 3
        // gone, row is 3, first drops to 1, rows 1 to 3 are removed and the loop goes on at row 0.
        int first = row;
        while (first > 0 && gone(first - 1))
            --first;
        beginRemoveRows({}, first, row);
        m_entries.erase(m_entries.begin() + first, m_entries.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }

    // New items are added at the end, then everything takes its place.
    std::vector<Entry> added;
    // Entries not matched to an old row are moved out of fresh, which is not read again
    // afterwards.
    for (size_t i = 0; i < fresh.size(); ++i) {
        if (!kept[i])
            added.push_back(std::move(fresh[i]));
    }
    if (!added.empty()) {
        const int first = static_cast<int>(m_entries.size());
        // The last row is inclusive: with 5 rows and 2 new ones, rows 5 to 6 are announced.
        beginInsertRows({}, first, first + static_cast<int>(added.size()) - 1);
        for (Entry& e : added)
            m_entries.push_back(std::move(e));
        endInsertRows();
    }
    // Names are the same in the rows that stayed, so only the columns from size to date are
    // reported as changed.
    if (!m_entries.empty())
        emit dataChanged(index(0, SizeColumn), index(static_cast<int>(m_entries.size()) - 1, DateColumn));
    // Needed even when no row came or went, since a new size or date can change the order.
    resort();
}

QString FileListModel::filePath(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_entries.size()))
        return {};
    return m_folder + QLatin1Char('/') + m_entries[row].name;
}

bool FileListModel::isFolder(int row) const
{
    return row >= 0 && row < static_cast<int>(m_entries.size()) && m_entries[row].folder;
}

// Compares names exactly, case included, and returns -1 when no row matches.
int FileListModel::rowOf(const QString& name) const
{
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// A table has no child rows, so a valid parent has none.
int FileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Adding 1023 before the division rounds up: 1 byte gives 1 KB, 1024 bytes give 2047 / 1024 = 1 KB
// and 1025 bytes give 2 KB. Zero or less gives 0 KB.
QString FileListModel::sizeText(qint64 bytes)
{
    // Whole kilobytes, rounded up, as file managers show them.
    const qint64 kb = bytes <= 0 ? 0 : (bytes + 1023) / 1024;
    return QLocale().toString(kb) + QStringLiteral(" KB");
}

// The link test comes first because isDir follows links and would call a link to a folder a
// folder.
QString FileListModel::typeText(const QFileInfo& info, QMimeDatabase& mimes)
{
    if (info.isSymLink())
        return QStringLiteral("Verknüpfung");
    if (info.isDir())
        return QStringLiteral("Dateiordner");
    const QMimeType mime = mimes.mimeTypeForFile(info);
    // The default type only says that nothing better was found, so the suffix is used then: a file
    // ending in ".abc" that is not recognised becomes "ABC-Datei".
    if (mime.isValid() && !mime.isDefault() && !mime.comment().isEmpty())
        return mime.comment();
    const QString suffix = info.suffix();
    return suffix.isEmpty() ? QStringLiteral("Datei") : suffix.toUpper() + QStringLiteral("-Datei");
}

// An empty type means "not read yet", which works because typeText returns a text in every case.
// refresh empties it to have the type read again.
const QString& FileListModel::typeOf(const Entry& e) const
{
    if (e.type.isEmpty()) {
        e.type = typeText(e.info, *m_mimes);
        ++m_typeLookups;
    }
    return e.type;
}

// Sizes, types, dates and icons are worked out here on request, so a large folder costs time only
// for the cells a view shows.
QVariant FileListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_entries.size()))
        return {};
    const Entry& e = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case NameColumn:
            return e.name;
        case SizeColumn:
            // Folders and links get an empty cell instead of a size.
            return e.folder || e.info.isSymLink() ? QString() : sizeText(e.info.size());
        case TypeColumn:
            return typeOf(e);
        case DateColumn: {
            const QDateTime modified = e.info.lastModified();
            if (!modified.isValid())
                return QString();
            return DateEdit::format(modified.date()) + QLatin1Char(' ') +
                   modified.time().toString(QStringLiteral("HH:mm"));
        }
        default:
            return {};
        }
    case Qt::DecorationRole:
        if (index.column() == NameColumn)
            return fileicons::iconFor(e.info);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case PathRole:
        return filePath(index.row());
    case IsFolderRole:
        return e.folder;
    default:
        return {};
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return QStringLiteral("Name");
    case SizeColumn:
        return QStringLiteral("Größe");
    case TypeColumn:
        return QStringLiteral("Typ");
    case DateColumn:
        return QStringLiteral("Änderungsdatum");
    default:
        return {};
    }
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const
{
    // The invalid index stands for the empty area of the view, which takes drops; the items
    // themselves do not.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == NameColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

// Returns the message for the user, or an empty string when the name may be tried. Both names go
// into one arg call, so a "%2" inside the old name is not replaced by the new one.
QString FileListModel::renameRefusal(const Entry& e, const QString& newName) const
{
    if (newName.trimmed().isEmpty())
        return QStringLiteral("Der Name darf nicht leer sein.");
    if (newName.contains(QLatin1Char('/')) || newName.contains(QLatin1Char('\\')) || newName == QLatin1String(".") ||
        newName == QLatin1String(".."))
        return QStringLiteral("„%1“ kann nicht in „%2“ umbenannt werden: Ein Name darf weder „/“ noch „\\“ "
                              "enthalten und nicht „.“ oder „..“ lauten.")
            .arg(e.name, newName);
    // Where case does not count, renaming "plan.txt" to "Plan.txt" would find the file itself and
    // be refused as a duplicate, so the check is skipped for it.
    const bool sameButCase = newName.compare(e.name, Qt::CaseInsensitive) == 0;
    if (!sameButCase || projectfolder::pathCase() == Qt::CaseSensitive) {
        // exists follows links and is false for a broken one; the isSymLink test finds that name
        // taken as well.
        if (QFileInfo::exists(m_folder + QLatin1Char('/') + newName) ||
            QFileInfo(m_folder + QLatin1Char('/') + newName).isSymLink())
            return QStringLiteral("„%1“ kann nicht in „%2“ umbenannt werden: Hier gibt es schon ein Element "
                                  "dieses Namens.")
                .arg(e.name, newName);
    }
    return {};
}

// Returns true without touching the disk when the name is unchanged. Each refusal goes out through
// renameRefused, and the row keeps its old name.
bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != NameColumn || role != Qt::EditRole ||
        index.row() >= static_cast<int>(m_entries.size()))
        return false;
    Entry& e = m_entries[index.row()];
    const QString newName = value.toString();
    if (newName == e.name)
        return true;
    QString refusal = renameRefusal(e, newName);
    // Only an item of the project folder is renamed; a link is renamed
    // itself, never what it points to.
    if (refusal.isEmpty() && !m_boundary.isEmpty() &&
        !projectfolder::entryInside(m_folder + QLatin1Char('/') + e.name, m_boundary))
        refusal = QStringLiteral("„%1“ liegt außerhalb des Projektordners und wird nicht umbenannt.").arg(e.name);
    if (!refusal.isEmpty()) {
        emit renameRefused(refusal);
        return false;
    }
    // This overload reports failure through error instead of throwing. A rename can silently
    // replace an existing file, which is why renameRefusal looks for one beforehand.
    std::error_code error;
    std::filesystem::rename(fileops::native(m_folder + QLatin1Char('/') + e.name),
                            fileops::native(m_folder + QLatin1Char('/') + newName), error);
    if (error) {
        emit renameRefused(QStringLiteral("„%1“ kann nicht in „%2“ umbenannt werden: %3.")
                               .arg(e.name, newName, fileops::reason(error)));
        return false;
    }
    // The whole entry is made anew, as the sort key belongs to the old name and the type may
    // depend on the suffix.
    e = makeEntry(QFileInfo(m_folder + QLatin1Char('/') + newName));
    // Has to come before resort, which may move the item away from index.row().
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    resort();
    return true;
}

// Folders are separated before the sort order is applied, so they stay on top in descending order
// too.
bool FileListModel::lessThan(const Entry& a, const Entry& b) const
{
    if (a.folder != b.folder)
        return a.folder;
    int c = 0;
    switch (m_sortColumn) {
    case SizeColumn: {
        // Folders all count as 0 and so fall back to the order by name.
        const qint64 sa = a.folder ? 0 : a.info.size();
        const qint64 sb = b.folder ? 0 : b.info.size();
        c = sa < sb ? -1 : (sa > sb ? 1 : 0);
        break;
    }
    case TypeColumn:
        c = m_collator.compare(typeOf(a), typeOf(b));
        break;
    case DateColumn: {
        const qint64 ta = a.info.lastModified().toMSecsSinceEpoch();
        const qint64 tb = b.info.lastModified().toMSecsSinceEpoch();
        c = ta < tb ? -1 : (ta > tb ? 1 : 0);
        break;
    }
    default:
        break;
    }
    // Equal values, and the name column itself, are decided by the sort key. Names that differ
    // only in case have equal keys, so the plain name settles those.
    if (c == 0)
        c = a.key.compare(b.key);
    if (c == 0)
        c = a.name.compare(b.name);
    // Descending tests c > 0 rather than negating c < 0: equal entries must not be less than each
    // other, or the sort's precondition is broken.
    return m_sortOrder == Qt::AscendingOrder ? c < 0 : c > 0;
}

void FileListModel::sort(int column, Qt::SortOrder order)
{
    // A view may pass -1 for "no sort column"; it becomes the name column.
    m_sortColumn = std::clamp(column, 0, ColumnCount - 1);
    m_sortOrder = order;
    resort();
}

// Sorts row numbers first and moves the entries only if the order really changes, so the frequent
// refreshes do not disturb the views for nothing.
void FileListModel::resort()
{
    const size_t n = m_entries.size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return lessThan(m_entries[a], m_entries[b]); });
    bool unchanged = true;
    for (size_t i = 0; i < n && unchanged; ++i)
        unchanged = order[i] == static_cast<int>(i);
    if (unchanged)
        return;

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // order gives the old row for each new one, newRow the reverse. For C, A, B, order is 1, 2, 0
    // and newRow is 2, 0, 1.
    std::vector<int> newRow(n);
    std::vector<Entry> sorted;
    sorted.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        newRow[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(m_entries[order[i]]));
    }
    m_entries = std::move(sorted);
    // Read only after layoutAboutToBeChanged, because views and selections may create persistent
    // indexes in answer to that signal.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& i : before)
        after << index(newRow[i.row()], i.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace velmora
