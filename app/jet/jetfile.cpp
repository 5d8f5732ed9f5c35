#include "jet/jetfile.h"

#include "data/dberror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <mdbtools.h>

namespace velmora::jet {

namespace {

constexpr int kOffsetMask = 0x1fff;
constexpr quint32 kMemoInline = 0x80000000u;
constexpr quint32 kMemoOnePage = 0x40000000u;
constexpr quint32 kMemoLengthMask = 0x3fffffffu;

MdbHandle* handleOf(void* p)
{
    return static_cast<MdbHandle*>(p);
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

qint64 readLe(const unsigned char* p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    // Sign-extend.
    if (bytes < 8 && (v >> (bytes * 8 - 1)) & 1)
        v |= ~quint64(0) << (bytes * 8);
    return static_cast<qint64>(v);
}

} // namespace

bool isJetFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(20);
    return head.size() == 20 && head.mid(4, 15) == QByteArrayLiteral("Standard Jet DB");
}

QString Column::typeName() const
{
    switch (type) {
    case MDB_BOOL:
        return QStringLiteral("Ja/Nein");
    case MDB_BYTE:
        return QStringLiteral("Byte");
    case MDB_INT:
        return QStringLiteral("Integer");
    case MDB_LONGINT:
        return QStringLiteral("Long Integer");
    case MDB_MONEY:
        return QStringLiteral("Währung");
    case MDB_FLOAT:
        return QStringLiteral("Single");
    case MDB_DOUBLE:
        return QStringLiteral("Double");
    case MDB_DATETIME:
        return QStringLiteral("Datum/Uhrzeit");
    case MDB_TEXT:
        return QStringLiteral("Text");
    case MDB_MEMO:
        return QStringLiteral("Memo");
    default:
        return QStringLiteral("Typ %1").arg(type);
    }
}

File::File(const QString& path) : m_path(path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw DbError(QStringLiteral("Die Datei „%1“ gibt es nicht.").arg(native(path)), DbError::Kind::Missing);
    if (!isJetFile(path))
        throw DbError(QStringLiteral("Die Datei „%1“ ist keine Datenbank im Format Jet 4.0.").arg(native(path)),
                      DbError::Kind::NotADatabase);
    // Pages are 4 KB; a file cut short in the middle of one is damaged.
    if (info.size() < 4096 || info.size() % 4096 != 0)
        throw DbError(QStringLiteral("Die Datei „%1“ ist beschädigt: sie ist unvollständig (%2 Bytes, keine ganze "
                                     "Zahl von Seiten). Es wurde nichts übernommen.")
                          .arg(native(path))
                          .arg(info.size()));
    // Read-only: the library opens the file for reading and never writes.
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        throw DbError(QStringLiteral("Die Datei „%1“ kann nicht als Jet-Datenbank gelesen werden.").arg(native(path)),
                      DbError::Kind::NotADatabase);
    m_handle = mdb;
    if (!mdb_read_catalog(mdb, MDB_TABLE)) {
        mdb_close(mdb);
        m_handle = nullptr;
        throw DbError(QStringLiteral("Die Datei „%1“ ist beschädigt: ihr Inhaltsverzeichnis kann nicht gelesen "
                                     "werden. Es wurde nichts übernommen.")
                          .arg(native(path)));
    }
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (entry->object_type == MDB_TABLE && mdb_is_user_table(entry))
            m_tables << QString::fromUtf8(entry->object_name);
    }
}

File::~File()
{
    if (m_handle)
        mdb_close(handleOf(m_handle));
}

TableReader::TableReader(File& file, const QString& name) : m_file(file), m_name(name)
{
    MdbHandle* mdb = handleOf(file.m_handle);
    QByteArray raw = name.toUtf8();
    m_table = mdb_read_table_by_name(mdb, raw.data(), MDB_TABLE);
    if (!m_table || !mdb_read_columns(m_table))
        damaged(QStringLiteral("die Beschreibung"));
    const bool jet3 = mdb->f->jet_version == MDB_VER_JET3;
    for (unsigned i = 0; i < m_table->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(m_table->columns, i));
        Column c;
        c.name = QString::fromUtf8(col->name);
        c.type = col->col_type;
        c.size = col->col_type == MDB_TEXT ? (jet3 ? col->col_size : col->col_size / 2) : 0;
        m_columns << c;
    }
    mdb_rewind_table(m_table);
}

TableReader::~TableReader()
{
    if (m_table)
        mdb_free_tabledef(m_table);
}

qint64 TableReader::declaredRows() const
{
    return m_table->num_rows;
}

void TableReader::damaged(const QString& what) const
{
    throw DbError(QStringLiteral("Die Datei „%1“ ist beschädigt: %2 der Tabelle „%3“ kann nicht gelesen werden. Es "
                                 "wurde nichts übernommen.")
                      .arg(native(m_file.path()), what, m_name));
}

void TableReader::decodeText(const char* data, size_t size, QByteArray& out) const
{
    MdbHandle* mdb = handleOf(m_file.m_handle);
    if (mdb->f->jet_version == MDB_VER_JET3) {
        // Texts in the code page of the file: the library converts them.
        out.resize(static_cast<qsizetype>(size * 3 + 1));
        const int n = mdb_unicode2ascii(mdb, data, size, out.data(), static_cast<size_t>(out.size()));
        out.resize(n);
        return;
    }
    // UTF-16, or compressed: a marker FF FE, then runs of one byte per
    // character (Latin-1) and of two, switched by a zero byte.
    QVector<char16_t> units;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    if (size >= 2 && p[0] == 0xff && p[1] == 0xfe) {
        units.reserve(static_cast<qsizetype>(size));
        bool compressed = true;
        size_t i = 2;
        while (i < size) {
            if (p[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                units.push_back(p[i++]);
            } else if (i + 1 < size) {
                units.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
                i += 2;
            } else {
                break;
            }
        }
    } else {
        units.reserve(static_cast<qsizetype>(size / 2));
        for (size_t i = 0; i + 1 < size; i += 2)
            units.push_back(static_cast<char16_t>(p[i] | (p[i + 1] << 8)));
    }
    out = QString::fromUtf16(units.constData(), units.size()).toUtf8();
}

void TableReader::readMemo(const unsigned char* header, int size, Value& value)
{
    MdbHandle* mdb = handleOf(m_file.m_handle);
    if (size < MDB_MEMO_OVERHEAD)
        damaged(QStringLiteral("ein Memo-Feld"));
    const quint32 flags = static_cast<quint32>(readLe(header, 4));
    const quint32 length = flags & kMemoLengthMask;
    value.kind = Kind::Text;
    if (flags & kMemoInline) {
        if (static_cast<quint32>(size - MDB_MEMO_OVERHEAD) < length)
            damaged(QStringLiteral("ein Memo-Feld"));
        decodeText(reinterpret_cast<const char*>(header) + MDB_MEMO_OVERHEAD, length, value.text);
        return;
    }
    int pageRow = static_cast<int>(readLe(header + 4, 4));
    m_scratch.clear();
    const bool onePage = flags & kMemoOnePage;
    // Longer memos are chains of pieces, each naming the next.
    int pieces = 0;
    while (true) {
        void* buf = nullptr;
        int offset = 0;
        size_t len = 0;
        if (pageRow == 0 || mdb_find_pg_row(mdb, pageRow, &buf, &offset, &len) != 0)
            damaged(QStringLiteral("ein Memo-Feld"));
        offset &= kOffsetMask;
        if (offset + len > static_cast<size_t>(mdb->fmt->pg_size) || len > static_cast<size_t>(mdb->fmt->pg_size))
            damaged(QStringLiteral("ein Memo-Feld"));
        const auto* piece = static_cast<const unsigned char*>(buf) + offset;
        if (onePage) {
            if (len < length)
                damaged(QStringLiteral("ein Memo-Feld"));
            m_scratch.append(reinterpret_cast<const char*>(piece), length);
            break;
        }
        if (len < 4)
            damaged(QStringLiteral("ein Memo-Feld"));
        const int nextRow = static_cast<int>(readLe(piece, 4));
        m_scratch.append(reinterpret_cast<const char*>(piece) + 4, static_cast<qsizetype>(len - 4));
        if (static_cast<quint32>(m_scratch.size()) >= length || nextRow == 0 || ++pieces > 1000000)
            break;
        pageRow = nextRow;
    }
    if (static_cast<quint32>(m_scratch.size()) < length)
        damaged(QStringLiteral("ein Memo-Feld"));
    decodeText(m_scratch.constData(), length, value.text);
}

bool TableReader::next(QVector<Value>& row)
{
    MdbHandle* mdb = handleOf(m_file.m_handle);
    if (!mdb_fetch_row(m_table)) {
        if (m_read != declaredRows())
            damaged(QStringLiteral("ein Teil der Zeilen (gelesen %1 von %2)").arg(m_read).arg(declaredRows()));
        return false;
    }
    ++m_read;
    // The row the library has just found, taken apart once more to see
    // each value's bytes and whether it is null.
    int start = 0;
    size_t size = 0;
    if (mdb_find_row(mdb, static_cast<int>(m_table->cur_row) - 1, &start, &size) != 0)
        damaged(QStringLiteral("eine Zeile"));
    start &= kOffsetMask;
    MdbField fields[MDB_MAX_COLS];
    const int count = mdb_crack_row(m_table, start, size, fields);
    if (count < 0)
        damaged(QStringLiteral("eine Zeile"));
    row.resize(m_columns.size());
    for (Value& v : row) {
        v.kind = Kind::Null;
        v.dateTime = false;
    }
    for (int i = 0; i < count && i < static_cast<int>(m_table->num_cols); ++i) {
        const MdbField& f = fields[i];
        if (f.colnum < 0 || f.colnum >= m_columns.size())
            continue;
        Value& v = row[f.colnum];
        const int type = m_columns[f.colnum].type;
        if (type == MDB_BOOL) {
            // A yes/no value is its null bit: never null itself.
            v.kind = Kind::Boolean;
            v.integer = f.is_null ? 0 : 1;
            continue;
        }
        if (f.is_null)
            continue;
        const auto* p = static_cast<const unsigned char*>(f.value);
        const auto fits = [&](int bytes) {
            if (f.siz < bytes)
                damaged(QStringLiteral("ein Wert der Spalte „%1“").arg(m_columns[f.colnum].name));
        };
        switch (type) {
        case MDB_BYTE:
            fits(1);
            v.kind = Kind::Integer;
            v.integer = p[0];
            break;
        case MDB_INT:
            fits(2);
            v.kind = Kind::Integer;
            v.integer = readLe(p, 2);
            break;
        case MDB_LONGINT:
            fits(4);
            v.kind = Kind::Integer;
            v.integer = readLe(p, 4);
            break;
        case MDB_MONEY:
            fits(8);
            v.kind = Kind::Money;
            v.integer = readLe(p, 8);
            break;
        case MDB_FLOAT: {
            fits(4);
            float x = 0;
            std::memcpy(&x, p, 4);
            v.kind = Kind::Real;
            v.real = x;
            break;
        }
        case MDB_DOUBLE:
        case MDB_DATETIME: {
            fits(8);
            std::memcpy(&v.real, p, 8);
            v.kind = Kind::Real;
            v.dateTime = type == MDB_DATETIME;
            break;
        }
        case MDB_TEXT:
            v.kind = Kind::Text;
            decodeText(static_cast<const char*>(f.value), static_cast<size_t>(f.siz), v.text);
            break;
        case MDB_MEMO:
            readMemo(p, f.siz, v);
            break;
        default:
            v.kind = Kind::Other;
            break;
        }
    }
    return true;
}

} // namespace velmora::jet
