/*
 * Moves an old Jet database into a new SQLite file or onto a server in two passes over the old
 * file. The first pass, analyseJetFile, writes nothing: it converts the rows, notes what cannot be
 * taken over and remembers those rows by their position in the table. The second pass, fill, reads
 * and converts the same rows again, skips the remembered positions, inserts the rest in one
 * transaction and compares row counts and sums before it commits. The passes agree only while the
 * old file is unchanged and both use the same destination. Both takeovers build a temporary SQLite
 * file first; one moves it into place, the other copies it to the server. A progress function that
 * returns false cancels by exception, so rollback and cleanup happen while the stack unwinds.
 */
#include "jet/jetimport.h"

#include "data/backup.h"
#include "data/database.h"
#include "data/databasecopy.h"
#include "data/dberror.h"
#include "data/schema.h"
#include "data/sqlitebackend.h"
#include "data/values.h"
#include "jet/jetfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSet>
#include <QSqlDatabase>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <optional>
#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace velmora::jet {

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString number(qint64 n)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(n);
}

// The new SQLite database also bears the .mdb ending. The old file may therefore already sit under
// this very name, which is why takeOverToFile has an in-place case.
QString databaseFileName()
{
    return QStringLiteral("VelmoraData.mdb");
}

// Characters of a UTF-8 text, as the databases count them.
qint64 characters(const QByteArray& text)
{
    // In UTF-8 the continuation bytes look like 10xxxxxx and are skipped, so one is counted per
    // character: "ä" has two bytes and counts 1. A character that needs four bytes also counts 1,
    // where QString::size() would give 2.
    qint64 n = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80)
            ++n;
    }
    return n;
}

// A value as the new database takes it.
struct Target {
    // The tag tells which member below holds the value. Yes/no and money travel as Int too, money
    // in the units of Currency.
    enum Tag { Null, Int, Real, Text } tag = Null;
    qint64 integer = 0;
    double real = 0;
    // Borrowed, not owned: it points into the Value that was converted and holds only as long as
    // that Value is neither changed nor destroyed.
    const QByteArray* text = nullptr;
};

QString shown(const Value& v)
{
    switch (v.kind) {
    case Kind::Integer:
    case Kind::Boolean:
        return QString::number(v.integer);
    case Kind::Money:
        return Currency{v.integer}.toEditText();
    case Kind::Real:
        // 17 significant digits identify a double exactly, so a refused number appears as it is
        // stored and not rounded to something that looks valid.
        return QString::number(v.real, 'g', 17);
    case Kind::Text: {
        const QString t = QString::fromUtf8(v.text);
        return t.size() > 40 ? t.left(40) + QStringLiteral("…") : t;
    }
    default:
        return QString();
    }
}

// Converts a value to its column's kind without changing it: anything that
// would need rounding, cutting or guessing is refused with the reason.
std::optional<QString> convert(const Value& v, const SchemaColumn& column, bool forServer, Target& out)
{
    // Callers reuse the same Target from row to row, so it is cleared first. The tag is set only
    // once a value has been accepted; after a refusal it is still Null.
    out = Target{};
    if (v.kind == Kind::Null) {
        if (column.type == FieldType::Boolean || column.defaultValue) {
            // Yes/no is never null; a column with a default reads as it.
            out.tag = Target::Int;
            // A column that the old table lacks also arrives here as Null, so it gets the same
            // default. A yes/no column without a default becomes 0.
            out.integer = column.defaultValue ? QByteArray(column.defaultValue).toLongLong() : 0;
        }
        return std::nullopt;
    }
    const auto wrongKind = [&v]() {
        return QStringLiteral("Der Wert „%1“ passt nicht zur Art der Spalte.").arg(shown(v));
    };
    switch (column.type) {
    case FieldType::AutoNumber:
    case FieldType::Integer: {
        qint64 n = 0;
        if (v.kind == Kind::Integer) {
            // A floating-point number is taken only if it is whole: 3.0 becomes 3, 3.5 is refused.
            // The limit of 1e15 keeps the cast below exact and within qint64, and a date-time is
            // not accepted as a number.
            n = v.integer;
        } else if (v.kind == Kind::Real && !v.dateTime && std::isfinite(v.real) && std::trunc(v.real) == v.real &&
                   std::fabs(v.real) < 1e15) {
            n = static_cast<qint64>(v.real);
        } else if (v.kind == Kind::Money && v.integer % Currency::kScale == 0) {
            // Reached only when the division leaves no remainder, so no fraction of the amount is
            // lost.
            n = v.integer / Currency::kScale;
        } else {
            return wrongKind();
        }
        // The target could hold 64 bits, but the column is kept to 32: 2147483647 passes,
        // 2147483648 is refused.
        if (n < INT32_MIN || n > INT32_MAX)
            return QStringLiteral("Die Zahl %1 liegt außerhalb des Bereichs einer ganzen Zahl.").arg(shown(v));
        out.tag = Target::Int;
        out.integer = n;
        return std::nullopt;
    }
    case FieldType::Text:
    case FieldType::Memo:
        if (v.kind != Kind::Text)
            return wrongKind();
        // A file keeps a NUL as any other character; a server refuses it.
        if (forServer && v.text.contains('\0'))
            return QStringLiteral("Der Text enthält ein Nullzeichen (NUL), das der Datenbankserver nicht speichern "
                                  "kann.");
        if (column.type == FieldType::Text) {
            // The column's size is in characters, not bytes: 30 times "ä" takes 60 bytes but still
            // fits a column of 50.
            const qint64 n = characters(v.text);
            if (n > column.size)
                return QStringLiteral("Der Text ist %1 Zeichen lang; die Spalte fasst %2.").arg(n).arg(column.size);
        }
        out.tag = Target::Text;
        // No copy is made here; the row has to be used before the reader overwrites the value.
        out.text = &v.text;
        return std::nullopt;
    case FieldType::DateTime: {
        // Date-times are day numbers with the time as the fraction, so a whole number is accepted
        // as a day without a time.
        double d = 0;
        if (v.kind == Kind::Real)
            d = v.real;
        else if (v.kind == Kind::Integer)
            d = static_cast<double>(v.integer);
        else
            return wrongKind();
        // NaN and the infinities are sorted out before the range is asked for.
        if (!std::isfinite(d) || !oledate::inRange(d))
            return QStringLiteral("Das Datum %1 liegt außerhalb der Jahre 100 bis 9999.").arg(shown(v));
        out.tag = Target::Real;
        out.real = d;
        return std::nullopt;
    }
    case FieldType::Currency: {
        if (v.kind == Kind::Money) {
            out.integer = v.integer;
        } else if (v.kind == Kind::Integer) {
            // A whole amount is scaled to currency units here, and the scaled result may not fit;
            // then there is no value and the row is refused.
            const std::optional<Currency> c = Currency::fromWhole(v.integer);
            if (!c)
                return QStringLiteral("Der Betrag %1 liegt außerhalb des Bereichs.").arg(shown(v));
            out.integer = c->units;
        } else if (v.kind == Kind::Real && !v.dateTime) {
            // A plain floating-point number is accepted only if it converts without loss;
            // otherwise the result is empty and the reason is returned instead of a rounded
            // amount.
            const std::optional<Currency> c = Currency::fromDouble(v.real);
            if (!c)
                return QStringLiteral("Der Betrag %1 hat mehr als vier Nachkommastellen oder liegt außerhalb des "
                                      "Bereichs.")
                    .arg(shown(v));
            out.integer = c->units;
        } else {
            return wrongKind();
        }
        out.tag = Target::Int;
        return std::nullopt;
    }
    case FieldType::Boolean:
        if (v.kind != Kind::Boolean && v.kind != Kind::Integer)
            return wrongKind();
        out.tag = Target::Int;
        // Any non-zero value means yes and is stored as 1, so -1 and 1 end up alike and the sums
        // in Totals count the same number that is written.
        out.integer = v.integer != 0 ? 1 : 0;
        return std::nullopt;
    case FieldType::Other:
        break;
    }
    return wrongKind();
}

// Where a Velmora table's columns are in the old table (-1: missing there).
QVector<int> columnMap(const SchemaTable& table, const QVector<Column>& columns)
{
    // The result runs parallel to table.columns: map[c] is the position in the old table of schema
    // column c. Names match regardless of case, and the first match wins.
    QVector<int> map;
    for (const SchemaColumn& c : table.columns) {
        int found = -1;
        for (int i = 0; i < columns.size(); ++i) {
            if (columns[i].name.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        }
        map << found;
    }
    return map;
}

QString findTable(const QStringList& tables, const QString& name)
{
    // Returns the name as the old file spells it, because the reader is opened with that spelling.
    // An empty result means the table is missing.
    for (const QString& t : tables) {
        if (t.compare(name, Qt::CaseInsensitive) == 0)
            return t;
    }
    return QString();
}

int keyColumn(const SchemaTable& table)
{
    // The first AutoNumber column is the key; a table without one uses its first column. The
    // analysis then insists on a unique whole number there.
    for (int i = 0; i < table.columns.size(); ++i) {
        if (table.columns[i].type == FieldType::AutoNumber)
            return i;
    }
    return 0;
}

[[noreturn]] void cancelled()
{
    // This exception passes through the row loops, so fill rolls its transaction back and the
    // temporary folder is removed on the way out.
    throw CopyCancelled(QStringLiteral("Die Übernahme wurde abgebrochen. Es wurde keine neue Datenbank angelegt; die "
                                       "alte Datei ist unverändert."));
}

void report(const Progress& progress, Stage stage, qint64 done, qint64 total)
{
    // An empty function means no reports and no way to cancel. fill relies on this when it
    // silences the reading stage.
    if (progress && !progress(stage, done, total))
        cancelled();
}

// Stored effort totals, as hours and minutes.
std::optional<qint64> minutesOf(const QString& text)
{
    // "12:30" gives 12 * 60 + 30 = 750, and "-2:15" gives -120 - 15 = -135. Text without a colon,
    // without hours or with something other than numbers gives no value.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    bool ok1 = false;
    bool ok2 = false;
    const qint64 h = text.left(colon).trimmed().toLongLong(&ok1);
    const qint64 m = text.mid(colon + 1).trimmed().toLongLong(&ok2);
    if (!ok1 || !ok2)
        return std::nullopt;
    return h * 60 + (h < 0 ? -m : m);
}

// The number of rows and the sums that the check compares: whole numbers
// exactly (in two halves, as the databases sum them without overflow),
// date-times as numbers, texts by their length in UTF-8 bytes (a NUL
// counts, as it is stored).
struct Totals {
    struct Sum {
        QString column;
        FieldType type = FieldType::Other;
        // A number v is v = high * 2^32 + low with low from 0 to 4294967295. So 5 adds 0 and 5,
        // while -1 adds -1 and 4294967295.
        qint64 high = 0;
        qint64 low = 0;
        double value = 0;
        // Sum of the absolute values. It sets the tolerance in compare, since value itself can be
        // near zero when positive and negative numbers cancel out, although the rounding error
        // does not.
        double magnitude = 0;
    };
    qint64 rows = 0;
    QVector<Sum> sums;

    // Creates one sum per schema column in schema order. add and readTotals address the sums by
    // this position.
    explicit Totals(const SchemaTable& table)
    {
        for (const SchemaColumn& c : table.columns) {
            Sum s;
            s.column = QString::fromLatin1(c.name);
            s.type = c.type;
            sums << s;
        }
    }

    void add(const QVector<Target>& row)
    {
        ++rows;
        for (int i = 0; i < sums.size(); ++i) {
            const Target& t = row[i];
            Sum& s = sums[i];
            switch (t.tag) {
            case Target::Null:
                // A null adds nothing, just as SUM() skips nulls in the database.
                break;
            case Target::Int:
                // This split has to stay the same as the shift and the mask in the SQL of
                // readTotals, or every check of a whole-number column would be comparing different
                // things.
                s.high += t.integer >> 32;
                s.low += t.integer & 0xffffffffLL;
                break;
            case Target::Real:
                s.value += t.real;
                s.magnitude += std::fabs(t.real);
                break;
            case Target::Text:
                s.low += t.text->size();
                break;
            }
        }
    }
};

Totals readTotals(Backend& backend, const SchemaTable& table)
{
    Totals totals(table);
    // Result column 0 is the row count; schema column i then occupies the two columns 1 + 2i and 2
    // + 2i. The third schema column (i = 2) is thus found at 5 and 6. Texts need only one sum, so
    // a constant 0 fills their first place.
    QStringList expressions{QStringLiteral("COUNT(*)")};
    for (const SchemaColumn& c : table.columns) {
        const QString name = QString::fromLatin1(c.name);
        switch (c.type) {
        case FieldType::Text:
        case FieldType::Memo:
            // Bytes, not characters: LENGTH() of a text ends at a NUL.
            expressions << QStringLiteral("0") << QStringLiteral("SUM(LENGTH(CAST(%1 AS BLOB)))").arg(name);
            break;
        case FieldType::DateTime:
            expressions << QStringLiteral("SUM(%1)").arg(name) << QStringLiteral("SUM(ABS(%1))").arg(name);
            break;
        default:
            // 4294967295 is 0xffffffff, the mask for the low half that Totals::add uses. SQLite's
            // >> keeps the sign, so negative numbers split in the same way on both sides.
            expressions << QStringLiteral("SUM(%1 >> 32)").arg(name)
                        << QStringLiteral("SUM(%1 & 4294967295)").arg(name);
            break;
        }
    }
    const PackedResult r = backend.read(
        QStringLiteral("SELECT %1 FROM %2").arg(expressions.join(QStringLiteral(", ")), QLatin1String(table.name)), {},
        QStringLiteral("Die neue Datenbank kann nicht geprüft werden."));
    // An aggregate query without GROUP BY returns one row even for an empty table, so there is a
    // first row to read.
    const QByteArray& row = r.rows.first();
    const auto value = [&row](int column) {
        const packed::RawValue v = packed::raw(row, column);
        // SUM() over no rows or over nulls alone is NULL. Reading it as 0 matches the sums of a
        // Totals to which nothing was added.
        return v.tag == packed::Int ? static_cast<double>(v.integer) : v.tag == packed::Real ? v.real : 0.0;
    };
    const auto whole = [&row](int column) {
        const packed::RawValue v = packed::raw(row, column);
        return v.tag == packed::Int ? v.integer : v.tag == packed::Real ? static_cast<qint64>(v.real) : 0;
    };
    totals.rows = whole(0);
    for (int i = 0; i < totals.sums.size(); ++i) {
        Totals::Sum& s = totals.sums[i];
        if (s.type == FieldType::DateTime) {
            s.value = value(1 + 2 * i);
            s.magnitude = value(2 + 2 * i);
        } else {
            s.high = whole(1 + 2 * i);
            s.low = whole(2 + 2 * i);
        }
    }
    return totals;
}

void compare(const SchemaTable& table, const Totals& written, const Totals& old)
{
    // Throws in either use, so compare ends at the first difference. fill calls it before the
    // commit, which turns a difference into a rollback.
    const auto differ = [&table](const QString& what) {
        throw DbError(QStringLiteral("Die Prüfung der neuen Datenbank hat einen Unterschied zur alten Datei gefunden: "
                                     "%1 der Tabelle „%2“. Die neue Datenbank wurde verworfen; die alte Datei ist "
                                     "unverändert.")
                          .arg(what, QLatin1String(table.name)));
    };
    if (written.rows != old.rows)
        differ(QStringLiteral("die Zahl der Zeilen (%1 statt %2)").arg(number(written.rows), number(old.rows)));
    for (int i = 0; i < old.sums.size(); ++i) {
        const Totals::Sum& a = written.sums[i];
        const Totals::Sum& b = old.sums[i];
        bool same = a.high == b.high && a.low == b.low;
        if (b.type == FieldType::DateTime) {
            // Adding doubles in another order or with another method gives slightly different
            // results, and the error grows with the row count and the size of the numbers. With
            // 999 rows and a magnitude of 4e7 the bound is 2 * 1000 * 2.2e-16 * 4e7, about
            // 0.00002.
            const double bound =
                2.0 * static_cast<double>(old.rows + 1) * DBL_EPSILON * std::max(a.magnitude, b.magnitude);
            same = a.value == b.value || std::fabs(a.value - b.value) <= bound;
        }
        if (!same)
            differ(QStringLiteral("die Summe der Spalte „%1“").arg(b.column));
    }
}

// One pass over the ten tables of the old file: every row of a table that
// the old file has, converted, with whether it fits.
template <typename RowFn>
void readTables(File& file, bool forServer, const Progress& progress, qint64 total, RowFn onRow)
{
    const QStringList tables = file.tables();
    qint64 done = 0;
    // These buffers are reused for all rows, and the texts in row point into values. onRow must
    // therefore finish with a row before it returns and keep no Target for later.
    QVector<Value> values;
    QVector<Target> row;
    QVector<std::optional<QString>> errors;
    // Tables are read in the order of the schema, not of the old file. The analysis depends on
    // this: Projects has to come before Aufgaben, because tasks are checked against the projects
    // seen so far.
    for (int t = 0; t < schemaDescription().size(); ++t) {
        const SchemaTable& table = schemaDescription()[t];
        const QString oldName = findTable(tables, QLatin1String(table.name));
        if (oldName.isEmpty())
            continue;
        TableReader reader(file, oldName);
        const QVector<int> map = columnMap(table, reader.columns());
        // Counts all rows that the reader delivers, including those that do not fit. Both passes
        // number the rows this way, which is what makes the positions in Analysis::leftOut usable
        // in the second pass.
        qint64 ordinal = 0;
        row.resize(table.columns.size());
        errors.resize(table.columns.size());
        while (reader.next(values)) {
            for (int c = 0; c < table.columns.size(); ++c) {
                static const Value null;
                // A column missing in the old table is converted from a null, so it receives its
                // default or stays null. An error does not stop the row: all its columns are
                // tried, and onRow decides what to do.
                errors[c] = convert(map[c] < 0 ? null : values[map[c]], table.columns[c], forServer, row[c]);
            }
            onRow(t, ordinal++, row, errors);
            // Reports once per 1024 rows, counted across the tables, which also sets how soon a
            // cancellation takes effect.
            if ((++done & 0x3ff) == 0)
                report(progress, Stage::Reading, done, total);
        }
    }
    // Brings the count up to the last row, which the report every 1024 rows usually misses, and
    // gives one more chance to cancel.
    report(progress, Stage::Reading, done, total);
}

// Names a row in messages by its key, or by its position counted from 1 when the key is null or
// could not be converted.
QString keyText(const SchemaTable& table, const Target& key, qint64 ordinal)
{
    if (key.tag == Target::Int)
        return QStringLiteral("%1 %2").arg(QLatin1String(table.columns[keyColumn(table)].name)).arg(key.integer);
    return QStringLiteral("Zeile %1").arg(ordinal + 1);
}

int columnIndex(int table, const char* name)
{
    const SchemaTable& t = schemaDescription()[table];
    for (int i = 0; i < t.columns.size(); ++i) {
        if (qstrcmp(t.columns[i].name, name) == 0)
            return i;
    }
    return -1;
}

} // namespace

QString lockFileOf(const QString& jetFile)
{
    // Only the last ending is replaced: "a.b.mdb" gives "a.b.ldb" in the same folder.
    const QFileInfo info(jetFile);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".ldb"));
}

// Two signs count as use: a lock that another process holds on the lock file, or a user name
// written in it. Either one alone leads to the refusal. No lock file at all means that the
// database is free.
void refuseWhileInUse(const QString& jetFile)
{
    const QString lock = lockFileOf(jetFile);
    if (!QFileInfo::exists(lock))
        return;
    bool held = false;
#ifdef Q_OS_UNIX
    // Read access is enough, since the lock is only asked about, and the descriptor is not
    // inherited by child processes.
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        // Start 0 and length 0 cover the whole file, and a write lock conflicts with shared and
        // exclusive locks alike, so any foreign lock shows up. The open-file-description commands
        // also require l_pid to be 0, which the empty initialiser provides.
        struct flock probe = {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0;
        probe.l_len = 0;
        // The kernel overwrites the probe: l_type becomes F_UNLCK if nothing is in the way,
        // otherwise it describes the conflicting lock.
        if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
            held = true;
        if (!held) {
            // Linux keeps flock() locks apart from the fcntl() ones on local files, so both have
            // to be asked. This test really takes the lock if it is free and gives it back at
            // once. Only EWOULDBLOCK says that someone holds it; other errors do not count.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
                held = errno == EWOULDBLOCK;
            else
                ::flock(fd, LOCK_UN);
        }
        ::close(fd);
    }
#else
    held = true; // cannot tell; a lock file present means someone may have it open
#endif
    // The lock file lists each user as the computer's and the user's name,
    // 32 bytes each.
    QStringList users;
    QFile file(lock);
    if (file.open(QIODevice::ReadOnly)) {
        // Reads up to 256 entries of 64 bytes. Only the first 32 bytes of an entry, the computer's
        // name, go into the message.
        const QByteArray content = file.read(64 * 256);
        for (qsizetype at = 0; at + 32 <= content.size(); at += 64) {
            QByteArray name = content.mid(at, 32);
            // The name ends at its first NUL; whatever follows within the 32 bytes is not part of
            // it. Entries that are then blank are skipped.
            name.truncate(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0'));
            name = name.trimmed();
            if (!name.isEmpty())
                users << QString::fromLatin1(name);
        }
        // Content other than zero bytes that yields no name still counts as a user. An empty file
        // or one of zero bytes alone does not.
        if (users.isEmpty() && content.count('\0') != content.size())
            users << QStringLiteral("unbekannt");
    }
    if (!held && users.isEmpty())
        return; // left behind by a program that has ended
    QString text = QStringLiteral("Die Datenbank „%1“ ist noch in einem anderen Programm geöffnet: die Sperrdatei "
                                  "„%2“ daneben %3. Schließen Sie das Programm auf allen Arbeitsplätzen und versuchen "
                                  "Sie es dann noch einmal; die Datenbank bleibt bis dahin, wie sie ist.")
                       .arg(native(jetFile), QFileInfo(lock).fileName(),
                            users.isEmpty() ? QStringLiteral("ist belegt")
                                            : QStringLiteral("nennt: %1").arg(users.join(QStringLiteral(", "))));
    throw DbError(text, DbError::Kind::Locked);
}

// Looks at the tables and columns first, then at the rows, and last at the stored totals. Misfits
// are collected in the Analysis rather than thrown, so the user sees them together; a takeover
// needs this result and cannot start without it.
Analysis analyseJetFile(const QString& jetFile, const Progress& progress, Destination destination)
{
    refuseWhileInUse(jetFile);
    File file(jetFile);
    Analysis a;
    a.file = QFileInfo(jetFile).absoluteFilePath();
    a.destination = destination;
    a.password = file.hasPassword();
    // Size and modification time are kept so that fill can tell whether the file is still the one
    // that was analysed.
    a.fileSize = QFileInfo(jetFile).size();
    a.fileModified = QFileInfo(jetFile).lastModified();
    // There is one set for each schema table, even for one that the old file lacks. fill also uses
    // the number of sets to recognise an Analysis that has been carried out.
    a.leftOut.resize(schemaDescription().size());

    const QStringList tables = file.tables();
    QSet<QString> known;
    qint64 total = 0;
    for (const SchemaTable& table : schemaDescription()) {
        TableSummary s;
        s.name = QString::fromLatin1(table.name);
        s.oldName = findTable(tables, s.name);
        // Stored in lower case because the search for foreign tables further down compares in
        // lower case.
        known.insert(s.name.toLower());
        if (s.oldName.isEmpty()) {
            a.notes << QStringLiteral("Die Tabelle „%1“ fehlt in der alten Datei; sie bleibt leer.").arg(s.name);
        } else {
            TableReader reader(file, s.oldName);
            // Known before any row is read, so it can serve as the total for the progress display.
            s.rows = reader.declaredRows();
            total += s.rows;
            const QVector<int> map = columnMap(table, reader.columns());
            for (int c = 0; c < table.columns.size(); ++c) {
                if (map[c] < 0)
                    a.notes << QStringLiteral("Die Spalte „%1“ der Tabelle „%2“ fehlt in der alten Datei; sie bleibt "
                                              "leer.")
                                   .arg(QLatin1String(table.columns[c].name), s.name);
            }
            // The opposite direction of the map: columns that only the old table has. They do not
            // stop the takeover, but the user is told that their contents stay behind.
            for (const Column& c : reader.columns()) {
                bool ours = false;
                for (const SchemaColumn& sc : table.columns)
                    ours = ours || c.name.compare(QLatin1String(sc.name), Qt::CaseInsensitive) == 0;
                if (!ours)
                    a.notes << QStringLiteral("Die Spalte „%1“ (%2) der Tabelle „%3“ gehört nicht zu Velmora; sie "
                                              "wird nicht übernommen und bleibt in der alten Datei.")
                                   .arg(c.name, c.typeName(), s.oldName);
            }
        }
        a.tables << s;
    }
    for (const QString& t : tables) {
        if (!known.contains(t.toLower())) {
            TableReader reader(file, t);
            a.notes << QStringLiteral("Die Tabelle „%1“ (%2 Zeilen) gehört nicht zu Velmora; sie wird nicht übernommen "
                                      "und bleibt in der alten Datei.")
                           .arg(t, number(reader.declaredRows()));
        }
    }

    // Keys seen, per table; the projects that are taken over; the stored
    // effort totals and the sums of the records taken over.
    QVector<QSet<qint64>> keys(schemaDescription().size());
    QSet<qint64> projects;
    // Task totals are numbers and project totals are text, hence the two kinds of map. The
    // optional keeps an empty task total apart from a stored 0, which the mismatch list shows
    // differently.
    QHash<qint64, std::optional<double>> taskTotals;
    QHash<qint64, QString> projectTotals;
    QHash<qint64, double> taskSums;
    QHash<qint64, double> projectSums;
    // These positions are compared with t, which counts schemaDescription(), so schemaTables() has
    // to list the tables in the same order.
    const int projectsTable = static_cast<int>(schemaTables().indexOf(QStringLiteral("Projects")));
    const int tasksTable = static_cast<int>(schemaTables().indexOf(QStringLiteral("Aufgaben")));
    const int timesTable = static_cast<int>(schemaTables().indexOf(QStringLiteral("PRZeiten")));
    // columnIndex compares names exactly, including case, and its results index the rows directly.
    // A column renamed in the schema has to be renamed here as well.
    const int taskProject = columnIndex(tasksTable, "AProjectnr");
    const int taskTotal = columnIndex(tasksTable, "AGesamtZeit");
    const int projectTotal = columnIndex(projectsTable, "GesamtZeit");
    const int timePr = columnIndex(timesTable, "PRID");
    const int timeTask = columnIndex(timesTable, "AID");
    const int timeEffort = columnIndex(timesTable, "Aufwand");

    // A server destination adds the refusal of NUL characters. fill passes the same choice, so
    // both passes convert alike.
    readTables(file, destination == Destination::Server, progress, total,
               [&](int t, qint64 ordinal, const QVector<Target>& row, const auto& errors) {
                   const SchemaTable& table = schemaDescription()[t];
                   const int k = keyColumn(table);
                   const QString key = keyText(table, row[k], ordinal);
                   const QString name = QString::fromLatin1(table.name);
                   // The checks run from the value to the key to the reference, and later ones are
                   // skipped once the row has failed. Several unusable columns in one row give one
                   // problem each.
                   bool fits = true;
                   for (int c = 0; c < row.size(); ++c) {
                       if (errors[c]) {
                           a.problems << Problem{name, key, QLatin1String(table.columns[c].name), *errors[c]};
                           fits = false;
                       }
                   }
                   // Duplicates are searched among accepted rows only. Of two good rows with key 5
                   // the first is kept and the second left out; if the first was refused for
                   // another reason, the second is taken.
                   if (fits && row[k].tag != Target::Int) {
                       a.problems << Problem{name, key, QLatin1String(table.columns[k].name),
                                             QStringLiteral("Die Zeile hat keinen Schlüssel.")};
                       fits = false;
                   } else if (fits && keys[t].contains(row[k].integer)) {
                       a.problems << Problem{name, key, QLatin1String(table.columns[k].name),
                                             QStringLiteral("Den Schlüssel gibt es in dieser Tabelle schon einmal.")};
                       fits = false;
                   }
                   // Null, 0 and negative numbers do not refer to a project and pass. A project
                   // that was itself left out counts as missing: if project 7 is refused, a task
                   // with AProjectnr 7 is refused as well, so no task points nowhere.
                   if (fits && t == tasksTable && row[taskProject].tag == Target::Int && row[taskProject].integer > 0 &&
                       !projects.contains(row[taskProject].integer)) {
                       a.problems << Problem{
                           name, key, QStringLiteral("AProjectnr"),
                           QStringLiteral("Das Projekt %1 gibt es nicht.").arg(row[taskProject].integer)};
                       fits = false;
                   }
                   if (!fits) {
                       // From here on the row is known only by its position, because its key may
                       // be missing or a duplicate.
                       a.leftOut[t].insert(ordinal);
                       return;
                   }
                   // Only a row that passed all the checks claims its key, counts as taken and
                   // enters the totals.
                   keys[t].insert(row[k].integer);
                   ++a.tables[t].taken;
                   if (t == projectsTable) {
                       projects.insert(row[k].integer);
                       projectTotals.insert(row[k].integer, row[projectTotal].tag == Target::Text
                                                                ? QString::fromUtf8(*row[projectTotal].text)
                                                                : QString());
                   } else if (t == tasksTable) {
                       taskTotals.insert(row[k].integer, row[taskTotal].tag == Target::Real
                                                             ? std::optional<double>(row[taskTotal].real)
                                                             : std::nullopt);
                   } else if (t == timesTable && row[timeEffort].tag == Target::Real &&
                              std::fabs(row[timeEffort].real) < 1e300) {
                       // One record counts for the task and for the project it names,
                       // independently of each other. The limit of 1e300 in the condition keeps
                       // absurd values from driving a sum to infinity. Sums for keys that were not
                       // taken over are never looked up.
                       if (row[timeTask].tag == Target::Int)
                           taskSums[row[timeTask].integer] += row[timeEffort].real;
                       if (row[timePr].tag == Target::Int)
                           projectSums[row[timePr].integer] += row[timeEffort].real;
                   }
               });

    for (const TableSummary& s : a.tables) {
        a.rows += s.rows;
        a.taken += s.taken;
    }
    // Totals as stored against the sums of their records.
    QList<qint64> taskKeys = taskTotals.keys();
    // A QHash has no fixed order; sorting lists the mismatches by key and the same way on each
    // run.
    std::sort(taskKeys.begin(), taskKeys.end());
    for (qint64 key : taskKeys) {
        const std::optional<double> stored = taskTotals.value(key);
        const double sum = taskSums.value(key);
        // An empty total counts as 0 here, so a task without effort records is not reported merely
        // because its total is empty. The small tolerance in the comparison absorbs the rounding
        // of added doubles.
        const double have = stored.value_or(0);
        if (std::fabs(have - sum) > 1e-6)
            a.totals << TotalMismatch{false, static_cast<int>(key), stored ? showtime(*stored) : QStringLiteral("leer"),
                                      showtime(sum), sum};
    }
    QList<qint64> projectKeys = projectTotals.keys();
    std::sort(projectKeys.begin(), projectKeys.end());
    for (qint64 key : projectKeys) {
        const QString stored = projectTotals.value(key);
        const double sum = projectSums.value(key);
        // The sum goes through showtime and back, so both sides are compared in whole minutes as
        // displayed, and a difference too small to see is not reported. Stored text that cannot be
        // read has no value and therefore differs from any readable sum.
        const std::optional<qint64> have = stored.isEmpty() ? std::optional<qint64>(0) : minutesOf(stored);
        if (have != minutesOf(showtime(sum)))
            a.totals << TotalMismatch{true, static_cast<int>(key), stored.isEmpty() ? QStringLiteral("leer") : stored,
                                      showtime(sum), sum};
    }
    return a;
}

namespace {

// Writes the rows that fit into the new, empty file `file` in one
// transaction and checks them before it commits.
void fill(const Analysis& analysis, const QString& file, const Progress& progress)
{
    // Without a set for each table the row callback below would index past the end of leftOut.
    if (analysis.leftOut.size() != schemaDescription().size())
        throw DbError(QStringLiteral("Die alte Datei wurde noch nicht geprüft."));
    refuseWhileInUse(analysis.file);
    const QFileInfo now(analysis.file);
    // Rows to skip are known only by position. If one row had been added or removed in the
    // meantime, position 12 could be a different row, and a bad one would be written or a good one
    // dropped.
    if (now.size() != analysis.fileSize || now.lastModified() != analysis.fileModified)
        throw DbError(QStringLiteral("Die alte Datei „%1“ wurde geändert, während Velmora sie las. Schließen Sie das "
                                     "andere Programm und beginnen Sie die Übernahme noch einmal; es wurde nichts "
                                     "angelegt.")
                          .arg(native(analysis.file)));
    File old(analysis.file);
    // Qt keeps connection names in one global list, so a fresh name keeps two takeovers from
    // replacing each other's connection.
    const QString connection = QStringLiteral("velmora-jet-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    // Declared before target and so run after target is destroyed: Qt wants a connection to be out
    // of use before it is removed.
    const auto removeConnection = qScopeGuard([&connection] { QSqlDatabase::removeDatabase(connection); });
    SqliteBackend target(connection, file, 8000);
    target.settle();
    sqlite3* h = target.handle();
    const QString context = QStringLiteral("Die neue Datenbank „%1“ kann nicht geschrieben werden.").arg(native(file));
    QVector<sqlite3_stmt*> inserts(schemaDescription().size(), nullptr);
    // Declared after target, so on an early exit the statements are finalized while their
    // connection still exists. Finalizing a null pointer does nothing, which is why entries
    // already finalized are set to null below.
    const auto finalize = qScopeGuard([&inserts] {
        for (sqlite3_stmt* s : inserts)
            sqlite3_finalize(s);
    });
    // Has to be called directly after the failing SQLite call, because the error code and message
    // describe only the most recent one.
    const auto fail = [&](int systemError) {
        throw target.failure(sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)), systemError, context);
    };
    QVector<Totals> totals;
    for (int t = 0; t < schemaDescription().size(); ++t) {
        const SchemaTable& table = schemaDescription()[t];
        totals << Totals(table);
        QStringList names;
        QStringList marks;
        for (const SchemaColumn& c : table.columns) {
            names << QLatin1String(c.name);
            marks << QStringLiteral("?");
        }
        const QByteArray sql =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(QLatin1String(table.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")))
                .toUtf8();
        // A statement is prepared for each schema table, whether or not the old file has it. The
        // persistent flag tells SQLite that the statement will be kept and used many times.
        if (sqlite3_prepare_v3(h, sql.constData(), -1, SQLITE_PREPARE_PERSISTENT, &inserts[t], nullptr) != SQLITE_OK)
            fail(0);
    }

    target.begin();
    try {
        qint64 written = 0;
        // The second reading stays silent and reports nothing of its own, since the callback
        // reports the rows as written instead.
        readTables(old, analysis.destination == Destination::Server, {}, 0,
                   [&](int t, qint64 ordinal, const QVector<Target>& row, const auto&) {
                       // The errors need no second look: a row with any error is already in
                       // leftOut from the first pass.
                       if (analysis.leftOut[t].contains(ordinal))
                           return;
                       sqlite3_stmt* insert = inserts[t];
                       for (int c = 0; c < row.size(); ++c) {
                           const Target& v = row[c];
                           int rc = SQLITE_OK;
                           switch (v.tag) {
                           case Target::Null:
                               // SQLite numbers parameters from 1, the columns here count from 0.
                               // Nulls are bound explicitly, because a reset keeps the bindings of
                               // the previous row.
                               rc = sqlite3_bind_null(insert, c + 1);
                               break;
                           case Target::Int:
                               rc = sqlite3_bind_int64(insert, c + 1, v.integer);
                               break;
                           case Target::Real:
                               rc = sqlite3_bind_double(insert, c + 1, v.real);
                               break;
                           case Target::Text:
                               // SQLITE_STATIC makes SQLite use the bytes in place. They stay
                               // valid through the step below, since the reader overwrites them
                               // only for the next row, and then the parameters are bound anew
                               // before the next step. The explicit length keeps a NUL inside the
                               // text.
                               rc = sqlite3_bind_text(insert, c + 1, v.text->constData(),
                                                      static_cast<int>(v.text->size()), SQLITE_STATIC);
                               break;
                           }
                           if (rc != SQLITE_OK)
                               fail(0);
                       }
                       // Cleared so that a failure reports the system error of this step, such as
                       // a full disk, and not one left over from earlier.
                       errno = 0;
                       if (sqlite3_step(insert) != SQLITE_DONE)
                           fail(errno);
                       // A statement that has run must be reset before its parameters can be bound
                       // again.
                       sqlite3_reset(insert);
                       // Adds up what was handed to SQLite; the check later sets this against what
                       // SQLite reads back.
                       totals[t].add(row);
                       if ((++written & 0x3ff) == 0)
                           report(progress, Stage::Writing, written, analysis.taken);
                   });
        report(progress, Stage::Writing, written, analysis.taken);
        // The check runs inside the open transaction, so a difference or a cancellation still
        // undoes everything. Tables missing in the old file are included and must turn out empty.
        for (int t = 0; t < schemaDescription().size(); ++t) {
            compare(schemaDescription()[t], readTotals(target, schemaDescription()[t]), totals[t]);
            report(progress, Stage::Checking, t + 1, schemaDescription().size());
        }
        target.commit();
    } catch (...) {
        // The failed step may have left a statement active, so all are finalized before the
        // rollback. The nulls keep the guard from finalizing them a second time.
        for (sqlite3_stmt*& s : inserts) {
            sqlite3_finalize(s);
            s = nullptr;
        }
        target.rollback();
        throw;
    }
    // SQLite does not fully close a connection while it still has prepared statements.
    for (sqlite3_stmt*& s : inserts) {
        sqlite3_finalize(s);
        s = nullptr;
    }
    // Closed here because the callers go on to rename the file or open it again.
    target.close();
}

// Hidden folders of takeovers that were stopped by force (the process
// killed, the power gone) hold half a database; once they are an hour old
// no takeover is still writing into them.
void removeLeftovers(const QString& folder)
{
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    // The pattern has to match the folder template in takeOverToFile. The names start with a dot,
    // so they are found only with QDir::Hidden; symbolic links of that name are left alone.
    const QFileInfoList found = QDir(folder).entryInfoList({QStringLiteral(".velmora-uebernahme-*")},
                                                           QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& dir : found) {
        if (dir.lastModified() < hourAgo)
            QDir(dir.absoluteFilePath()).removeRecursively();
    }
}

// A new, empty database file; a drive too full for it is told as such.
void createEmpty(const QString& file)
{
    try {
        createDatabaseFile(file);
    } catch (const DbError&) {
        // The free space is looked at only after the failure: with less than 1 MiB left, the full
        // drive is named as the cause. Otherwise the original error goes on unchanged.
        const QStorageInfo storage(QFileInfo(file).absolutePath());
        if (storage.isValid() && storage.bytesAvailable() < 1024 * 1024)
            throw DbError::storageFull(
                QStringLiteral("Die neue Datenbank „%1“ kann nicht angelegt werden.").arg(native(file)));
        throw;
    }
}

bool sameFile(const QString& a, const QString& b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // Canonical paths resolve links and relative parts, so two spellings of one file are equal.
    // The path of a missing file is empty, and the first test keeps two missing files from
    // counting as the same.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

} // namespace

QString keptFileName(const QDateTime& when)
{
    // The time is written without colons, which Windows does not allow in file names. It is exact
    // to the second, so callers still check whether the name is taken.
    return QStringLiteral("VelmoraData vor Übernahme %1.mdb").arg(when.toString(QStringLiteral("yyyy-MM-dd HHmmss")));
}

QString setOldFileAside(const QString& jetFile, const QString& folder)
{
    const QString target = QDir(folder).filePath(databaseFileName());
    // Only a file that occupies the place of the new database has to move. An empty result means
    // that nothing was renamed.
    if (!sameFile(jetFile, target))
        return QString();
    const QString kept = QDir(folder).filePath(keptFileName(QDateTime::currentDateTime()));
    if (QFileInfo::exists(kept) || !QFile::rename(jetFile, kept))
        throw DbError(QStringLiteral("Die alte Datei „%1“ konnte nicht in „%2“ umbenannt werden.")
                          .arg(native(jetFile), QFileInfo(kept).fileName()));
    return kept;
}

// All refusals come before anything is created, the new database is then completed and checked in
// a temporary folder, and the old file's name is touched only at the very end.
Result takeOverToFile(const Analysis& analysis, const QString& folderPath, const Progress& progress)
{
    const QString folder = QFileInfo(folderPath).absoluteFilePath();
    const QString target = QDir(folder).filePath(databaseFileName());
    const bool inPlace = sameFile(analysis.file, target);
    if (!QFileInfo(folder).isDir())
        throw DbError(QStringLiteral("Den Ordner „%1“ gibt es nicht.").arg(native(folder)), DbError::Kind::Missing);
    // exists() follows links and reports false for one whose target is gone, so a dangling link
    // under the name is asked for separately.
    if (!inPlace && (QFileInfo::exists(target) || QFileInfo(target).isSymLink()))
        throw DbError(QStringLiteral("Im Ordner „%1“ liegt schon eine Datenbank %2; sie wird nicht überschrieben.")
                          .arg(native(folder), databaseFileName()));
    if (ServerConfig::presentIn(folder))
        throw DbError(QStringLiteral("Der Ordner „%1“ arbeitet mit einem Server (%2); eine Datenbankdatei dort würde "
                                     "nicht benutzt.")
                          .arg(native(folder), ServerConfig::fileName()));

    removeLeftovers(folder);
    // The new file grows in a hidden folder of its own beside its place.
    errno = 0;
    // Being in the destination folder, the finished file can normally be moved by a rename within
    // one file system instead of a copy. The folder and whatever is in it are deleted when scratch
    // goes out of scope, also after an exception.
    QTemporaryDir scratch(QDir(folder).filePath(QStringLiteral(".velmora-uebernahme-XXXXXX")));
    if (!scratch.isValid())
        throw DbError(QStringLiteral("Im Ordner „%1“ kann die neue Datenbank nicht angelegt werden: %2. Es wurde "
                                     "nichts übernommen; die alte Datei ist unverändert.")
                          .arg(native(folder), systemErrorText(errno != 0 ? errno : EACCES)));
    const QString file = scratch.filePath(databaseFileName());
    createEmpty(file);
    fill(analysis, file, progress);
    // The last point at which the user can cancel. From here on names in the destination folder
    // change, and no progress is reported any more.
    report(progress, Stage::Checking, schemaDescription().size(), schemaDescription().size());

    Result result;
    result.database = target;
    result.rows = analysis.taken;
    if (inPlace) {
        // The old file keeps its bytes under its new name; the new database
        // takes the name in one step.
        const QString kept = QDir(folder).filePath(keptFileName(QDateTime::currentDateTime()));
        if (QFileInfo::exists(kept))
            throw DbError(
                QStringLiteral("Die Datei „%1“ gibt es schon; die Übernahme wurde verworfen.").arg(native(kept)));
        bool linked = false;
#ifdef Q_OS_UNIX
        // The hard link gives the old file its second name first; rename() then replaces the old
        // name in a single step. The usual name thus exists at all times, as the old or the new
        // database. If the rename fails, removing the extra link restores the former state.
        linked = ::link(QFile::encodeName(analysis.file).constData(), QFile::encodeName(kept).constData()) == 0;
        if (linked && ::rename(QFile::encodeName(file).constData(), QFile::encodeName(target).constData()) != 0) {
            ::unlink(QFile::encodeName(kept).constData());
            throw DbError(QStringLiteral("Die neue Datenbank konnte nicht als „%1“ abgelegt werden; sie wurde "
                                         "verworfen, die alte Datei ist unverändert.")
                              .arg(native(target)));
        }
#endif
        // The way for systems without hard links, or where making one failed. It needs two
        // renames, with a short moment in between when the usual name does not exist; if the
        // second fails, the first is undone.
        if (!linked) {
            if (!QFile::rename(analysis.file, kept))
                throw DbError(QStringLiteral("Die alte Datei „%1“ konnte nicht umbenannt werden; die Übernahme wurde "
                                             "verworfen.")
                                  .arg(native(analysis.file)));
            if (!QFile::rename(file, target)) {
                QFile::rename(kept, analysis.file);
                throw DbError(QStringLiteral("Die neue Datenbank konnte nicht als „%1“ abgelegt werden; sie wurde "
                                             "verworfen, die alte Datei ist unverändert.")
                                  .arg(native(target)));
            }
        }
        // Filled only for a takeover in place. summaryText tells from it whether the old file got
        // a new name.
        result.keptFile = kept;
    } else if (!QFile::rename(file, target)) {
        // QFile::rename does not overwrite, so this is also reached when a database has appeared
        // under the name since the check at the start.
        throw DbError(QStringLiteral("Die neue Datenbank konnte nicht als „%1“ abgelegt werden; sie wurde verworfen.")
                          .arg(native(target)));
    }
    return result;
}

// The server is not filled from the old file directly. The rows go through the same SQLite file
// and the same check as in the other takeover, and that file is then copied.
Result takeOverToServer(const Analysis& analysis, const QString& folder, const ServerConfig& server,
                        const QString& officeRole, const Progress& progress)
{
    if (ServerConfig::presentIn(folder))
        throw DbError(QStringLiteral("Der Ordner „%1“ arbeitet schon mit einem Server (%2).")
                          .arg(native(folder), ServerConfig::fileName()));
    // An analysis made for a file has not looked for NUL characters. Its leftOut would lack such
    // rows, although this conversion refuses them.
    if (analysis.destination != Destination::Server)
        throw DbError(QStringLiteral("Die alte Datei wurde nicht für die Übernahme auf einen Server geprüft."));
    errno = 0;
    // Lies in the system's temporary folder, since the file is only an intermediate step. It is
    // declared before source, so the database object is gone before the folder is deleted.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw DbError(QStringLiteral("Für die Übernahme kann kein vorläufiger Ordner angelegt werden: %1.")
                          .arg(systemErrorText(errno != 0 ? errno : EACCES)));
    const QString file = scratch.filePath(databaseFileName());
    createEmpty(file);
    fill(analysis, file, progress);
    Database source(QStringLiteral("velmora-jet-zwischenstand"));
    source.open(file);
    copyDatabaseToServer(
        source, server,
        [&progress, &analysis](CopyStage stage, qint64 done, qint64 total) {
            Q_UNUSED(total);
            // Stages other than checking are shown as writing, and the total is always the number
            // of rows taken over, not the copier's own. Without a progress function the answer is
            // true, so the copy continues.
            return !progress ||
                   progress(stage == CopyStage::Checking ? Stage::Checking : Stage::Writing, done, analysis.taken);
        },
        officeRole);
    source.close();
    Result result;
    result.database = server.displayName();
    result.rows = analysis.taken;
    return result;
}

void recomputeTotals(Database& db, const QVector<TotalMismatch>& totals)
{
    // The updates are committed together at the end, so the totals do not become visible half
    // corrected.
    Transaction tx(db);
    for (const TotalMismatch& m : totals) {
        // The two tables store their totals differently: a project as the text that showtime
        // gives, a task as the plain number. These are the same forms that analyseJetFile
        // compares.
        if (m.project)
            db.exec(QStringLiteral("UPDATE Projects SET GesamtZeit = ? WHERE Nr = ?"), {showtime(m.days), m.key});
        else
            db.exec(QStringLiteral("UPDATE Aufgaben SET AGesamtZeit = ? WHERE Anr = ?"), {m.days, m.key});
    }
    tx.commit();
}

QString summaryText(const Analysis& a, const Result* result)
{
    // Serves twice: without a result it is the preview before the takeover, with one it is the
    // report afterwards.
    QStringList lines;
    const QLocale german(QLocale::German, QLocale::Germany);
    lines << QStringLiteral("Übernahme der Datenbank „%1“ (Jet 4.0), %2")
                 .arg(native(a.file),
                      german.toString(QDateTime::currentDateTime(), QStringLiteral("dd.MM.yyyy HH:mm")));
    lines << QString();
    lines << (result ? QStringLiteral("Übernommen:") : QStringLiteral("Zu übernehmen:"));
    for (const TableSummary& s : a.tables)
        lines << QStringLiteral("  %1 %2 von %3 Zeilen")
                     .arg(s.name.leftJustified(16, QLatin1Char(' ')), number(s.taken).rightJustified(9),
                          number(s.rows));
    lines << QStringLiteral("  Zusammen %1 von %2 Zeilen").arg(number(a.taken), number(a.rows));
    if (!a.notes.isEmpty()) {
        lines << QString() << QStringLiteral("Tabellen und Spalten:");
        for (const QString& n : a.notes)
            lines << QStringLiteral("  ") + n;
    }
    if (!a.problems.isEmpty()) {
        lines << QString()
              << QStringLiteral("Zeilen, die nicht zu Velmora passen (%1; sie werden nicht übernommen und bleiben in "
                                "der alten Datei):")
                     .arg(number(a.problems.size()));
        // The texts are inserted by a single arg() call. Names and values from the old file may
        // contain something like "%2", which a chain of calls would replace again.
        for (const Problem& p : a.problems)
            lines << QStringLiteral("  %1, %2, Spalte „%3“: %4").arg(p.table, p.key, p.column, p.text);
    }
    if (!a.totals.isEmpty()) {
        lines << QString()
              << QStringLiteral("Gesamtzeiten, die nicht der Summe ihrer Zeiteinträge entsprechen (übernommen wie "
                                "gespeichert):");
        for (const TotalMismatch& m : a.totals)
            lines << QStringLiteral("  %1 %2: gespeichert %3, Summe der Zeiteinträge %4")
                         .arg(m.project ? QStringLiteral("Projekt Nr") : QStringLiteral("Aufgabe Anr"))
                         .arg(m.key)
                         .arg(m.stored, m.computed);
    }
    if (a.password) {
        lines << QString()
              << QStringLiteral("Kennwort: Die alte Datei ist mit einem Datenbankkennwort geschützt. Die neue "
                                "Datenbank hat kein solches Kennwort, und Velmora fragt nicht danach: %1")
                     .arg(a.destination == Destination::Server
                              ? QStringLiteral("Sie liegt auf dem Server, der nur angemeldete Benutzer mit den "
                                               "Rechten des Büros an ihre Daten lässt.")
                              : QStringLiteral("Sie ist durch die Zugriffsrechte ihres Ordners geschützt. Wer den "
                                               "Ordner nicht lesen darf, kann sie nicht öffnen; wer ihn lesen darf, "
                                               "hätte auch das alte Kennwort nicht aufgehalten: die Daten der alten "
                                               "Datei ließen sich ohne es lesen."));
    }
    if (result) {
        lines << QString();
        // A result exists only if compare accepted all the tables, since any difference ends the
        // takeover with an exception.
        lines << QStringLiteral("Geprüft: Zeilenzahl und Summen aller Zahlen-, Datums- und Textspalten jeder Tabelle "
                                "stimmen mit der alten Datei überein.");
        lines << QStringLiteral("Neue Datenbank: %1").arg(native(result->database));
        if (!result->keptFile.isEmpty())
            lines << QStringLiteral("Die alte Datei heißt jetzt „%1“ und bleibt unverändert erhalten.")
                         .arg(QFileInfo(result->keptFile).fileName());
        else
            lines << QStringLiteral("Die alte Datei bleibt unverändert erhalten.");
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString writeSummary(const QString& folder, const QString& text)
{
    const QString path =
        QDir(folder).filePath(QStringLiteral("Übernahme %1.txt")
                                  .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"))));
    // QSaveFile writes to a temporary file and puts it under the final name only on commit, so a
    // failure at any of these steps leaves no half-written summary. With QIODevice::Text the line
    // ends follow the platform.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw DbError(
            QStringLiteral("Die Zusammenfassung konnte nicht als „%1“ gespeichert werden.").arg(native(path)));
    return path;
}

} // namespace velmora::jet
