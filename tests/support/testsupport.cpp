/*
 * Replaces what surrounds the program during a test: dialogs, shell, settings, databases and a
 * disk that can fill up. ScriptedDialogs takes answers from the front of its queues and records
 * each request, while the install() functions hand ownership to the program and leave the test a
 * reference. TestEnvironment redirects the settings first and then creates databases, either as
 * copies of one template file or as new databases on a PostgreSQL server. Its destructor drops the
 * server databases whose names it has noted.
 */
#include "testsupport.h"

#include "data/database.h"
#include "data/schema.h"
#include "data/serverconfig.h"
#include "data/serverdatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSettings>

#include <libpq-fe.h>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace velmora::test {

Dialogs::Answer ScriptedDialogs::ask(QWidget*, const QString& title, const QString& text, Icon icon, Buttons buttons)
{
    asked.push_back({title, text, icon, buttons});
    // Answers are used strictly in order, one for each question, whatever the question is. An
    // unexpected question therefore takes the answer meant for the next one.
    if (!answers.empty()) {
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    case Buttons::YesNoCancel:
    case Buttons::YesAllNoCancel:
        return Answer::Cancel;
    }
    return Answer::Cancel;
}

QString ScriptedDialogs::openFileName(QWidget*, const QString&, const QString& folder, const QString&)
{
    fileDialogFolders << folder;
    if (fileNames.empty())
        return {};
    QString name = fileNames.front();
    fileNames.pop_front();
    return name;
}

QStringList ScriptedDialogs::openFileNames(QWidget*, const QString&, const QString& folder, const QString&)
{
    fileDialogFolders << folder;
    if (fileLists.empty())
        return {};
    QStringList names = fileLists.front();
    fileLists.pop_front();
    return names;
}

QString ScriptedDialogs::saveFileName(QWidget*, const QString&, const QString& proposed, const QString& filter,
                                      QString* selectedFilter)
{
    proposedNames << proposed;
    savePaths << proposed;
    // File dialogs separate filters with ";;", so the first section is the first filter: "PDF
    // (*.pdf);;Text (*.txt)" gives "PDF (*.pdf)". The filter is reported even when the dialog is
    // then cancelled.
    if (selectedFilter)
        *selectedFilter = saveFilter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0) : saveFilter;
    if (saveNames.empty())
        return {};
    QString name = saveNames.front();
    saveNames.pop_front();
    return name;
}

int ScriptedDialogs::choose(QWidget*, const QString& title, const QString& text, const QStringList& options, int marked)
{
    // Text and options are joined for one comparison: "Wohin?" with the options A and B is
    // recorded as "Wohin?|A|B". The icon and buttons only fill the record, as choose() is given
    // neither.
    chosen.push_back({title, text + QLatin1Char('|') + options.join(QLatin1Char('|')), Icon::Question, Buttons::Ok});
    preselected << marked;
    if (choices.empty())
        return -1;
    const int c = choices.front();
    choices.pop_front();
    return c;
}

bool ScriptedDialogs::setUpPrinter(QWidget*, QPrinter& printer)
{
    printJobs << printer.docName();
    if (printerFiles.empty())
        return false;
    const QString file = printerFiles.front();
    printerFiles.pop_front();
    // An empty name is consumed and cancels this dialog only; the names behind it serve later
    // ones.
    if (file.isEmpty())
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    return true;
}

void ScriptedDialogs::preview(QWidget*, const QString& title, const PreviewPages& pages)
{
    previews << title;
    previewPages = pages.count;
    if (printFromPreview && pages.print)
        pages.print();
    if (previewFile.isEmpty())
        return;
    QPdfWriter writer(previewFile);
    // Resolution and page layout are set before the painter begins, because beginning starts the
    // first page with them. The pages are then painted in the dots per inch they were laid out
    // for.
    writer.setResolution(pages.dpi);
    writer.setPageLayout(pages.pageLayout);
    QPainter painter(&writer);
    for (int page = 0; page < pages.count; ++page) {
        // The painter has already opened the first page, so a new one is started only between
        // pages: three pages need two calls.
        if (page > 0)
            writer.newPage();
        pages.paint(painter, page);
    }
}

bool ScriptedDialogs::askDateRange(QWidget* owner, const QString& title, const QString& text, QDate& from, QDate& to)
{
    // The dates are recorded before an answer can overwrite them, since `from` and `to` carry both
    // the proposal and the result.
    rangesShown << qMakePair(from, to);
    if (rangeDialog)
        return rangeDialog(owner, title, text, from, to);
    if (ranges.empty())
        return true;
    const std::optional<QPair<QDate, QDate>> answer = ranges.front();
    ranges.pop_front();
    if (!answer)
        return false;
    from = answer->first;
    to = answer->second;
    return true;
}

ScriptedDialogs& ScriptedDialogs::install()
{
    auto d = std::make_unique<ScriptedDialogs>();
    // The reference is taken before the move. It stays good afterwards because moving the pointer
    // passes on the ownership and leaves the object where it is.
    ScriptedDialogs& ref = *d;
    Dialogs::install(std::move(d));
    return ref;
}

RecordingShell& RecordingShell::install()
{
    auto s = std::make_unique<RecordingShell>();
    RecordingShell& ref = *s;
    Shell::install(std::move(s));
    return ref;
}

namespace {

// On Windows the settings are the registry, which setPath() does not move:
// each test starts and ends with the program's keys empty instead. The
// Windows suites run one after another in a Wine prefix of their own.
void clearRegistry()
{
#ifdef Q_OS_WIN
    for (const char* key :
         {"HKEY_CURRENT_USER\\Software\\Quillfen\\Velmora", "HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillfen\\Velmora"}) {
        QSettings settings(QString::fromLatin1(key), QSettings::NativeFormat);
        settings.clear();
        settings.sync();
    }
#endif
}

} // namespace

TestEnvironment::TestEnvironment()
{
    clearRegistry();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QDir(m_dir.path()).mkpath(QStringLiteral("user"));
    QDir(m_dir.path()).mkpath(QStringLiteral("system"));
    // setPath() affects only QSettings objects created later, so the environment must exist before
    // the program opens its settings. Both formats and both scopes are redirected.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("user")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_dir.filePath(QStringLiteral("system")));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("user")));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_dir.filePath(QStringLiteral("system")));
}

bool onServer()
{
    return qEnvironmentVariable("VELMORA_TEST_BACKEND") == QLatin1String("postgresql");
}

void refuseChanges(Database& db, const QString& statement, const QString& table, const QString& message)
{
    // The name is built from statement and table, as in "refuse_delete_aufgaben". A second call
    // for the same pair in one database fails because the trigger already exists.
    const QString name = "refuse_" + statement.toLower() + "_" + table.toLower();
    if (db.isServer()) {
        // PostgreSQL triggers can only call a function, so one that raises the message is created
        // first under the same name. SQLite takes the body inside the trigger itself.
        db.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN RAISE EXCEPTION '%2'; END $$")
                    .arg(name, message));
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                    .arg(name, statement, table));
    } else {
        db.exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, '%4'); END")
                    .arg(name, statement, table, message));
    }
}

namespace {

// Runs one statement on the server's maintenance database; fails the test
// run loudly when the server is not there.
void administer(const QByteArray& sql)
{
    // CREATE and DROP DATABASE need a connection to some other database, hence "postgres". Host,
    // port and user are not given here, so libpq takes them from the PG* variables or its
    // defaults.
    PGconn* conn = PQconnectdb("dbname=postgres connect_timeout=5");
    if (PQstatus(conn) != CONNECTION_OK)
        qFatal("Test server not reachable: %s", PQerrorMessage(conn));
    PGresult* r = PQexec(conn, sql.constData());
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        qFatal("%s failed: %s", sql.constData(), PQresultErrorMessage(r));
    PQclear(r);
    PQfinish(conn);
}

} // namespace

TestEnvironment::~TestEnvironment()
{
    clearRegistry();
    // FORCE ends connections still open to the database, which would otherwise make the server
    // refuse the drop. IF EXISTS lets a test drop its database itself.
    for (const QString& name : std::as_const(m_serverDatabases))
        administer("DROP DATABASE IF EXISTS " + name.toUtf8() + " WITH (FORCE)");
}

QString TestEnvironment::createServerDatabaseName(const QByteArray& options)
{
    static int counter = 0;
    // The process number keeps test programs running side by side apart, and the counter separates
    // the databases within one: process 4711 creates velmora_test_4711_1, then
    // velmora_test_4711_2.
    const QString name = QStringLiteral("velmora_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++counter);
    administer("CREATE DATABASE " + name.toUtf8() + (options.isEmpty() ? QByteArray() : " " + options));
    // Noted only after the creation succeeded, since administer() ends the program on failure.
    m_serverDatabases << name;
    QString parameters = QStringLiteral("dbname=%1").arg(name);
    for (const char* variable : {"PGHOST", "PGPORT", "PGUSER"}) {
        // Skipping the first two letters turns the variable into the libpq keyword: PGPORT=5433
        // adds " port=5433". Variables that are not set add nothing.
        if (qEnvironmentVariableIsSet(variable))
            parameters += QStringLiteral(" %1=%2").arg(QString::fromLatin1(variable + 2).toLower(),
                                                       qEnvironmentVariable(variable));
    }
    return parameters;
}

namespace {

// The empty database file the tests start from, created once per test
// program: a copy costs no waits for the disk, creating the schema does.
QString templateDatabaseFile()
{
    // Both statics live until the program ends, and the folder is made before the file in it.
    // Later calls return the same path without creating the schema again.
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("VelmoraData.mdb"));
        createDatabaseFile(path);
        return path;
    }();
    return file;
}

} // namespace

QString TestEnvironment::createDatabase(const QString& folder)
{
    const QString dir = folder.isEmpty() ? m_dir.path() : folder;
    QDir().mkpath(dir);
    const QString file = QDir(dir).filePath(QStringLiteral("VelmoraData.mdb"));
    if (onServer()) {
        // No VelmoraData.mdb is written in this case. The connection file in the folder leads to
        // the server database, and the returned path only names the place beside it.
        const ServerConfig config = ServerConfig::fromConnectionString(createServerDatabaseName());
        createServerDatabase(config);
        config.writeFile(ServerConfig::filePathIn(dir));
        return file;
    }
    // A file already there is refused as the program refuses it.
    if (QFileInfo::exists(file) || !QFile::copy(templateDatabaseFile(), file))
        createDatabaseFile(file);
    return file;
}

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : m_folder(folder)
{
    // A mount needs an existing directory to cover.
    QDir().mkpath(folder);
#ifdef Q_OS_LINUX
    const QByteArray size = "size=" + QByteArray::number(bytes);
    // Without root the mount is not even tried. A failure raises no error and only leaves
    // m_mounted false, so a test has to ask mounted() before it relies on the limit.
    m_mounted = geteuid() == 0 &&
                mount("velmora-test", QFile::encodeName(folder).constData(), "tmpfs", 0, size.constData()) == 0;
#else
    Q_UNUSED(bytes);
#endif
}

SmallDisk::~SmallDisk()
{
#ifdef Q_OS_LINUX
    // MNT_DETACH takes the disk out of the folder tree at once, even while a file on it is still
    // open.
    if (m_mounted)
        umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
#endif
}

void SmallDisk::fill() const
{
    QFile filler(QDir(m_folder).filePath(QStringLiteral("füllung")));
    // Unbuffered, so that each write reports a full disk itself instead of leaving the failure to
    // a later flush.
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    // The last partial block.
    while (filler.write(block.constData(), 1) == 1) {
    }
}

} // namespace velmora::test
