#include "backup.h"

#include "database.h"
#include "schema.h"
#include "serverconfig.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <system_error>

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

private:
    sqlite3* m_db = nullptr;
};

// Copies every page of `from` into `to` with the online backup. Returns
// the number of pages.
qint64 copyPages(Connection& from, Connection& to, const BackupProgress& progress, const QString& cancelText)
{
    sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!backup)
        throw Database::translate(sqlite3_extended_errcode(to.handle()), to.error());
    int restarts = 0;
    int lastRemaining = -1;
    QElapsedTimer blocked;
    blocked.start();
    for (;;) {
        const int pages = restarts >= kRestartsBeforeOneStep ? -1 : kPagesPerStep;
        const int rc = sqlite3_backup_step(backup, pages);
        if (rc == SQLITE_DONE)
            break;
        const int code = rc & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
            if (blocked.elapsed() > kLockWaitMs) {
                sqlite3_backup_finish(backup);
                throw Database::translate(rc, QString());
            }
            sqlite3_sleep(50);
            continue;
        }
        if (rc != SQLITE_OK) {
            sqlite3_backup_finish(backup);
            throw Database::translate(rc, to.error().isEmpty() ? from.error() : to.error());
        }
        blocked.restart();
        const int remaining = sqlite3_backup_remaining(backup);
        const int total = sqlite3_backup_pagecount(backup);
        if (lastRemaining >= 0 && remaining > lastRemaining)
            ++restarts;
        lastRemaining = remaining;
        if (progress && !progress(total - remaining, total)) {
            sqlite3_backup_finish(backup);
            throw CopyCancelled(cancelText);
        }
    }
    const qint64 pages = sqlite3_backup_pagecount(backup);
    const int rc = sqlite3_backup_finish(backup);
    if (rc != SQLITE_OK)
        throw Database::translate(rc, to.error());
    return pages;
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
        memory.query(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table).toUtf8().constData(), &names);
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
void checkDatabase(Connection& db, const QString& file, const std::function<bool()>& goOn,
                   const QString& cancelText)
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
        if (name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive)
            || sql.startsWith(QLatin1String("CREATE VIRTUAL"), Qt::CaseInsensitive))
            continue;
        const std::optional<QStringList> rules = checkRules(sql);
        if (!rules) {
            problems << QStringLiteral("Die Prüfregeln der Tabelle %1 lassen sich nicht lesen.").arg(name);
            continue;
        }
        if (rules->isEmpty())
            continue;
        // A rule is broken where it is false; NULL passes, as on writing.
        const QString scan = QStringLiteral("SELECT 1 FROM \"%1\" WHERE NOT %2 LIMIT 1")
                                 .arg(QString(name).replace(u'"', QLatin1String("\"\"")),
                                      rules->join(QLatin1String(" OR NOT ")));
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
            problems << QStringLiteral("Die Prüfregeln der Tabelle %1 lassen sich nicht auswerten (%2).").arg(name, error);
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
    for (const QString& table : schemaTables()) {
        if (!present.contains(table.toLower())) {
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
    checkDatabase(db, file, [&] { return progress(pages, pages); }, cancelText);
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

} // namespace

void verifyDatabaseFile(const QString& file)
{
    const QFileInfo info(file);
    if (!info.exists() || !info.isFile())
        throw DbError(QStringLiteral("Die Datei „%1“ wurde nicht gefunden.").arg(native(file)), DbError::Kind::Missing);
    try {
        Connection db(file, SQLITE_OPEN_READONLY);
        checkDatabase(db, file, {}, QString());
    } catch (const UnsoundDatabase&) {
        throw;
    } catch (const DbError& error) {
        throw UnsoundDatabase(QStringLiteral("„%1“ ist keine intakte Velmora-Datenbank.\n%2").arg(native(file), error.message()));
    }
}

namespace {

void copyToNewFile(const QString& source, const QString& target, bool replace, const BackupProgress& progress,
                   bool verify, const QString& failedText)
{
    const QFileInfo targetInfo(target);
    if (targetInfo.isDir())
        throw DbError(QStringLiteral("„%1“ ist ein Ordner; die Sicherung braucht einen Dateinamen.").arg(native(target)));
    if (targetInfo.exists() && !replace)
        throw DbError(QStringLiteral("Die Datei „%1“ gibt es schon; sie wird nicht überschrieben.").arg(native(target)));
    if (QFileInfo(source).canonicalFilePath() == targetInfo.canonicalFilePath() && targetInfo.exists())
        throw DbError(QStringLiteral("Die Sicherung kann die Datenbank nicht durch sich selbst ersetzen."));
    const QString folder = targetInfo.absolutePath();
    if (!QFileInfo(folder).isDir())
        throw DbError(QStringLiteral("Den Ordner „%1“ gibt es nicht.").arg(native(folder)));

    Connection from = openSource(source);
    // The copy grows under a scratch name beside the target and takes the
    // target's name only when it is complete and checked.
    QTemporaryFile scratch(QDir(folder).filePath(QStringLiteral(".%1-XXXXXX").arg(targetInfo.fileName())));
    if (!scratch.open())
        throw DbError(QStringLiteral("Im Ordner „%1“ kann keine Datei angelegt werden: %2")
                          .arg(native(folder), scratch.errorString()),
                      DbError::Kind::ReadOnly);
    scratch.close();
    const QString scratchName = scratch.fileName();
    const QString cancelText = QStringLiteral("Die Datensicherung wurde abgebrochen; es wurde keine Datei angelegt.");
    try {
        Connection to(scratchName, SQLITE_OPEN_READWRITE);
        // A new file that nobody else sees needs no journal.
        to.query("PRAGMA journal_mode = OFF", nullptr);
        const qint64 pages = copyPages(from, to, progress, cancelText);
        if (verify)
            verifyCopy(to, target, pages, progress, cancelText);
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

} // namespace

void backupDatabase(const QString& source, const QString& target, bool replace, const BackupProgress& progress)
{
    copyToNewFile(source, target, replace, progress, true,
                  QStringLiteral("Die Datensicherung nach „%1“ ist gescheitert; es wurde keine Datei angelegt.\n%2"));
}

RestoreResult restoreDatabase(const QString& backup, const QString& folder, const BackupProgress& progress)
{
    // The connection file wins over a file beside it: a restored file would
    // lie there unused while the report said it was back. Refused before the
    // backup is checked, which takes a while.
    if (ServerConfig::presentIn(folder))
        throw DbError(QStringLiteral("Die Datenbank des Ordners „%1“ liegt auf einem Server (%2); eine Sicherung als "
                                     "Datei wird dort nicht benutzt. Stellen Sie die Sicherung in einen anderen Ordner "
                                     "wieder her, oder holen Sie die Datenbank erst mit „velmora-db copy ORDNER "
                                     "--to-folder ORDNER“ zurück in eine Datei.")
                          .arg(native(folder), ServerConfig::fileName()));
    verifyDatabaseFile(backup);
    if (!QFileInfo(folder).isDir())
        throw DbError(QStringLiteral("Den Ordner „%1“ gibt es nicht.").arg(native(folder)), DbError::Kind::Missing);
    RestoreResult result;
    result.database = QDir(folder).filePath(QStringLiteral("VelmoraData.mdb"));
    if (QFileInfo(backup).canonicalFilePath() == QFileInfo(result.database).canonicalFilePath())
        throw DbError(QStringLiteral("Die Sicherung ist die Datenbank selbst; es gibt nichts wiederherzustellen."));
    const bool existed = QFileInfo::exists(result.database);

    if (existed) {
        // The database as it is now stays beside it.
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
        result.keptFile = QDir(folder).filePath(QStringLiteral("VelmoraData vor Wiederherstellung %1.mdb").arg(stamp));
        for (int n = 2; QFileInfo::exists(result.keptFile); ++n)
            result.keptFile = QDir(folder).filePath(
                QStringLiteral("VelmoraData vor Wiederherstellung %1 (%2).mdb").arg(stamp).arg(n));
        try {
            // As it is: a damaged database is kept as well, unchecked.
            copyToNewFile(result.database, result.keptFile, false, {}, false,
                          QStringLiteral("Die Kopie nach „%1“ ist gescheitert.\n%2"));
        } catch (const DbError&) {
            // A file the engine cannot read at all is kept byte for byte,
            // and the restored database takes its place as a new file.
            if (!QFile::copy(result.database, result.keptFile))
                throw DbError(QStringLiteral("Die bisherige Datenbank konnte nicht nach „%1“ beiseitegelegt "
                                             "werden; sie ist unverändert.")
                                  .arg(native(result.keptFile)));
            const QFile::Permissions permissions = QFile::permissions(result.database);
            copyToNewFile(backup, result.database, true, progress, true,
                          QStringLiteral("Die Wiederherstellung nach „%1“ ist gescheitert; die Datenbank ist "
                                         "unverändert.\n%2"));
            // Everyone who could use the old file can use the new one.
            QFile::setPermissions(result.database, permissions);
            return result;
        }
    }

    const QString cancelText = existed ? QStringLiteral("Die Wiederherstellung wurde abgebrochen; die Datenbank "
                                                        "ist unverändert.")
                                       : QStringLiteral("Die Wiederherstellung wurde abgebrochen; es wurde keine "
                                                        "Datenbank angelegt.");
    auto dropNew = [&] {
        if (!existed) {
            QFile::remove(result.database);
            QFile::remove(result.database + QStringLiteral("-journal"));
        }
    };
    const QString unchanged = existed ? QStringLiteral("die Datenbank ist unverändert.")
                                      : QStringLiteral("es wurde keine Datenbank angelegt.");
    try {
        Connection from(backup, SQLITE_OPEN_READONLY);
        // Into the live file through the engine: its journal makes the
        // overwrite all-or-nothing, and other connections notice it.
        Connection to(result.database, SQLITE_OPEN_READWRITE | (existed ? 0 : SQLITE_OPEN_CREATE));
        qint64 pages = 0;
        try {
            pages = copyPages(from, to, progress, cancelText);
        } catch (const CopyCancelled&) {
            throw;
        } catch (const DbError& error) {
            throw DbError(QStringLiteral("Die Wiederherstellung ist gescheitert; %1\n%2").arg(unchanged, error.message()),
                          error.kind());
        }
        try {
            // Too late to cancel: the restored data are in place.
            verifyCopy(to, result.database, pages, {}, cancelText);
        } catch (const DbError& error) {
            throw DbError(QStringLiteral("Die wiederhergestellte Datenbank besteht die Prüfung nicht.%1\n%2")
                              .arg(existed ? QStringLiteral(" Die bisherige liegt unter „%1“.").arg(native(result.keptFile))
                                           : QString(),
                                   error.message()),
                          error.kind());
        }
    } catch (const DbError&) {
        dropNew();
        throw;
    }
    return result;
}

} // namespace velmora
