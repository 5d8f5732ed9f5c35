#include "database.h"

#include "collation.h"
#include "schema.h"
#include "values.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <csignal>
#include <mutex>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/statvfs.h>
#endif

namespace velmora {

int TableInfo::indexOf(const QString& column) const
{
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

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
#else
    return error == ENOSPC || error == EFBIG;
#endif
}

} // namespace

Database::Database(const QString& connectionName) : m_connectionName(connectionName) {}

Database::~Database()
{
    close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::connection() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

bool Database::isOpen() const
{
    return QSqlDatabase::contains(m_connectionName) && connection().isOpen();
}

void Database::open(const QString& filePath)
{
    close();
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
    db.setDatabaseName(QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    if (!db.open())
        throw translate(db.lastError(), QStringLiteral("Die Datenbank konnte nicht geöffnet werden."));
    m_filePath = filePath;
    m_waits = 0;
    try {
        registerFunctions();
        // The first statement that reads the file: the one wait for a
        // workstation that holds the file locked, and its message.
        checkUsable();
        tune();
        readLayout();
    } catch (...) {
        close();
        throw;
    }
}

void Database::close()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isOpen())
            db.close();
    }
    m_tables.clear();
    m_transactionDepth = 0;
    m_handle = nullptr;
}

void Database::registerFunctions()
{
    QSqlDatabase db = connection();
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("Der Datenbanktreiber liefert keine SQLite-Verbindung."));
    sqlite3* h = *static_cast<sqlite3* const*>(handle.data());
    m_handle = h;
    if (h)
        sqlite3_busy_handler(h, &Database::busyHandler, this);
    if (!h || sqlite3_create_function_v2(h, "now", 0, SQLITE_UTF8, nullptr, sqlNow, nullptr, nullptr, nullptr) !=
                  SQLITE_OK)
        throw DbError(QStringLiteral("Die Datenbankfunktion now() konnte nicht angelegt werden."));
    // The lists sort texts in German order; the order belongs to this
    // connection only, so the file needs nothing of it.
    if (!registerGermanCollation(h))
        throw DbError(QStringLiteral("Die deutsche Sortierfolge konnte nicht angelegt werden."));
}

int Database::busyHandler(void* database, int attempt)
{
    // Waits as the engine's own busy timeout does, in growing steps, and
    // counts the waits.
    static constexpr int steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    auto* self = static_cast<Database*>(database);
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

void Database::tune()
{
    // Lists are reloaded often: keep the pages they read in memory
    // (up to 64 MB) and sort in memory, instead of reading the file again.
    QSqlQuery q(connection());
    for (const char* pragma : {"PRAGMA cache_size = -65536", "PRAGMA temp_store = MEMORY"}) {
        if (!q.exec(QString::fromLatin1(pragma)))
            throw translate(q.lastError(), QStringLiteral("Die Datenbank „%1“ kann nicht gelesen werden.")
                                               .arg(fileName(m_filePath)));
    }
}

void Database::checkUsable()
{
    QSqlQuery q(connection());
    // Reading the catalogue fails on a file that is no database, and waits
    // for (then reports) a writer that keeps the file locked.
    if (!q.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'")))
        throw translate(q.lastError(), QStringLiteral("Die Datenbank „%1“ kann nicht gelesen werden.")
                                           .arg(fileName(m_filePath)));
    QSet<QString> present;
    while (q.next())
        present.insert(q.value(0).toString().toLower());
    q.finish();
    QStringList missing;
    for (const QString& t : schemaTables()) {
        if (!present.contains(t.toLower()))
            missing << t;
    }
    if (!missing.isEmpty())
        throw DbError((missing.size() == 1
                           ? QStringLiteral("Die Datei „%1“ ist keine Velmora-Datenbank: es fehlt die Tabelle %2.")
                           : QStringLiteral("Die Datei „%1“ ist keine Velmora-Datenbank: es fehlen die Tabellen %2."))
                          .arg(fileName(m_filePath), missing.join(QStringLiteral(", "))),
                      DbError::Kind::NotADatabase);
    // Several workstations may share the file over a network folder, where
    // a write-ahead log does not work; keep the rollback journal.
    QSqlQuery mode(connection());
    if (!mode.exec(QStringLiteral("PRAGMA journal_mode")) || !mode.next())
        throw translate(mode.lastError(), QStringLiteral("Die Datenbank „%1“ kann nicht gelesen werden.")
                                              .arg(fileName(m_filePath)));
    if (mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0) {
        mode.finish();
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode = DELETE")))
            throw translate(mode.lastError(), QStringLiteral("Die Datenbank „%1“ kann nicht umgestellt werden.")
                                                  .arg(fileName(m_filePath)));
    }
}

void Database::readLayout()
{
    m_tables.clear();
    for (const QString& name : schemaTables()) {
        QSqlQuery q(connection());
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(name)))
            throw translate(q.lastError());
        TableInfo t;
        t.name = name;
        while (q.next()) {
            const QString colName = q.value(1).toString();
            ColumnInfo c = columnFromDeclaration(colName, q.value(2).toString(), q.value(3).toInt() != 0,
                                                 q.value(5).toInt() != 0);
            if (c.type == FieldType::AutoNumber)
                t.keyColumn = static_cast<int>(t.columns.size());
            t.columns.push_back(c);
        }
        if (t.keyColumn < 0)
            throw DbError(QStringLiteral("Die Tabelle %1 der Datenbank „%2“ hat keinen Schlüssel.")
                              .arg(name, fileName(m_filePath)),
                          DbError::Kind::NotADatabase);
        m_tables.insert(name.toLower(), t);
    }
}

const TableInfo* Database::table(const QString& name) const
{
    auto it = m_tables.constFind(name.toLower());
    return it == m_tables.constEnd() ? nullptr : &it.value();
}

int Database::exec(const QString& sql, const QVariantList& values)
{
    QSqlQuery q(connection());
    if (!q.prepare(sql))
        throw failure(q.lastError(), 0);
    for (const QVariant& v : values)
        q.addBindValue(v);
    errno = 0;
    if (!q.exec()) {
        const int systemError = errno; // before anything else can change it
        throw failure(q.lastError(), systemError);
    }
    const int affected = q.numRowsAffected();
    q.finish();
    return affected;
}

void Database::begin()
{
    QSqlQuery q(connection());
    if (m_transactionDepth > 0) {
        // Inside a running transaction: a savepoint, undone on its own.
        if (!q.exec(QStringLiteral("SAVEPOINT velmora%1").arg(m_transactionDepth)))
            throw failure(q.lastError(), 0);
        ++m_transactionDepth;
        return;
    }
    // IMMEDIATE takes the write lock now and waits for it (busy timeout)
    // instead of failing halfway through the change.
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        throw failure(q.lastError(), 0);
    m_transactionDepth = 1;
}

void Database::commit()
{
    if (m_transactionDepth == 0)
        return;
    QSqlQuery q(connection());
    if (m_transactionDepth > 1) {
        --m_transactionDepth;
        q.exec(QStringLiteral("RELEASE velmora%1").arg(m_transactionDepth));
        return;
    }
    // The engine ends a transaction by itself after some failures (a full
    // disk among them); what was written in it is gone, and a commit must
    // not report it as stored.
    if (m_handle && sqlite3_get_autocommit(m_handle)) {
        m_transactionDepth = 0;
        throw DbError(QStringLiteral("Die Änderung wurde nicht gespeichert: die Datenbank hat sie nach einem "
                                     "Fehler zurückgenommen."));
    }
    errno = 0;
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const int systemError = errno; // before anything else can change it
        const DbError error = failure(q.lastError(), systemError);
        rollback();
        throw error;
    }
    m_transactionDepth = 0;
}

void Database::rollback() noexcept
{
    if (m_transactionDepth == 0)
        return;
    if (!isOpen()) {
        m_transactionDepth = 0;
        return;
    }
    QSqlQuery q(connection());
    if (m_transactionDepth > 1) {
        // Only this savepoint's part; the transaction around it goes on.
        // (Where the engine already ended the whole transaction, these
        // fail, and the outermost commit reports it.)
        --m_transactionDepth;
        q.exec(QStringLiteral("ROLLBACK TO velmora%1").arg(m_transactionDepth));
        q.exec(QStringLiteral("RELEASE velmora%1").arg(m_transactionDepth));
        return;
    }
    m_transactionDepth = 0;
    q.exec(QStringLiteral("ROLLBACK"));
}

DbError Database::translate(const QSqlError& error, const QString& context, int systemError)
{
    const QString detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return translate(error.nativeErrorCode().toInt(), detail, context, systemError);
}

DbError Database::translate(int nativeCode, const QString& detail, const QString& context, int systemError)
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
    if (kind == DbError::Kind::Full) {
        // The engine's own words ("disk I/O error") would only mislead here.
        text = QStringLiteral("Der Datenträger ist voll, oder die zulässige Dateigröße ist erreicht. Es wurde "
                              "nichts gespeichert.\n\nSchaffen Sie Platz auf dem Laufwerk der Datenbank (oder lassen "
                              "Sie die Grenze für die Dateigröße anheben) und versuchen Sie es dann noch einmal.");
        return DbError(context.isEmpty() ? text : context + QLatin1Char('\n') + text, kind);
    }
    QString message = context.isEmpty() ? text : context + QLatin1Char('\n') + text;
    if (!detail.trimmed().isEmpty())
        message += QStringLiteral("\n\n(%1)").arg(detail.trimmed());
    return DbError(message, kind);
}

DbError Database::failure(const QSqlError& error, int systemError, const QString& context) const
{
    const QString detail = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return failure(error.nativeErrorCode().toInt(), detail, systemError, context);
}

DbError Database::failure(int code, const QString& detail, int systemError, const QString& context) const
{
    // The engine reports a write that hit the limit at its very start as a
    // plain failed write, and does not always keep the errno behind it:
    // look at the disk and the limit themselves.
    if ((code & 0xff) == SQLITE_IOERR && !isStorageErrno(systemError) && storageExhausted())
        systemError = ENOSPC;
    return translate(code, detail, context, systemError);
}

bool Database::storageExhausted() const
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
