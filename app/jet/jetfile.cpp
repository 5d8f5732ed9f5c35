/*
 * Opens a Jet 4.0 database for reading through mdbtools and turns the rows of its tables into
 * typed values. The File constructor checks the header and the size, opens the library's handle
 * and reads the catalog, which leaves one library entry per data table in File::Private. A
 * TableReader finds its entry there by name, checks the table's definition page and then delivers
 * rows one by one. Sizes and offsets from the file are tested before bytes are taken by them, and
 * a failed test ends in a DbError. Readers hold a reference to their File, so the File must
 * outlive them.
 */
#include "jet/jetfile.h"

#include "data/dberror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mdbtools.h>
#include <vector>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace velmora::jet {

namespace {

constexpr int kPageSize = 4096;
// The low 13 bits of a row offset are the position in the page, the bits above them are flags. 13
// bits reach 8191, past the end of a 4096-byte page, so a masked offset still needs a range check.
constexpr int kOffsetMask = 0x1fff;
// The two top bits of a memo's length word tell where its text is: in the row itself, in one piece
// on another page or, with neither set, in a chain of pieces. 0x80000005 is an inline memo of 5
// bytes.
constexpr quint32 kMemoInline = 0x80000000u;
constexpr quint32 kMemoOnePage = 0x40000000u;
constexpr quint32 kMemoLengthMask = 0x3fffffffu;

// The header page: the engine's name, its version, and a block masked
// with a fixed key that holds the database password (itself masked with
// the day the file was made).
constexpr int kVersionOffset = 0x14;
// The masked block covers bytes 24 to 151. The password (66 to 105) and the creation date (114 to
// 121) both lie inside it, so neither can be read before the block is unmasked.
constexpr int kMaskedFrom = 0x18;
constexpr int kMaskedLength = 128;
constexpr int kPasswordOffset = 0x42;
constexpr int kPasswordLength = 40;
constexpr int kCreatedOffset = 0x72;

// The catalog's definition page; an object's page is the low 24 bits of its Id.
constexpr unsigned long kCatalogPage = 2;
// Two separate bits; a catalog row with either of them set is left out of the table list.
constexpr quint32 kSystemObject = 0x80000002u;
// A table definition names at most this many indexes (Jet allows 32).
constexpr qint64 kMostIndexes = 1000;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Reads a little-endian signed number of 1 to 8 bytes: FE FF with `bytes` 2 gives 0xfffe and,
// sign-extended, -2. Eight bytes skip the extension, since they fill the result and a shift by 64
// is undefined. Callers that want the bits unsigned cast the result back to quint32.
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

// Unsigned, unlike readLe: a count of 0x8000 or more stays positive.
quint32 readU16(const unsigned char* p)
{
    return static_cast<quint32>(p[0] | (p[1] << 8));
}

// The stream cipher the header block is masked with.
void rc4(const unsigned char* key, int keyLength, unsigned char* data, int length)
{
    unsigned char s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<unsigned char>(i);
    // The key is repeated as often as needed to stir all 256 entries of the table.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xff;
        std::swap(s[i], s[j]);
    }
    // The key stream is XORed onto the data in place, so the same call masks and unmasks.
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xff;
        j = (j + s[i]) & 0xff;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xff];
    }
}

Version versionFromHeader(const QByteArray& head)
{
    // The version byte is at offset 20, so at least 21 bytes are needed; a shorter file counts as
    // no Jet file. The engine's name is compared from the fifth byte on.
    if (head.size() <= kVersionOffset || head.mid(4, 15) != QByteArrayLiteral("Standard Jet DB"))
        return Version::None;
    switch (static_cast<unsigned char>(head[kVersionOffset])) {
    case 0:
        return Version::Jet3;
    case 1:
        return Version::Jet4;
    default:
        return Version::Newer;
    }
}

// Whether a Jet 4 header carries a password: once unmasked, its bytes are
// not all zero. Some writers leave the field zero instead of masking an
// empty password; that counts as none too.
bool passwordIn(QByteArray header)
{
    // Needs the first 152 bytes. The header is taken by value because it is unmasked in place; the
    // caller's copy stays as read.
    if (header.size() < kMaskedFrom + kMaskedLength)
        return false;
    auto* h = reinterpret_cast<unsigned char*>(header.data());
    const unsigned char key[4] = {0xc7, 0xda, 0x39, 0x6b};
    rc4(key, 4, h + kMaskedFrom, kMaskedLength);
    double created = 0;
    std::memcpy(&created, h + kCreatedOffset, sizeof created);
    unsigned char mask[4] = {};
    // Converting a double outside the range of qint32 is undefined, so such a date, or one that is
    // not a number, leaves the mask at zero.
    if (std::isfinite(created) && created > -2147483648.0 && created < 2147483647.0) {
        const auto whole = static_cast<quint32>(static_cast<qint32>(created));
        // The whole days become four mask bytes, lowest first: 36526.5 gives 36526, or 0x8eae, and
        // so AE 8E 00 00.
        for (int k = 0; k < 4; ++k)
            mask[k] = static_cast<unsigned char>(whole >> (8 * k));
    }
    bool stored = false;
    bool unmasked = false;
    // The four mask bytes repeat over the 40 bytes of the field. A field that holds just the
    // repeated mask has `stored` true but `unmasked` false, so it counts as no password.
    for (int i = 0; i < kPasswordLength; ++i) {
        const unsigned char b = h[kPasswordOffset + i];
        stored = stored || b != 0;
        unmasked = unmasked || (b ^ mask[i % 4]) != 0;
    }
    return stored && unmasked;
}

#ifdef Q_OS_WIN
int duplicate(int fd)
{
    return _dup(fd);
}
int duplicateTo(int fd, int target)
{
    return _dup2(fd, target);
}
int closeDescriptor(int fd)
{
    return _close(fd);
}
int openNullDevice()
{
    return _open("NUL", _O_WRONLY);
}
#else
int duplicate(int fd)
{
    // Close-on-exec keeps the saved copy out of programs started while the file is open.
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}
int duplicateTo(int fd, int target)
{
    // dup2 does not pass close-on-exec on to the target, so descriptor 2 stays open in child
    // programs whichever of our descriptors it is set from.
    return ::dup2(fd, target);
}
int closeDescriptor(int fd)
{
    return ::close(fd);
}
int openNullDevice()
{
    return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}
#endif

} // namespace

// What the file is open with: the library's handle, its catalog entries
// (made by us from the catalog we read), and standard error put aside
// while the library runs: it reports what it meets there, in English, and
// the user hears of it from us, in German.
struct File::Private {
    MdbHandle* mdb = nullptr;
    // Our own way to the file's bytes, apart from the library's handle and buffers, for checking a
    // page before the library reads it.
    QFile raw;
    // Zero until the constructor has checked the file size; until then page() returns nothing.
    qint64 pages = 0;
    // Entry 0 is the catalog itself, the data tables follow. Each entry is allocated on its own,
    // so its address stays the same when the vector grows.
    std::vector<std::unique_ptr<MdbCatalogEntry>> entries;
    // -1 in either descriptor means it could not be had; hush() and speak() then leave standard
    // error alone.
    int savedStderr = -1;
    int nullDevice = -1;
    // How deep the hush() calls are nested: the File constructor hushes, and the reader it uses
    // for the catalog hushes again. Only the outermost pair switches the descriptor.
    int quiet = 0;

    void hush()
    {
        if (quiet++ == 0 && savedStderr >= 0 && nullDevice >= 0) {
            // Flushed first, so that text buffered before the switch still reaches the real
            // standard error.
            std::fflush(stderr);
            duplicateTo(nullDevice, 2);
        }
    }
    void speak()
    {
        if (--quiet == 0 && savedStderr >= 0 && nullDevice >= 0) {
            // Here the flush sends what the library left in the buffer to the null device, before
            // the real one is back.
            std::fflush(stderr);
            duplicateTo(savedStderr, 2);
        }
    }

    // One page as the file holds it; empty when it cannot be read.
    QByteArray page(qint64 number)
    {
        // The bounds come first: a page number taken from the file may lie far beyond its end.
        if (number < 0 || number >= pages || !raw.seek(number * kPageSize))
            return {};
        QByteArray bytes = raw.read(kPageSize);
        return bytes.size() == kPageSize ? bytes : QByteArray();
    }

    ~Private()
    {
        // The handle is closed before the descriptors, because hush() and speak() still need both
        // of them around mdb_close.
        if (mdb) {
            hush();
            mdb_close(mdb);
            speak();
        }
        if (nullDevice >= 0)
            closeDescriptor(nullDevice);
        if (savedStderr >= 0)
            closeDescriptor(savedStderr);
    }
};

namespace {

// Standard error goes nowhere while the library runs.
class Hush {
public:
    // Tied to a scope, so standard error also comes back when damaged() throws out of the block.
    // Descriptor 2 belongs to the whole process: until then, other messages sent there are lost
    // too.
    explicit Hush(File::Private& d) : m_d(d) { m_d.hush(); }
    ~Hush() { m_d.speak(); }
    Hush(const Hush&) = delete;
    Hush& operator=(const Hush&) = delete;

private:
    File::Private& m_d;
};

} // namespace

bool isJetFile(const QString& path)
{
    // Versions this program does not import, Jet 3 and the newer ones, count as Jet files too.
    return versionOf(path) != Version::None;
}

Version versionOf(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives None as well; callers cannot tell it from a file of
    // another kind.
    if (!file.open(QIODevice::ReadOnly))
        return Version::None;
    return versionFromHeader(file.read(kVersionOffset + 1));
}

// The texts are fragments without a full stop, to be placed inside a sentence. A code not listed
// appears by its number.
QString systemErrorText(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("keine Berechtigung (Zugriff verweigert)");
    case ENOENT:
        return QStringLiteral("die Datei oder der Ordner ist nicht vorhanden");
    case ENOTDIR:
        return QStringLiteral("ein Teil des Pfads ist kein Ordner");
    case EISDIR:
        return QStringLiteral("das ist ein Ordner");
    case ENOSPC:
        return QStringLiteral("auf dem Laufwerk ist kein Platz mehr");
#ifdef EDQUOT
    // Not every platform defines this code, hence the guard around it.
    case EDQUOT:
        return QStringLiteral("der zugeteilte Speicherplatz ist aufgebraucht");
#endif
    case EROFS:
        return QStringLiteral("das Laufwerk ist schreibgeschützt");
    case EIO:
        return QStringLiteral("Ein- oder Ausgabefehler des Laufwerks");
    case ENAMETOOLONG:
        return QStringLiteral("der Name ist zu lang");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("die Datei ist belegt");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("zu viele geöffnete Dateien");
    case ENOMEM:
        return QStringLiteral("nicht genug Arbeitsspeicher");
    case EEXIST:
        return QStringLiteral("der Name ist schon vergeben");
    default:
        return QStringLiteral("Systemfehler %1").arg(error);
    }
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

// The checks run from the cheapest to the deepest, so the user gets the most fitting message:
// missing, unreadable, wrong format, incomplete, damaged inside. When one throws, the destructor
// of Private closes what was opened so far.
File::File(const QString& path) : m_path(path), d(std::make_unique<Private>())
{
    const QFileInfo info(path);
    if (!info.isFile())
        throw DbError(QStringLiteral("Die Datei „%1“ gibt es nicht.").arg(native(path)), DbError::Kind::Missing);
    d->raw.setFileName(path);
    // Cleared so that an error left by an earlier call is not reported as the reason. If opening
    // fails and sets none, the message speaks of an input or output error.
    errno = 0;
    if (!d->raw.open(QIODevice::ReadOnly)) {
        const int error = errno;
        throw DbError(QStringLiteral("Die Datei „%1“ kann nicht gelesen werden: %2. Es wurde nichts übernommen.")
                          .arg(native(path), systemErrorText(error != 0 ? error : EIO)));
    }
    const QByteArray header = d->raw.read(kPageSize);
    switch (versionFromHeader(header)) {
    case Version::None:
        throw DbError(QStringLiteral("Die Datei „%1“ ist keine Datenbank im Format Jet 4.0.").arg(native(path)),
                      DbError::Kind::NotADatabase);
    case Version::Jet3:
        throw DbError(QStringLiteral("Die Datei „%1“ liegt im älteren Format Jet 3.0 vor. Jet 3.0 wird nicht "
                                     "übernommen, nur Jet 4.0: wandeln Sie die Datei zuerst in das Format Jet 4.0 um. "
                                     "Es wurde nichts übernommen.")
                          .arg(native(path)),
                      DbError::Kind::NotADatabase);
    case Version::Newer:
        throw DbError(QStringLiteral("Die Datei „%1“ liegt in einem neueren Format als Jet 4.0 vor; übernommen wird "
                                     "nur Jet 4.0. Es wurde nichts übernommen.")
                          .arg(native(path)),
                      DbError::Kind::NotADatabase);
    case Version::Jet4:
        break;
    }
    // Pages are 4 KB; a file cut short in the middle of one is damaged.
    if (info.size() < 3 * kPageSize || info.size() % kPageSize != 0)
        throw DbError(QStringLiteral("Die Datei „%1“ ist beschädigt: sie ist unvollständig (%2 Bytes, keine ganze "
                                     "Zahl von Seiten). Es wurde nichts übernommen.")
                          .arg(native(path))
                          .arg(info.size()));
    d->pages = info.size() / kPageSize;
    // A password is only noted here; it does not stop the file from being opened.
    m_password = passwordIn(header);

    // Both descriptors must be ready before the Hush below, or the library's messages while
    // opening would come through.
    d->savedStderr = duplicate(2);
    d->nullDevice = openNullDevice();
    Hush hush(*d);
    // Read-only: the library opens the file for reading and never writes.
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb)
        throw DbError(QStringLiteral("Die Datei „%1“ kann nicht als Jet-Datenbank gelesen werden.").arg(native(path)),
                      DbError::Kind::NotADatabase);
    // Handed over at once, so that the handle is closed when one of the next steps throws.
    d->mdb = mdb;
    // Our range checks count on pages of 4096 bytes, so the library must be using the same size.
    if (mdb->fmt->pg_size != kPageSize)
        damaged(QStringLiteral("ihr Kopf kann nicht gelesen werden"));
    readCatalog();
}

File::~File() = default;

void File::damaged(const QString& what) const
{
    throw DbError(
        QStringLiteral("Die Datei „%1“ ist beschädigt: %2. Es wurde nichts übernommen.").arg(native(m_path), what));
}

// The catalog is read as any table is, with the checks every row gets;
// the library's own catalog reader takes its rows on trust.
void File::readCatalog()
{
    // The catalog's entry is made by hand, as there is no list yet to find it in; its definition
    // is at a fixed page. Zeroing it first leaves the fields not set here empty.
    auto catalog = std::make_unique<MdbCatalogEntry>();
    std::memset(catalog.get(), 0, sizeof(MdbCatalogEntry));
    catalog->mdb = d->mdb;
    std::strcpy(catalog->object_name, "MSysObjects");
    catalog->object_type = MDB_TABLE;
    catalog->table_pg = kCatalogPage;
    // The address is taken before the move below empties `catalog`.
    void* catalogEntry = catalog.get();
    d->entries.push_back(std::move(catalog));
    try {
        // The private constructor takes the entry directly; the public one searches by name and
        // leaves out entry 0.
        TableReader reader(*this, QStringLiteral("MSysObjects"), catalogEntry);
        const auto column = [&reader](const char* name) {
            for (int i = 0; i < reader.columns().size(); ++i) {
                if (reader.columns()[i].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return i;
            }
            return -1;
        };
        const int id = column("Id");
        const int name = column("Name");
        const int type = column("Type");
        const int flags = column("Flags");
        if (id < 0 || name < 0 || type < 0 || flags < 0)
            reader.damaged(QStringLiteral("die Beschreibung"));
        QVector<Value> row;
        while (reader.next(row)) {
            // Only the low seven bits of the type decide. Rows for other objects, and rows without
            // a number as Id, are passed over rather than treated as damage.
            if (row[type].kind != Kind::Integer || (row[type].integer & 0x7f) != MDB_TABLE ||
                row[id].kind != Kind::Integer)
                continue;
            // Missing flags count as 0, so the table is taken for an ordinary one.
            const quint32 objectFlags = row[flags].kind == Kind::Integer ? static_cast<quint32>(row[flags].integer) : 0;
            if (objectFlags & kSystemObject)
                continue;
            const QByteArray tableName = row[name].kind == Kind::Text ? row[name].text : QByteArray();
            const unsigned long page = static_cast<unsigned long>(row[id].integer) & 0x00ffffffUL;
            // The name must fit the entry's fixed buffer and must not contain a NUL, because it is
            // later compared as a C string. The page must exist and cannot be the header page.
            if (tableName.isEmpty() || tableName.size() > MDB_MAX_OBJ_NAME || tableName.contains('\0') || page == 0 ||
                static_cast<qint64>(page) >= d->pages)
                reader.damaged(QStringLiteral("ein Eintrag"));
            auto entry = std::make_unique<MdbCatalogEntry>();
            std::memset(entry.get(), 0, sizeof(MdbCatalogEntry));
            entry->mdb = d->mdb;
            // No terminator is copied; the zeroed entry already supplies it.
            std::memcpy(entry->object_name, tableName.constData(), static_cast<size_t>(tableName.size()));
            entry->object_type = MDB_TABLE;
            entry->table_pg = page;
            entry->flags = static_cast<int>(objectFlags);
            d->entries.push_back(std::move(entry));
            m_tables << QString::fromUtf8(tableName);
        }
    } catch (const DbError&) {
        // Replaces the reader's message, which would name the table MSysObjects, with one about
        // the file as a whole.
        damaged(QStringLiteral("ihr Inhaltsverzeichnis kann nicht gelesen werden"));
    }
}

TableReader::TableReader(File& file, const QString& name) : m_file(file), m_name(name)
{
    // Names are compared byte for byte in UTF-8, so case matters; of two equal names the first is
    // taken.
    const QByteArray wanted = name.toUtf8();
    void* found = nullptr;
    // The first entry is the catalog itself.
    for (size_t i = 1; i < file.d->entries.size() && !found; ++i) {
        if (wanted == file.d->entries[i]->object_name)
            found = file.d->entries[i].get();
    }
    if (!found)
        damaged(QStringLiteral("die Beschreibung"));
    open(found);
}

TableReader::TableReader(File& file, const QString& name, void* entry) : m_file(file), m_name(name)
{
    open(entry);
}

void TableReader::open(void* entryPointer)
{
    File::Private& d = *m_file.d;
    auto* entry = static_cast<MdbCatalogEntry*>(entryPointer);
    const MdbFormatConstants& fmt = *d.mdb->fmt;
    // The definition page is checked before the library reads it: the
    // number of columns sizes arrays of a fixed length there, the number
    // of indexes where the column list starts.
    const QByteArray definition = d.page(static_cast<qint64>(entry->table_pg));
    if (definition.isEmpty())
        damaged(QStringLiteral("die Beschreibung"));
    const auto* page = reinterpret_cast<const unsigned char*>(definition.constData());
    // The count of variable-length columns sits just before the count of all columns and cannot be
    // larger. Where these fields lie comes from the library's format table.
    const quint32 columns = readU16(page + fmt.tab_num_cols_offset);
    const quint32 variable = readU16(page + fmt.tab_num_cols_offset - 2);
    const qint64 indexes = readLe(page + fmt.tab_num_idxs_offset, 4);
    const qint64 realIndexes = readLe(page + fmt.tab_num_ridxs_offset, 4);
    // 0x02 in the first byte marks a table definition page.
    if (page[0] != 0x02 || columns == 0 || columns > MDB_MAX_COLS || variable > columns || indexes < 0 ||
        indexes > kMostIndexes || realIndexes < 0 || realIndexes > kMostIndexes)
        damaged(QStringLiteral("die Beschreibung"));

    Hush hush(d);
    // The library reads the definition again by itself, so its column count is compared with the
    // one checked above.
    m_table = mdb_read_table(entry);
    if (!m_table || !mdb_read_columns(m_table) || m_table->num_cols != columns || !m_table->columns ||
        m_table->columns->len != columns)
        damaged(QStringLiteral("die Beschreibung"));
    // The map of the table's pages: the library takes its first five bytes
    // (its kind and first page) as given.
    if (!m_table->usage_map || m_table->map_sz < 5)
        damaged(QStringLiteral("die Seitenübersicht"));
    for (unsigned i = 0; i < m_table->num_cols; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(m_table->columns, i));
        if (col->col_size < 0 || col->col_size > kPageSize)
            damaged(QStringLiteral("die Beschreibung"));
        Column c;
        c.name = QString::fromUtf8(col->name);
        c.type = col->col_type;
        // The file gives the size in bytes, two per character: 510 bytes are 255 characters. Other
        // types get 0.
        c.size = col->col_type == MDB_TEXT ? col->col_size / 2 : 0;
        m_columns << c;
    }
    // Puts the library before the first row, where next() begins.
    mdb_rewind_table(m_table);
}

TableReader::~TableReader()
{
    if (m_table) {
        Hush hush(*m_file.d);
        mdb_free_tabledef(m_table);
    }
}

// The number comes from the definition, not from counting; next() holds the rows it really finds
// against it.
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

// Traced on FF FE 41 00 3D 04 00 42: after the marker 41 is "A", 00 switches to two bytes, 3D 04
// is U+043D, 00 switches back and 42 is "B". A single byte left over where two are needed is
// dropped.
void TableReader::decodeText(const unsigned char* p, size_t size, QByteArray& out)
{
    // UTF-16, or compressed: a marker FF FE, then runs of one byte per
    // character (Latin-1) and of two, switched by a zero byte. A NUL in
    // the text is a character like any other.
    QVector<char16_t> units;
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

// `header` is the memo's fixed part in the row: first the length with its two flag bits, then the
// place of the first piece. Inline text follows directly after it. `size` counts the fixed part
// too.
void TableReader::readMemo(const unsigned char* header, int size, Value& value)
{
    File::Private& d = *m_file.d;
    MdbHandle* mdb = d.mdb;
    const QString what = QStringLiteral("ein Memo-Feld");
    if (size < MDB_MEMO_OVERHEAD)
        damaged(what);
    const quint32 flags = static_cast<quint32>(readLe(header, 4));
    const quint32 length = flags & kMemoLengthMask;
    value.kind = Kind::Text;
    if (flags & kMemoInline) {
        if (static_cast<quint32>(size - MDB_MEMO_OVERHEAD) < length)
            damaged(what);
        decodeText(header + MDB_MEMO_OVERHEAD, length, value.text);
        return;
    }
    // No memo is longer than the file that holds it.
    if (static_cast<qint64>(length) > d.pages * kPageSize)
        damaged(what);
    quint32 pageRow = static_cast<quint32>(readLe(header + 4, 4));
    // One buffer serves all memos of this reader, so it must be emptied for each.
    m_scratch.clear();
    const bool onePage = flags & kMemoOnePage;
    // Longer memos are chains of pieces, each naming the next; every piece
    // but the last adds to the text, so a chain ends within `length` pieces.
    while (true) {
        // The upper 24 bits name the page, the low 8 the row in it: 0x00012305 is row 5 on page
        // 0x123 (291). Page 0 is the file's header and can hold no piece.
        const qint64 pageNumber = pageRow >> 8;
        if (pageNumber == 0 || pageNumber >= d.pages)
            damaged(what);
        void* buf = nullptr;
        int offset = 0;
        size_t len = 0;
        if (mdb_find_pg_row(mdb, static_cast<int>(pageRow), &buf, &offset, &len) != 0)
            damaged(what);
        offset &= kOffsetMask;
        if (len > static_cast<size_t>(kPageSize) || static_cast<size_t>(offset) + len > static_cast<size_t>(kPageSize))
            damaged(what);
        const auto* piece = static_cast<const unsigned char*>(buf) + offset;
        if (onePage) {
            // The piece may be longer than the memo; only `length` bytes of it are taken.
            if (len < length)
                damaged(what);
            m_scratch.append(reinterpret_cast<const char*>(piece), length);
            break;
        }
        // Each piece of a chain begins with the four-byte place of the next one; 0 ends the chain.
        if (len < 4)
            damaged(what);
        const auto nextRow = static_cast<quint32>(readLe(piece, 4));
        m_scratch.append(reinterpret_cast<const char*>(piece) + 4, static_cast<qsizetype>(len - 4));
        if (static_cast<quint32>(m_scratch.size()) >= length || nextRow == 0)
            break;
        // A piece without text that still names another could lead round in a circle for ever.
        // Refusing it means each further round has added at least one byte.
        if (len == 4)
            damaged(what);
        pageRow = nextRow;
    }
    // The chain ended before the promised length was reached. Surplus bytes are no error:
    // decodeText is given just `length`.
    if (static_cast<quint32>(m_scratch.size()) < length)
        damaged(what);
    decodeText(reinterpret_cast<const unsigned char*>(m_scratch.constData()), length, value.text);
}

bool TableReader::next(QVector<Value>& row)
{
    File::Private& d = *m_file.d;
    MdbHandle* mdb = d.mdb;
    Hush hush(d);
    if (!mdb_fetch_row(m_table)) {
        // The end counts only when all declared rows have come. With 10 declared, an end after 9
        // is an error instead of a silently shorter table, and so is an 11th row below.
        if (m_read != declaredRows())
            damaged(QStringLiteral("ein Teil der Zeilen (gelesen %1 von %2)").arg(m_read).arg(declaredRows()));
        return false;
    }
    if (++m_read > declaredRows())
        damaged(QStringLiteral("ein Teil der Zeilen (mehr als %1)").arg(declaredRows()));
    // The row the library has just found, taken apart once more to see
    // each value's bytes and whether it is null.
    int start = 0;
    size_t size = 0;
    // The library's row counter already stands one past the row it delivered, hence the -1; a
    // counter of 0 would ask for row -1.
    if (m_table->cur_row == 0 || mdb_find_row(mdb, static_cast<int>(m_table->cur_row) - 1, &start, &size) != 0)
        damaged(QStringLiteral("eine Zeile"));
    start &= kOffsetMask;
    if (size == 0 || static_cast<size_t>(start) + size > static_cast<size_t>(kPageSize))
        damaged(QStringLiteral("eine Zeile"));
    // The array has a fixed length; open() has refused tables with more columns than it holds.
    MdbField fields[MDB_MAX_COLS];
    const int count = mdb_crack_row(m_table, start, size, fields);
    if (count < 0)
        damaged(QStringLiteral("eine Zeile"));
    // Callers may pass the same vector each time. Only `kind` and `dateTime` are reset, so a null
    // value can still hold the number or text of an earlier row: look at `kind` first.
    row.resize(m_columns.size());
    for (Value& v : row) {
        v.kind = Kind::Null;
        v.dateTime = false;
    }
    const qint64 rowEnd = static_cast<qint64>(start) + static_cast<qint64>(size);
    for (int i = 0; i < static_cast<int>(m_table->num_cols); ++i) {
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
        // A value's bytes lie within its row, whatever the row's own
        // offsets say.
        const auto valueDamaged = [&]() {
            damaged(QStringLiteral("ein Wert der Spalte „%1“").arg(m_columns[f.colnum].name));
        };
        // The end is added up in 64 bits, so a wild offset cannot overflow and slip through the
        // test.
        if (f.siz < 0 || f.start < start || static_cast<qint64>(f.start) + f.siz > rowEnd)
            valueDamaged();
        // `f.start` counts from the start of the page, not of the row.
        const unsigned char* p = mdb->pg_buf + f.start;
        // Too few bytes are damage; more than the type needs are accepted and the rest ignored.
        const auto fits = [&](int bytes) {
            if (f.siz < bytes)
                valueDamaged();
        };
        switch (type) {
        case MDB_BYTE:
            fits(1);
            v.kind = Kind::Integer;
            // A Byte is unsigned, 0 to 255; the two integer types below are signed, so FF FF in an
            // Integer is -1.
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
            // Kept in 1/10000 as an exact integer: 12.34 arrives as 123400.
            v.integer = readLe(p, 8);
            break;
        case MDB_FLOAT: {
            fits(4);
            float x = 0;
            // Copied rather than cast, since the bytes need not be aligned in the page.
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
            // A date-time is handed on as the plain double from the file; this flag alone tells it
            // from a floating number.
            v.dateTime = type == MDB_DATETIME;
            break;
        }
        case MDB_TEXT:
            v.kind = Kind::Text;
            decodeText(p, static_cast<size_t>(f.siz), v.text);
            break;
        case MDB_MEMO:
            readMemo(p, f.siz, v);
            break;
        default:
            // The type has no conversion here: the caller learns that there is a value, but does
            // not get its bytes.
            v.kind = Kind::Other;
            break;
        }
    }
    return true;
}

} // namespace velmora::jet
