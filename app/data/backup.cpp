#include "data/backup.h"

#include "data/database.h"
#include "data/schema.h"
#include "data/serverconfig.h"
#include "data/storage.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace velmora {

namespace {

// Pages per step: small enough that other workstations can write between
// two steps and that progress moves, large enough to be quick.
constexpr int kPagesPerStep = 1024;
// Writes made elsewhere during a copy start it again from the beginning;
// after this many restarts the rest is copied in one step, holding the
// read lock for that moment (writers wait, as they do for any reader).
constexpr int kRestartsBeforeOneStep = 3;
// How long a step waits for a lock held by another workstation.
constexpr int kLockWaitMs = 8000;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// A write beyond the process's file-size limit raises SIGXFSZ, which ends
// the program on the spot and leaves the scratch file behind; ignored, the
// write fails with EFBIG and the user is told.
void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
#endif
}

// "140,2 MB"
QString sizeText(qint64 bytes)
{
    return QLocale(QLocale::German, QLocale::Germany)
        .formattedDataSize(std::max<qint64>(bytes, 1), 1, QLocale::DataSizeTraditionalFormat);
}

// The message for a copy into `file` of about `size` bytes that the disk
// or a size limit stopped: it names the drive of `file`, where the room is
// missing, not the database's.
DbError storageFailure(Shortage shortage, const QString& file, qint64 size)
{
    const QString folder = native(QFileInfo(file).absolutePath());
    if (shortage == Shortage::FileTooLarge)
        return DbError(QStringLiteral("Die Datei darf im Ordner „%1“ nicht so groß werden, wie sie sein muss (etwa "
                                      "%2): das Dateisystem dort (etwa FAT32 mit höchstens 4 GB je Datei) oder eine "
                                      "Grenze für die Dateigröße lässt das nicht zu. Wählen Sie ein anderes Ziel, "
                                      "oder lassen Sie die Grenze anheben.")
                           .arg(folder, sizeText(size)),
                       DbError::Kind::Full);
    return DbError(QStringLiteral("Auf dem Laufwerk des Ordners „%1“ ist nicht genug Platz (nötig sind etwa %2). "
                                  "Schaffen Sie dort Platz, oder wählen Sie ein anderes Ziel.")
                       .arg(folder, sizeText(size)),
                   DbError::Kind::Full);
}

// Waits for a lock another workstation holds, up to kLockWaitMs, and asks
// a callback now and then whether to go on, so that a window stays
// answering and can cancel while it waits.
class LockWait {
public:
    LockWait(std::initializer_list<sqlite3*> connections, std::function<bool()> goOn)
        : m_connections(connections), m_goOn(std::move(goOn))
    {
        for (sqlite3* db : m_connections)
            sqlite3_busy_handler(db, &LockWait::handler, this);
    }
    ~LockWait()
    {
        for (sqlite3* db : m_connections)
            sqlite3_busy_timeout(db, kLockWaitMs);
    }
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    bool cancelled() const { return m_cancelled; }

private:
    static int handler(void* data, int attempt)
    {
        auto* self = static_cast<LockWait*>(data);
        if (attempt == 0) {
            self->m_waiting.start();
            self->m_asked.start();
        }
        if (self->m_goOn && self->m_asked.elapsed() >= 50) {
            self->m_asked.restart();
            if (!self->m_goOn()) {
                self->m_cancelled = true;
                return 0;
            }
        }
        if (self->m_waiting.elapsed() >= kLockWaitMs)
            return 0;
        // Another workstation that saves again and again holds the lock
        // nearly all the time; a short wait catches the moments between
        // its saves.
        sqlite3_sleep(1);
        return 1;
    }

    std::vector<sqlite3*> m_connections;
    std::function<bool()> m_goOn;
    QElapsedTimer m_waiting;
    QElapsedTimer m_asked;
    bool m_cancelled = false;
};

// One connection of the engine, closed when it goes out of scope.
class Connection {
public:
    Connection(const QString& file, int flags)
    {
        const int rc = sqlite3_open_v2(QFile::encodeName(file).constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
            sqlite3_close(m_db);
            m_db = nullptr;
            throw Database::translate(rc, detail,
                                      QStringLiteral("Die Datei „%1“ konnte nicht geöffnet werden.").arg(native(file)));
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_timeout(m_db, kLockWaitMs);
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* handle() const { return m_db; }
    QString error() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    // Runs a statement and hands back the first `columns` columns of every
    // row, one after the other. Returns the engine's result code.
    int query(const char* sql, QStringList* rows, int columns = 1)
    {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; rows && c < columns; ++c)
                *rows << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        }
        sqlite3_finalize(st);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }
    // The first column of the first row as a number; 0 when there is none.
    qint64 number(const char* sql)
    {
        QStringList rows;
        query(sql, &rows);
        return rows.value(0).toLongLong();
    }

private:
    sqlite3* m_db = nullptr;
};

// A step of the engine's online backup from one connection into another,
// with the pages done and in all.
class PageCopy {
public:
    PageCopy(Connection& from, Connection& to)
    {
        m_backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
        if (!m_backup)
            throw Database::translate(sqlite3_extended_errcode(to.handle()), to.error());
    }
    // Unfinished, the copy is rolled back: the target stays as it was.
    ~PageCopy() { finish(); }
    PageCopy(const PageCopy&) = delete;
    PageCopy& operator=(const PageCopy&) = delete;

    int step(int pages) { return sqlite3_backup_step(m_backup, pages); }
    qint64 remaining() const { return sqlite3_backup_remaining(m_backup); }
    qint64 total() const { return sqlite3_backup_pagecount(m_backup); }
    int finish()
    {
        const int rc = m_backup ? sqlite3_backup_finish(m_backup) : SQLITE_OK;
        m_backup = nullptr;
        return rc;
    }

private:
    sqlite3_backup* m_backup = nullptr;
};

// The error of a failed step of a copy into `target`: a full disk or a
// size limit where `target` lies is named as such.
DbError copyFailure(Connection& to, int rc, const QString& detail, const QString& target, qint64 size)
{
    const int code = rc & 0xff;
    if (code == SQLITE_FULL || code == SQLITE_IOERR) {
        const Shortage shortage = storageShortage(sqlite3_system_errno(to.handle()), target);
        if (shortage != Shortage::None)
            return storageFailure(shortage, target, size);
    }
    return Database::translate(rc, detail);
}

// One step of `copy` over `pages` pages (-1: all; 0: none, it only takes
// the target's lock), waiting up to kLockWaitMs for a lock held elsewhere
// and asking `ask` now and then whether to go on. Returns the engine's code
// of the step.
int stepWaiting(PageCopy& copy, int pages, const LockWait& wait, const std::function<bool()>& ask,
                const QString& cancelText)
{
    QElapsedTimer blocked;
    blocked.start();
    for (;;) {
        const int rc = copy.step(pages);
        if (wait.cancelled())
            throw CopyCancelled(cancelText);
        const int code = rc & 0xff;
        if (code != SQLITE_BUSY && code != SQLITE_LOCKED)
            return rc;
        if (blocked.elapsed() > kLockWaitMs)
            throw Database::translate(rc, QString());
        if (!ask())
            throw CopyCancelled(cancelText);
        sqlite3_sleep(50);
    }
}

// Runs `copy` on until it is done, kPagesPerStep pages a step. Writes
// made elsewhere during a copy start it again from the beginning; after a
// few restarts the rest is copied in one step. The
// progress callback hears (`offset` + pages done, `offset` + pages in
// all + `more`) and may cancel, also while a lock is waited for.
qint64 runCopy(PageCopy& copy, Connection& from, Connection& to, const QString& target, const BackupProgress& progress,
               qint64 offset, qint64 more, const QString& cancelText)
{
    qint64 done = 0;
    qint64 total = copy.total();
    const std::function<bool()> ask = [&] { return !progress || progress(offset + done, offset + total + more); };
    LockWait wait({from.handle(), to.handle()}, ask);
    int restarts = 0;
    qint64 lastRemaining = -1;
    for (;;) {
        const int rc =
            stepWaiting(copy, restarts >= kRestartsBeforeOneStep ? -1 : kPagesPerStep, wait, ask, cancelText);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_OK)
            throw copyFailure(to, rc, to.error().isEmpty() ? from.error() : to.error(), target,
                              copy.total() * from.number("PRAGMA page_size"));
        const qint64 remaining = copy.remaining();
        total = copy.total();
        if (lastRemaining >= 0 && remaining > lastRemaining)
            ++restarts;
        lastRemaining = remaining;
        done = total - remaining;
        if (!ask())
            throw CopyCancelled(cancelText);
    }
    total = copy.total();
    const int rc = copy.finish();
    if (rc != SQLITE_OK)
        throw copyFailure(to, rc, to.error(), target, total * from.number("PRAGMA page_size"));
    return total;
}

// Copies every page of `from` into `to` with the online backup. Returns
// the number of pages.
qint64 copyPages(Connection& from, Connection& to, const QString& target, const BackupProgress& progress,
                 const QString& cancelText)
{
    PageCopy copy(from, to);
    return runCopy(copy, from, to, target, progress, 0, 0, cancelText);
}

// The columns of every Velmora table, from the schema itself.
QHash<QString, QStringList> schemaColumns()
{
    Connection memory(QStringLiteral(":memory:"), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const QByteArray sql = schemaSql().toUtf8();
    if (sqlite3_exec(memory.handle(), sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QStringLiteral("Die Tabellenbeschreibung des Programms ist fehlerhaft: %1").arg(memory.error()));
    QHash<QString, QStringList> columns;
    for (const QString& table : schemaTables()) {
        QStringList names;
        memory.query(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table).toUtf8().constData(),
                     &names);
        columns.insert(table, names);
    }
    return columns;
}

// The CHECK rules a CREATE TABLE statement states, each the parenthesised
// expression after a CHECK, found on the statement's tokens so that strings,
// quoted names and comments never count. None when a CHECK is not followed
// by a complete parenthesised expression.
std::optional<QStringList> checkRules(const QString& sql)
{
    struct Token {
        qsizetype start;
        qsizetype length;
        bool word;
    };
    QList<Token> tokens;
    const qsizetype n = sql.size();
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() > 127; };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const qsizetype start = i;
        if (c.isSpace()) {
            ++i;
        } else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-') {
            i = sql.indexOf(u'\n', i);
            i = i < 0 ? n : i + 1;
        } else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*') {
            i = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = i < 0 ? n : i + 2;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            // A doubled quote stands for itself; brackets have no escape.
            const QChar close = c == u'[' ? QChar(u']') : c;
            for (++i; i < n; ++i) {
                if (sql[i] != close)
                    continue;
                if (close != u']' && i + 1 < n && sql[i + 1] == close) {
                    ++i;
                    continue;
                }
                break;
            }
            i = std::min(i + 1, n);
            tokens.append({start, i - start, false});
        } else if (isWordChar(c)) {
            while (i < n && isWordChar(sql[i]))
                ++i;
            tokens.append({start, i - start, true});
        } else {
            ++i;
            tokens.append({start, 1, false});
        }
    }
    auto text = [&](qsizetype t) { return QStringView(sql).mid(tokens[t].start, tokens[t].length); };

    QStringList rules;
    for (qsizetype t = 0; t < tokens.size(); ++t) {
        if (!tokens[t].word || text(t).compare(u"CHECK", Qt::CaseInsensitive) != 0)
            continue;
        if (t + 1 >= tokens.size() || text(t + 1) != u"(")
            return std::nullopt;
        int depth = 0;
        qsizetype end = -1;
        for (qsizetype u = t + 1; u < tokens.size() && end < 0; ++u) {
            if (text(u) == u"(")
                ++depth;
            else if (text(u) == u")" && --depth == 0)
                end = u;
        }
        if (end < 0)
            return std::nullopt;
        rules << sql.mid(tokens[t + 1].start, tokens[end].start + 1 - tokens[t + 1].start);
        t = end;
    }
    return rules;
}

// Lets a statement read and call functions, nothing else: the rules come
// from the file being checked.
int onlyReading(void*, int action, const char*, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

// Asks a callback now and then, during the engine's work on a connection
// and while waiting, whether to go on.
class Asking {
public:
    Asking(sqlite3* db, std::function<bool()> goOn) : m_db(db), m_goOn(std::move(goOn))
    {
        if (!m_goOn)
            return;
        m_since.start();
        sqlite3_progress_handler(
            m_db, 50000,
            [](void* data) -> int {
                auto* self = static_cast<Asking*>(data);
                if (self->m_since.elapsed() < 50)
                    return 0;
                return self->goOn() ? 0 : 1;
            },
            this);
    }
    ~Asking()
    {
        if (m_goOn)
            sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
    }
    Asking(const Asking&) = delete;
    Asking& operator=(const Asking&) = delete;

    bool goOn()
    {
        m_since.restart();
        if (m_goOn && !m_cancelled && !m_goOn())
            m_cancelled = true;
        return !m_cancelled;
    }
    bool cancelled() const { return m_cancelled; }

private:
    sqlite3* m_db;
    std::function<bool()> m_goOn;
    QElapsedTimer m_since;
    bool m_cancelled = false;
};

// Checks the database `file`, open on `db`: the engine's integrity check
// (structure of every table and index, every index against its table, NOT
// NULL), every table's CHECK rules, and every Velmora table and column.
// Throws UnsoundDatabase saying what is wrong, CopyCancelled with
// `cancelText` when `goOn` (if given) returns false.
//
// The integrity check runs on a second connection in a thread of its own
// with the evaluation of CHECK rules left out, while this thread evaluates
// the rules in one scan per table: within the integrity check the engine
// builds the value list of every "IN (…)" in a rule anew for every row,
// which made the check several times as long as the rest of it.
void checkDatabase(Connection& db, const QString& file, const std::function<bool()>& goOn, const QString& cancelText)
{
    Asking asking(db.handle(), goOn);
    // A statement stopped by a cancel fails too: that is no fault of the file.
    auto refuse = [&](const QString& why) {
        if (asking.cancelled())
            throw CopyCancelled(cancelText);
        throw UnsoundDatabase(QStringLiteral("„%1“ ist keine intakte Velmora-Datenbank: %2").arg(native(file), why));
    };
    QStringList tables; // name and statement of every table, in turn
    int rc = db.query("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql IS NOT NULL", &tables, 2);
    if (rc != SQLITE_OK)
        refuse(QStringLiteral("die Datei lässt sich nicht als Datenbank lesen (%1).").arg(db.error()));

    struct Outcome {
        int rc = SQLITE_OK;
        QStringList problems;
        QString error;
    };
    // `file` names the file for the messages; a copy is still under its
    // scratch name.
    Connection structureDb(QFile::decodeName(sqlite3_db_filename(db.handle(), "main")), SQLITE_OPEN_READONLY);
    structureDb.query("PRAGMA ignore_check_constraints = ON", nullptr);
    std::future<Outcome> structure = std::async(std::launch::async, [&structureDb] {
        Outcome outcome;
        outcome.rc = structureDb.query("PRAGMA integrity_check(20)", &outcome.problems);
        if (outcome.rc != SQLITE_OK)
            outcome.error = structureDb.error();
        return outcome;
    });
    // Leaving early (cancelled, or an error) stops the integrity check
    // rather than waiting for it.
    struct Stop {
        sqlite3* db;
        std::future<Outcome>* running;
        ~Stop()
        {
            if (running->valid())
                sqlite3_interrupt(db);
        }
    } stop{structureDb.handle(), &structure};

    QStringList problems;
    for (qsizetype t = 0; t + 1 < tables.size(); t += 2) {
        const QString& name = tables[t];
        const QString& sql = tables[t + 1];
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
            sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            continue;
        const std::optional<QStringList> rules = checkRules(sql);
        if (!rules) {
            problems << QStringLiteral("Die Prüfregeln der Tabelle %1 lassen sich nicht lesen.").arg(name);
            continue;
        }
        if (rules->isEmpty())
            continue;
        // A rule is broken where it is false; NULL passes, as on writing.
        const QString scan =
            QStringLiteral("SELECT 1 FROM \"%1\" WHERE NOT %2 LIMIT 1")
                .arg(QString(name).replace(u'"', QLatin1String("\"\"")), rules->join(QLatin1String(" OR NOT ")));
        const QByteArray utf8 = scan.toUtf8();
        sqlite3_stmt* st = nullptr;
        const char* tail = nullptr;
        sqlite3_set_authorizer(db.handle(), onlyReading, nullptr);
        rc = sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &st, &tail);
        sqlite3_set_authorizer(db.handle(), nullptr, nullptr);
        if (rc == SQLITE_OK && (!st || QByteArray(tail).trimmed().size() > 0 || !sqlite3_stmt_readonly(st)))
            rc = SQLITE_ERROR;
        if (rc == SQLITE_OK) {
            rc = sqlite3_step(st);
            if (rc == SQLITE_ROW)
                problems << QStringLiteral("Die Tabelle %1 enthält Zeilen, die ihre Prüfregeln verletzen.").arg(name);
        }
        const QString error = db.error();
        sqlite3_finalize(st);
        if (asking.cancelled())
            throw CopyCancelled(cancelText);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            problems
                << QStringLiteral("Die Prüfregeln der Tabelle %1 lassen sich nicht auswerten (%2).").arg(name, error);
    }

    while (structure.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (!asking.goOn())
            throw CopyCancelled(cancelText);
    }
    const Outcome outcome = structure.get();
    if (outcome.rc != SQLITE_OK)
        refuse(QStringLiteral("die Prüfung der Datei ist gescheitert (%1).").arg(outcome.error));
    if (outcome.problems != QStringList{QStringLiteral("ok")})
        problems = outcome.problems + problems;
    if (!problems.isEmpty())
        refuse(QStringLiteral("die Prüfung hat Schäden gefunden:\n%1").arg(problems.join(QLatin1Char('\n'))));

    QSet<QString> present;
    for (qsizetype t = 0; t < tables.size(); t += 2)
        present.insert(tables[t].toLower());
    const QHash<QString, QStringList> expected = schemaColumns();
    QStringList missing;
    const QStringList original = originalSchemaTables();
    for (const QString& table : schemaTables()) {
        if (!present.contains(table.toLower())) {
            // A table a later version added comes at the database's next opening.
            if (original.contains(table))
                missing << QStringLiteral("die Tabelle %1").arg(table);
            continue;
        }
        QStringList have;
        db.query(QStringLiteral("SELECT lower(name) FROM pragma_table_info('%1')").arg(table).toUtf8().constData(),
                 &have);
        for (const QString& column : expected.value(table)) {
            if (!have.contains(column.toLower()))
                missing << QStringLiteral("die Spalte %1.%2").arg(table, column);
        }
    }
    if (!missing.isEmpty())
        refuse(QStringLiteral("es fehlen %1.").arg(missing.join(QStringLiteral(", "))));
}

// checkDatabase on a copy of `pages` pages; the progress callback hears
// (pages, pages) now and then and may cancel.
void verifyCopy(Connection& db, const QString& file, qint64 pages, const BackupProgress& progress,
                const QString& cancelText)
{
    if (!progress) {
        checkDatabase(db, file, {}, cancelText);
        return;
    }
    if (!progress(pages, pages))
        throw CopyCancelled(cancelText);
    checkDatabase(
        db, file, [&] { return progress(pages, pages); }, cancelText);
}

// Opens a database file for reading, without ever writing to it. A file
// that may be written is opened read-write all the same, so that the engine
// can roll back what a crashed workstation left half done before it reads.
Connection openSource(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        throw DbError(QStringLiteral("Die Datenbankdatei „%1“ wurde nicht gefunden.").arg(native(file)),
                      DbError::Kind::Missing);
    return Connection(file, info.isWritable() ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
}

bool renameOver(const QString& from, const QString& to, QString* detail)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).constData()),
                            std::filesystem::path(QFile::encodeName(to).constData()), ec);
    if (ec)
        *detail = QString::fromLocal8Bit(ec.message().c_str());
    return !ec;
}

// The scratch file a copy into `target` grows under: hidden, beside it.
QString scratchTemplate(const QString& target)
{
    const QFileInfo info(target);
    return QDir(info.absolutePath()).filePath(QStringLiteral(".%1-XXXXXX").arg(info.fileName()));
}

// Whether another copy holds a lock on the scratch file `file` right now.
bool lockedByOthers(const QString& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return true;
    }
    // No waiting: a copy under way holds its lock all along.
    const int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) & 0xff;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Removes the scratch files of copies into `folder` that were cut off (the
// program was ended during the copy): hidden files named after a database
// file (or `targetName`) with a dash and six letters or digits, untouched
// for a minute and not locked by a copy under way.
void removeStaleScratch(const QString& folder, const QString& targetName)
{
    static const QRegularExpression ours(QStringLiteral("^\\.(.+)-[A-Za-z0-9]{6}$"));
    const QDateTime untouchedSince = QDateTime::currentDateTimeUtc().addSecs(-60);
    const QFileInfoList candidates =
        QDir(folder).entryInfoList({QStringLiteral(".*-??????")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& info : candidates) {
        const QRegularExpressionMatch match = ours.match(info.fileName());
        if (!match.hasMatch())
            continue;
        const QString name = match.captured(1);
        if (name != targetName && !name.endsWith(QLatin1String(".mdb"), Qt::CaseInsensitive))
            continue;
        if (info.lastModified().toUTC() > untouchedSince || lockedByOthers(info.absoluteFilePath()))
            continue;
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(info.absoluteFilePath() + QLatin1String(suffix));
    }
}

// Copies `from` into `scratch`, a new file nobody else uses, in the
// rollback-journal mode whatever the source uses, and checks the copy if
// `verify` (`target` names it in the messages). Returns the pages copied.
qint64 copyInto(Connection& from, const QString& scratch, const QString& target, bool verify,
                const BackupProgress& progress, const QString& cancelText)
{
    Connection to(scratch, SQLITE_OPEN_READWRITE);
    // A new file that nobody else sees needs no journal.
    to.query("PRAGMA journal_mode = OFF", nullptr);
    const qint64 pages = copyPages(from, to, scratch, progress, cancelText);
    // The copy has taken over the source's header, and with it the
    // write-ahead log of a source that uses one; a shared database must
    // not, and a copy is what a database may be made from again.
    QStringList mode;
    to.query("PRAGMA journal_mode", &mode);
    if (mode.value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        mode.clear();
        const int rc = to.query("PRAGMA journal_mode = DELETE", &mode);
        if (rc != SQLITE_OK || mode.value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            throw Database::translate(rc == SQLITE_OK ? SQLITE_ERROR : rc, to.error());
    }
    if (verify) {
        // The read lock held through the check shows a later copy into
        // this folder that the scratch file is in use.
        to.query("BEGIN", nullptr);
        to.query("SELECT count(*) FROM sqlite_master", nullptr);
        verifyCopy(to, target, pages, progress, cancelText);
    }
    return pages;
}

} // namespace

void verifyDatabaseFile(const QString& file)
{
    const QFileInfo info(file);
    if (info.isDir())
        throw DbError(QStringLiteral("„%1“ ist ein Ordner, keine Datenbankdatei.").arg(native(file)),
                      DbError::Kind::NotADatabase);
    if (!info.exists() || !info.isFile())
        throw DbError(QStringLiteral("Die Datei „%1“ wurde nicht gefunden.").arg(native(file)), DbError::Kind::Missing);
    try {
        Connection db(file, SQLITE_OPEN_READONLY);
        checkDatabase(db, file, {}, QString());
    } catch (const UnsoundDatabase&) {
        throw;
    } catch (const DbError& error) {
        throw UnsoundDatabase(
            QStringLiteral("„%1“ ist keine intakte Velmora-Datenbank.\n%2").arg(native(file), error.message()));
    }
}

namespace {

void copyToNewFile(const QString& source, const QString& target, bool replace, const BackupProgress& progress,
                   bool verify, const QString& failedText)
{
    ignoreFileSizeSignal();
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir())
        throw DbError(
            QStringLiteral("„%1“ ist ein Ordner; die Sicherung braucht einen Dateinamen.").arg(native(target)));
    if (targetInfo.exists() && !replace)
        throw DbError(
            QStringLiteral("Die Datei „%1“ gibt es schon; sie wird nicht überschrieben.").arg(native(target)));
    if (QFileInfo(source).canonicalFilePath() == targetInfo.canonicalFilePath() && targetInfo.exists())
        throw DbError(QStringLiteral("Die Sicherung kann die Datenbank nicht durch sich selbst ersetzen."));
    const QString folder = targetInfo.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw DbError(QStringLiteral("Den Ordner „%1“ gibt es nicht.").arg(native(folder)));

    Connection from = openSource(source);
    removeStaleScratch(folder, targetInfo.fileName());
    // The copy grows under a scratch name beside the target and takes the
    // target's name only when it is complete and checked.
    QTemporaryFile scratch(scratchTemplate(target));
    if (!scratch.open())
        throw DbError(QStringLiteral("Im Ordner „%1“ kann keine Datei angelegt werden: %2")
                          .arg(native(folder), scratch.errorString()),
                      DbError::Kind::ReadOnly);
    scratch.close();
    const QString scratchName = scratch.fileName();
    const QString cancelText = QStringLiteral("Die Datensicherung wurde abgebrochen; es wurde keine Datei angelegt.");
    try {
        copyInto(from, scratchName, target, verify, progress, cancelText);
    } catch (const CopyCancelled&) {
        throw;
    } catch (const DbError& error) {
        throw DbError(failedText.arg(native(target), error.message()), error.kind());
    }
    QString detail;
    if (!renameOver(scratchName, target, &detail))
        throw DbError(QStringLiteral("Die Sicherung konnte nicht unter dem Namen „%1“ abgelegt werden; es wurde "
                                     "keine Datei angelegt.\n\n(%2)")
                          .arg(native(target), detail));
    scratch.setAutoRemove(false);
}

// Writes what is on the disk now.
bool syncToDisk(QFile& file)
{
    if (!file.flush())
        return false;
#if defined(Q_OS_UNIX)
    return ::fsync(file.handle()) == 0;
#else
    return true;
#endif
}

// Writes the database file open on `db` byte for byte to the new file
// `target`. It reads through the engine's own handle of the file: this
// program holds the database's write lock on it, and a handle of its own on
// the database would give that lock up when closed. The progress callback
// hears the bytes done and in all and may cancel.
void keepCopy(Connection& db, const QString& target, const std::function<bool(qint64, qint64)>& goOn,
              const QString& cancelText)
{
    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods)
        throw DbError(QStringLiteral("Die Datenbankdatei lässt sich nicht lesen."));
    sqlite3_int64 size = 0;
    int rc = file->pMethods->xFileSize(file, &size);
    if (rc != SQLITE_OK)
        throw Database::translate(rc, QString());
    QTemporaryFile scratch(scratchTemplate(target));
    if (!scratch.open())
        throw DbError(QStringLiteral("Im Ordner „%1“ kann keine Datei angelegt werden: %2")
                          .arg(native(QFileInfo(target).absolutePath()), scratch.errorString()),
                      DbError::Kind::ReadOnly);
    auto writeFailed = [&](int error) {
        const Shortage shortage = storageShortage(error, scratch.fileName());
        if (shortage != Shortage::None)
            return storageFailure(shortage, target, size);
        return DbError(scratch.errorString());
    };
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 at = 0; at < size;) {
        const int n = static_cast<int>(std::min<qint64>(chunk.size(), size - at));
        rc = file->pMethods->xRead(file, chunk.data(), n, at);
        if (rc != SQLITE_OK)
            throw Database::translate(rc, QString());
        errno = 0;
        if (scratch.write(chunk.constData(), n) != n)
            throw writeFailed(errno);
        at += n;
        if (goOn && !goOn(at, size))
            throw CopyCancelled(cancelText);
    }
    errno = 0;
    if (!syncToDisk(scratch))
        throw writeFailed(errno);
    scratch.close();
    QString detail;
    if (!renameOver(scratch.fileName(), target, &detail))
        throw DbError(detail);
    scratch.setAutoRemove(false);
}

// Takes the write lock on the database `to` for `copy` into it, waiting
// for other workstations as a save does; nothing is copied yet. Returns
// the engine's code when the database cannot be read at all.
int lockTarget(PageCopy& copy, Connection& from, Connection& to, const std::function<bool()>& goOn,
               const QString& cancelText)
{
    const std::function<bool()> ask = [&] { return !goOn || goOn(); };
    LockWait wait({from.handle(), to.handle()}, ask);
    const int rc = stepWaiting(copy, 0, wait, ask, cancelText);
    const int code = rc & 0xff;
    if (rc == SQLITE_OK || code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        return rc;
    throw Database::translate(rc, to.error());
}

// Puts the database `to` back in the rollback-journal mode, which a file
// shared over a network needs; false when the engine cannot read it.
bool rollbackJournal(Connection& to, const QString& file)
{
    QStringList mode;
    int rc = to.query("PRAGMA journal_mode", &mode);
    const int code = rc & 0xff;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
        return false;
    if (rc != SQLITE_OK)
        throw Database::translate(rc, to.error());
    if (mode.value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        return true;
    mode.clear();
    rc = to.query("PRAGMA journal_mode = DELETE", &mode);
    if (rc != SQLITE_OK || mode.value(0).compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        throw DbError(QStringLiteral("Die Datenbank „%1“ wird gerade mit einem Protokoll (WAL) benutzt, das sich "
                                     "nicht umstellen lässt, solange sie geöffnet ist. Schließen Sie Velmora und "
                                     "andere Programme mit dieser Datenbank an allen Arbeitsplätzen und versuchen "
                                     "Sie es dann noch einmal.")
                          .arg(native(file)),
                      DbError::Kind::Locked);
    return true;
}

} // namespace

void backupDatabase(const QString& source, const QString& target, bool replace, const BackupProgress& progress)
{
    copyToNewFile(source, target, replace, progress, true,
                  QStringLiteral("Die Datensicherung nach „%1“ ist gescheitert; es wurde keine Datei angelegt.\n%2"));
}

RestoreResult restoreDatabase(const QString& backup, const QString& folder, const BackupProgress& progress)
{
    ignoreFileSizeSignal();
    // The connection file wins over a file beside it: a restored file would
    // lie there unused while the report said it was back. Refused before the
    // backup is checked, which takes a while.
    if (ServerConfig::presentIn(folder))
        throw DbError(QStringLiteral("Die Datenbank des Ordners „%1“ liegt auf einem Server (%2); eine Sicherung als "
                                     "Datei wird dort nicht benutzt. Stellen Sie die Sicherung in einen anderen Ordner "
                                     "wieder her, oder holen Sie die Datenbank erst mit „velmora-db copy ORDNER "
                                     "--to-folder ORDNER“ zurück in eine Datei.")
                          .arg(native(folder), ServerConfig::fileName()));
    const QFileInfo backupInfo(backup);
    if (backupInfo.isDir())
        throw DbError(QStringLiteral("„%1“ ist ein Ordner, keine Sicherungsdatei. Bitte geben Sie die Datei der "
                                     "Sicherung an.%2")
                          .arg(native(backup), QFileInfo(folder).isFile()
                                                   ? QStringLiteral(" „%1“ ist dagegen eine Datei: Sind Sicherung "
                                                                    "und Datenbankordner vertauscht?")
                                                         .arg(native(folder))
                                                   : QString()),
                      DbError::Kind::Missing);
    if (!backupInfo.exists())
        throw DbError(QStringLiteral("Die Sicherung „%1“ wurde nicht gefunden.").arg(native(backup)),
                      DbError::Kind::Missing);
    if (!QFileInfo(folder).isDir())
        throw DbError(QStringLiteral("Den Ordner „%1“ gibt es nicht.").arg(native(folder)), DbError::Kind::Missing);
    RestoreResult result;
    result.database = QDir(folder).filePath(QStringLiteral("VelmoraData.mdb"));
    if (backupInfo.canonicalFilePath() == QFileInfo(result.database).canonicalFilePath())
        throw DbError(QStringLiteral("Die Sicherung ist die Datenbank selbst; es gibt nichts wiederherzustellen."));
    const bool existed = QFileInfo::exists(result.database);
    const QString unchanged = existed ? QStringLiteral("die Datenbank ist unverändert.")
                                      : QStringLiteral("es wurde keine Datenbank angelegt.");
    const QString cancelText = QStringLiteral("Die Wiederherstellung wurde abgebrochen; %1").arg(unchanged);
    auto failed = [&](const DbError& error) {
        return DbError(QStringLiteral("Die Wiederherstellung ist gescheitert; %1\n%2").arg(unchanged, error.message()),
                       error.kind());
    };

    // The work in one count, in pages of the backup: its checked copy, the
    // copy of the database as it is, the overwrite.
    qint64 pages = 1;
    qint64 keptPages = 0;
    try {
        Connection probe(backup, SQLITE_OPEN_READONLY);
        const qint64 pageSize = std::max<qint64>(probe.number("PRAGMA page_size"), 512);
        pages = std::max<qint64>(probe.number("PRAGMA page_count"), 1);
        keptPages = existed ? (QFileInfo(result.database).size() + pageSize - 1) / pageSize : 0;
    } catch (const DbError&) {
        // The check below says what is wrong with the backup.
    }
    const qint64 total = 2 * pages + keptPages;

    // First a checked copy of the backup beside the database, in the
    // rollback-journal mode: what is checked is what is put in place, and
    // the database is locked only while it is copied from the same drive.
    removeStaleScratch(folder, QStringLiteral("VelmoraData.mdb"));
    QTemporaryFile staged(scratchTemplate(result.database));
    if (!staged.open())
        throw failed(DbError(QStringLiteral("Im Ordner „%1“ kann keine Datei angelegt werden: %2")
                                 .arg(native(folder), staged.errorString()),
                             DbError::Kind::ReadOnly));
    staged.close();
    try {
        Connection from(backup, SQLITE_OPEN_READONLY);
        copyInto(
            from, staged.fileName(), backup, true,
            [&](qint64 done, qint64) { return !progress || progress(std::min(done, pages), total); }, cancelText);
    } catch (const CopyCancelled&) {
        throw;
    } catch (const DbError& error) {
        if (error.kind() == DbError::Kind::Full || error.kind() == DbError::Kind::ReadOnly)
            throw failed(error);
        if (dynamic_cast<const UnsoundDatabase*>(&error))
            throw;
        throw UnsoundDatabase(
            QStringLiteral("„%1“ ist keine intakte Velmora-Datenbank.\n%2").arg(native(backup), error.message()));
    }

    if (!existed) {
        try {
            Connection from(staged.fileName(), SQLITE_OPEN_READONLY);
            Connection to(result.database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copyPages(
                from, to, result.database,
                [&](qint64 done, qint64 all) { return !progress || progress(pages + done, pages + all); }, cancelText);
        } catch (const DbError& error) {
            QFile::remove(result.database);
            QFile::remove(result.database + QStringLiteral("-journal"));
            if (dynamic_cast<const CopyCancelled*>(&error))
                throw;
            throw failed(error);
        }
        return result;
    }

    // The database as it is now stays beside it.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    result.keptFile = QDir(folder).filePath(QStringLiteral("VelmoraData vor Wiederherstellung %1.mdb").arg(stamp));
    for (int n = 2; QFileInfo::exists(result.keptFile); ++n)
        result.keptFile =
            QDir(folder).filePath(QStringLiteral("VelmoraData vor Wiederherstellung %1 (%2).mdb").arg(stamp).arg(n));
    const QFile::Permissions permissions = QFile::permissions(result.database);
    bool readable = true;
    bool restored = false;
    try {
        // The copy of the database and the overwrite are made under one
        // write lock: a colleague's save lands before both, and so in the
        // kept copy, or waits and lands in the restored database.
        Connection to(result.database, SQLITE_OPEN_READWRITE);
        Connection from(staged.fileName(), SQLITE_OPEN_READONLY);
        // The whole overwrite reads one state of the copy, and the lock held
        // on it shows a later copy into this folder that it is in use.
        from.query("BEGIN", nullptr);
        from.query("SELECT count(*) FROM sqlite_master", nullptr);
        readable = rollbackJournal(to, result.database);
        if (readable) {
            PageCopy copy(from, to);
            readable =
                lockTarget(
                    copy, from, to, [&] { return !progress || progress(pages, total); }, cancelText) == SQLITE_OK;
            if (readable) {
                try {
                    keepCopy(
                        to, result.keptFile,
                        [&](qint64 done, qint64 all) {
                            return !progress || progress(pages + done * keptPages / std::max<qint64>(all, 1), total);
                        },
                        cancelText);
                    QFile::setPermissions(result.keptFile, permissions);
                } catch (const CopyCancelled&) {
                    throw;
                } catch (const DbError& error) {
                    throw DbError(QStringLiteral("Die bisherige Datenbank konnte nicht nach „%1“ beiseitegelegt "
                                                 "werden.\n%2")
                                      .arg(native(result.keptFile), error.message()),
                                  error.kind());
                }
                try {
                    runCopy(copy, from, to, result.database, progress, pages + keptPages, 0, cancelText);
                } catch (const DbError&) {
                    // Not written: the database is as it was, and so is its copy.
                    QFile::remove(result.keptFile);
                    throw;
                }
                restored = true;
                // Too late to cancel: the restored data are in place.
                verifyCopy(to, result.database, pages, {}, cancelText);
            }
        }
    } catch (const CopyCancelled&) {
        throw;
    } catch (const DbError& error) {
        if (!restored)
            throw failed(error);
        throw DbError(QStringLiteral("Die wiederhergestellte Datenbank besteht die Prüfung nicht. Die bisherige liegt "
                                     "unter „%1“.\n%2")
                          .arg(native(result.keptFile), error.message()),
                      error.kind());
    }
    if (readable)
        return result;

    // A file the engine cannot read at all is kept byte for byte, and the
    // checked copy takes its place as a new file.
    if (!QFile::copy(result.database, result.keptFile))
        throw DbError(QStringLiteral("Die bisherige Datenbank konnte nicht nach „%1“ beiseitegelegt werden; sie ist "
                                     "unverändert.")
                          .arg(native(result.keptFile)));
    QString detail;
    if (!renameOver(staged.fileName(), result.database, &detail))
        throw failed(DbError(detail));
    staged.setAutoRemove(false);
    // Everyone who could use the old file can use the new one.
    QFile::setPermissions(result.database, permissions);
    return result;
}

} // namespace velmora
