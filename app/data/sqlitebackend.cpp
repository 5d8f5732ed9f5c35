#include "data/sqlitebackend.h"

#include "data/collation.h"
#include "data/values.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <mutex>
#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/statvfs.h>
#endif

namespace velmora {

namespace {

// now(): the present moment as a date-time number, as the statements expect.
void sqlNow(sqlite3_context* context, int, sqlite3_value**)
{
    sqlite3_result_double(context, oledate::now());
}

ColumnInfo columnFromDeclaration(const QString& name, const QString& declared, bool notNull, bool pk)
{
    ColumnInfo c;
    c.name = name;
    c.notNull = notNull;
    c.primaryKey = pk;
    const QString type = declared.trimmed().toUpper();
    static const QRegularExpression sized(QStringLiteral(R"(^(?:N?VAR)?(?:CHAR|TEXT)\s*\(\s*(\d+)\s*\)$)"));
    if (pk && type.startsWith(QLatin1String("INTEGER"))) {
        c.type = FieldType::AutoNumber;
    } else if (const auto m = sized.match(type); m.hasMatch()) {
        c.type = FieldType::Text;
        c.size = m.captured(1).toInt();
    } else if (type == QLatin1String("LONGTEXT") || type == QLatin1String("TEXT") || type == QLatin1String("MEMO")) {
        c.type = FieldType::Memo;
    } else if (type.startsWith(QLatin1String("INT"))) {
        c.type = FieldType::Integer;
    } else if (type.startsWith(QLatin1String("DATETIME"))) {
        c.type = FieldType::DateTime;
    } else if (type.startsWith(QLatin1String("CURRENCY"))) {
        c.type = FieldType::Currency;
    } else if (type.startsWith(QLatin1String("BOOL"))) {
        c.type = FieldType::Boolean;
    }
    return c;
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// A write beyond the process's file-size limit raises SIGXFSZ, whose default
// action ends the program on the spot. Ignored, the write fails with EFBIG
// instead, the transaction is rolled back and the user is told.
void ignoreFileSizeSignal()
{
#ifdef SIGXFSZ
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
#endif
}

bool isStorageErrno(int error)
{
#ifdef Q_OS_UNIX
    return error == ENOSPC || error == EFBIG || error == EDQUOT;
#elif defined(Q_OS_WIN)
    // SQLite reports the Windows error there: ERROR_DISK_FULL, ERROR_HANDLE_DISK_FULL.
    return error == 112 || error == 39;
#else
    return error == ENOSPC || error == EFBIG;
#endif
}

} // namespace

SqliteBackend::SqliteBackend(const QString& connectionName, const QString& filePath, int busyTimeoutMs)
    : m_connectionName(connectionName), m_filePath(filePath), m_busyTimeoutMs(busyTimeoutMs)
{
    ignoreFileSizeSignal();
    const QFileInfo info(filePath);
    if (info.isDir())
        throw DbError(QStringLiteral("An der Stelle der Datenbankdatei „%1“ steht ein Ordner. "
                                     "Velmora braucht dort die Datei VelmoraData.mdb.")
                          .arg(filePath),
                      DbError::Kind::NotADatabase);
    if (!info.exists() || !info.isFile())
        throw DbError(QStringLiteral("Die Datenbankdatei „%1“ wurde nicht gefunden.").arg(filePath),
                      DbError::Kind::Missing);
    if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
        throw DbError(QStringLiteral("Die Datenbankdatei „%1“ ist schreibgeschützt. "
                                     "Velmora braucht Schreibrechte auf die Datei und ihren Ordner.")
                          .arg(filePath),
                      DbError::Kind::ReadOnly);

    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
                          ? QSqlDatabase::database(m_connectionName, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    // The file must exist already: opened as a URI with mode=rw, the driver
    // never creates an empty one, even if the file vanished a moment ago.
    db.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    if (!db.open())
        throw translate(db.lastError(), QStringLiteral("Die Datenbank konnte nicht geöffnet werden."));
    try {
        registerFunctions();
    } catch (...) {
        close();
        throw;
    }
}

SqliteBackend::~SqliteBackend()
{
    close();
}

QString SqliteBackend::displayName() const
{
    return QStringLiteral("„%1“").arg(fileName(m_filePath));
}

QSqlDatabase SqliteBackend::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool SqliteBackend::isOpen() const
{
    return m_handle && QSqlDatabase::contains(m_connectionName) && connection().isOpen();
}

void SqliteBackend::close() noexcept
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    m_handle = nullptr;
}

void SqliteBackend::registerFunctions()
{
    QSqlDatabase db = connection();
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("Der Datenbanktreiber liefert keine SQLite-Verbindung."));
    sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
    m_handle = h;
    if (h)
        sqlite3_busy_handler(h, &SqliteBackend::busyHandler, this);
    if (!h ||
        sqlite3_create_function_v2(h, "now", 0, SQLITE_UTF8, nullptr, sqlNow, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw DbError(QStringLiteral("Die Datenbankfunktion now() konnte nicht angelegt werden."));
    // The lists sort texts in German order; the order belongs to this
    // connection only, so the file needs nothing of it.
    if (!registerGermanCollation(h))
        throw DbError(QStringLiteral("Die deutsche Sortierfolge konnte nicht angelegt werden."));
}

int SqliteBackend::busyHandler(void* backend, int attempt)
{
    // Waits for the lock in short steps, and counts the waits. The engine
    // keeps no queue: a workstation that saves again and again takes the
    // lock back the moment after its commit, and a waiter only gets it if
    // it asks in the short gap between two saves. The engine's own busy
    // timeout asks every 100 ms after a while, which let a workstation wait
    // out its whole timeout while two others kept saving; asking every few
    // milliseconds catches those gaps.
    static constexpr int steps[] = {1, 2};
    auto* self = static_cast<SqliteBackend*>(backend);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (attempt == 0) {
        self->m_waitStartedMs = now;
        ++self->m_waits;
    }
    const qint64 left = self->m_busyTimeoutMs - (now - self->m_waitStartedMs);
    if (left <= 0)
        return 0;
    const int step = steps[std::min<int>(attempt, int(std::size(steps)) - 1)];
    sqlite3_sleep(int(std::min<qint64>(step, left)));
    return 1;
}

QStringList SqliteBackend::tableNames()
{
    QSqlQuery q(connection());
    // Reading the catalogue fails on a file that is no database, and waits
    // for (then reports) a writer that keeps the file locked.
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        throw translate(q.lastError(),
                        QStringLiteral("Die Datenbank „%1“ kann nicht gelesen werden.").arg(fileName(m_filePath)));
    QStringList names;
    while (q.next())
        names << q.value(0).toString();
    return names;
}

void SqliteBackend::settle()
{
    // Several workstations may share the file over a network folder, where
    // a write-ahead log does not work; keep the rollback journal.
    QSqlQuery mode(connection());
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode")) || !mode.next())
        throw translate(mode.lastError(),
                        QStringLiteral("Die Datenbank „%1“ kann nicht gelesen werden.").arg(fileName(m_filePath)));
    if (mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        mode.finish();
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode = DELETE")))
            throw translate(
                mode.lastError(),
                QStringLiteral("Die Datenbank „%1“ kann nicht umgestellt werden.").arg(fileName(m_filePath)));
    }
    mode.finish();
    // Lists are reloaded often: keep the pages they read in memory
    // (up to 64 MB) and sort in memory, instead of reading the file again.
    QSqlQuery q(connection());
    for (const char* pragma : {"PRAGMA cache_size = -65536", "PRAGMA temp_store = MEMORY"}) {
        if (!q.exec(QString::fromLatin1(pragma)))
            throw translate(q.lastError(),
                            QStringLiteral("Die Datenbank „%1“ kann nicht gelesen werden.").arg(fileName(m_filePath)));
    }
}

TableInfo SqliteBackend::readTable(const QString& name)
{
    QSqlQuery q(connection());
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(name)))
        throw translate(q.lastError());
    TableInfo t;
    t.name = name;
    while (q.next()) {
        const QString colName = q.value(1).toString();
        ColumnInfo c =
            columnFromDeclaration(colName, q.value(2).toString(), q.value(3).toInt() != 0, q.value(5).toInt() != 0);
        if (c.type == FieldType::AutoNumber)
            t.keyColumn = static_cast<int>(t.columns.size());
        t.columns.push_back(c);
    }
    return t;
}

int SqliteBackend::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(connection());
    if (!q.prepare(sql))
        throw failure(q.lastError(), 0);
    for (const QVariant& v : values)
        q.addBindValue(v.isValid() ? v : QVariant(QMetaType::fromType<QString>()));
    errno = 0;
    if (!q.exec()) {
        const int systemError = errno; // before anything else can change it
        throw failure(q.lastError(), systemError);
    }
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

PackedResult SqliteBackend::read(const QString& statement, const QVariantList& values, const QString& context)
{
    // Read through the engine directly: a list of ten thousand rows is read
    // on every reload, and a copy per value through the generic driver
    // layer costs more than the query itself.
    sqlite3* h = m_handle;
    if (!h)
        throw DbError(QStringLiteral("Es ist keine Datenbank geöffnet."));
    const QByteArray sql = statement.toUtf8();
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(h, sql.constData(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK || !st) {
        const QString detail = st ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("keine Abfrage");
        sqlite3_finalize(st);
        throw translate(rc == SQLITE_OK ? SQLITE_ERROR : sqlite3_extended_errcode(h), detail, context);
    }
    auto finalize = qScopeGuard([st] { sqlite3_finalize(st); }); // ends the read: no lock stays held
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& v = values[i];
        const int at = i + 1;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(st, at);
        } else if (v.metaType() == QMetaType::fromType<double>()) {
            rc = sqlite3_bind_double(st, at, v.toDouble());
        } else if (v.metaType() == QMetaType::fromType<int>() || v.metaType() == QMetaType::fromType<qlonglong>() ||
                   v.metaType() == QMetaType::fromType<bool>()) {
            rc = sqlite3_bind_int64(st, at, v.toLongLong());
        } else {
            const QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(st, at, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            throw translate(rc, QString::fromUtf8(sqlite3_errmsg(h)), context);
    }

    PackedResult result;
    const int stored = sqlite3_column_count(st);
    result.names.reserve(stored);
    for (int i = 0; i < stored; ++i)
        result.names << QString::fromUtf8(sqlite3_column_name(st, i));
    packed::Writer row;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        row.start(stored);
        for (int i = 0; i < stored; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                row.null(i);
                break;
            case SQLITE_INTEGER:
                row.integer(i, sqlite3_column_int64(st, i));
                break;
            case SQLITE_FLOAT:
                row.real(i, sqlite3_column_double(st, i));
                break;
            case SQLITE_BLOB:
                row.bytes(i, packed::Blob, static_cast<const char*>(sqlite3_column_blob(st, i)),
                          sqlite3_column_bytes(st, i));
                break;
            default:
                row.bytes(i, packed::Text, reinterpret_cast<const char*>(sqlite3_column_text(st, i)),
                          sqlite3_column_bytes(st, i));
                break;
            }
        }
        result.rows.push_back(row.take());
    }
    if (rc != SQLITE_DONE)
        throw failure(sqlite3_extended_errcode(h), QString::fromUtf8(sqlite3_errmsg(h)), 0, context);
    return result;
}

void SqliteBackend::begin()
{
    // IMMEDIATE takes the write lock now and waits for it (busy timeout)
    // instead of failing halfway through the change.
    QSqlQuery q(connection());
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw failure(q.lastError(), 0);
}

void SqliteBackend::commit()
{
    // The engine ends a transaction by itself after some failures (a full
    // disk among them); what was written in it is gone, and a commit must
    // not report it as stored.
    if (m_handle && sqlite3_get_autocommit(m_handle))
        throw DbError(QStringLiteral("Die Änderung wurde nicht gespeichert: die Datenbank hat sie nach einem "
                                     "Fehler zurückgenommen."));
    QSqlQuery q(connection());
    errno = 0;
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const int systemError = errno; // before anything else can change it
        const DbError error = failure(q.lastError(), systemError);
        rollback();
        throw error;
    }
}

void SqliteBackend::rollback() noexcept
{
    if (!isOpen())
        return;
    QSqlQuery q(connection());
    q.exec(QStringLiteral("ROLLBACK"));
}

DbError SqliteBackend::translate(const QSqlError& error, const QString& context, int systemError)
{
    const QString detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return translate(error.nativeErrorCode().toInt(), detail, context, systemError);
}

DbError SqliteBackend::translate(int nativeCode, const QString& detail, const QString& context, int systemError)
{
    const int code = nativeCode & 0xff;
    QString text;
    DbError::Kind kind = DbError::Kind::General;
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        text = QStringLiteral("Die Datenbank ist gerade von einem anderen Arbeitsplatz gesperrt. "
                              "Bitte versuchen Sie es in einem Augenblick noch einmal.");
        kind = DbError::Kind::Locked;
        break;
    case SQLITE_NOTADB:
        text = QStringLiteral("Die Datei ist keine Velmora-Datenbank.");
        kind = DbError::Kind::NotADatabase;
        break;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
        text = QStringLiteral("Auf die Datenbank kann nicht geschrieben werden.");
        kind = DbError::Kind::ReadOnly;
        break;
    case SQLITE_CONSTRAINT:
        text = QStringLiteral("Die Datenbank hat den Wert nicht angenommen.");
        kind = DbError::Kind::Validation;
        break;
    case SQLITE_FULL:
        kind = DbError::Kind::Full;
        break;
    case SQLITE_IOERR:
        if (isStorageErrno(systemError))
            kind = DbError::Kind::Full;
        else
            text = QStringLiteral("Fehler der Datenbank.");
        break;
    default:
        text = QStringLiteral("Fehler der Datenbank.");
        break;
    }
    if (kind == DbError::Kind::Full)
        return DbError::storageFull(context);
    QString message = context.isEmpty() ? text : context + QLatin1Char('\n') + text;
    if (!detail.trimmed().isEmpty())
        message += QStringLiteral("\n\n(%1)").arg(detail.trimmed());
    return DbError(message, kind);
}

DbError SqliteBackend::failure(const QSqlError& error, int systemError, const QString& context) const
{
    const QString detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return failure(error.nativeErrorCode().toInt(), detail, systemError, context);
}

DbError SqliteBackend::failure(int code, const QString& detail, int systemError, const QString& context) const
{
    // The engine reports a write that hit the limit at its very start as a
    // plain failed write, and does not always keep the errno behind it:
    // look at the disk and the limit themselves.
    if ((code & 0xff) == SQLITE_IOERR && !isStorageErrno(systemError) && storageExhausted())
        systemError = ENOSPC;
    return translate(code, detail, context, systemError);
}

bool SqliteBackend::storageExhausted() const
{
#ifdef Q_OS_UNIX
    if (m_filePath.isEmpty())
        return false;
    // Room for less than a few pages of the file or its journal.
    constexpr qint64 kMargin = 64 * 1024;
    const QFileInfo file(m_filePath);
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const qint64 journal = QFileInfo(m_filePath + QStringLiteral("-journal")).size();
        if (std::max(file.size(), journal) + kMargin >= static_cast<qint64>(limit.rlim_cur))
            return true;
    }
    struct statvfs disk {};
    if (statvfs(QFile::encodeName(file.absolutePath()).constData(), &disk) == 0 &&
        static_cast<qint64>(disk.f_bavail) * static_cast<qint64>(disk.f_frsize) < kMargin)
        return true;
#endif
    return false;
}

} // namespace velmora
