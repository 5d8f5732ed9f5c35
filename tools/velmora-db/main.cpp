// velmora-db: creates Velmora databases, in a file or on a server, empty,
// with demo data or with many generated rows for trying the program under
// load; copies a database between a file and a server; backs a database
// file up while others work with it, and puts a backup back.

#include "cmdline.h"
#include "data/backup.h"
#include "data/database.h"
#include "data/databasecopy.h"
#include "data/dberror.h"
#include "data/serverdatabase.h"
#include "dbgen.h"
#include "jet/jetimport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace {

// Parses one command line, runs the one command it names and turns the outcome into an exit code:
// 0 for success, 1 for a failed run, 2 for a bad command line, 3 for an unsound backup, 4 for an
// import stopped by rows that do not fit. main fills an Invocation, and the functions before it
// check folders, call the database library and report in German through print. Shared state is
// this one flag: the signal handler sets it, and the progress callbacks and the generator's cancel
// hook read it, so long work ends at its next progress call. Folder commands depend on order,
// because a connection file outranks a database file in the same folder.
volatile std::sig_atomic_t g_interrupted = 0;

// Runs in signal context, where printing, allocating or throwing is not allowed, so it only stores
// to a sig_atomic_t. The running command notices the change at its next progress call and unwinds
// normally, which lets its cleanup happen.
void onInterrupt(int)
{
    g_interrupted = 1;
}

// Everything the program says goes through here: a password a user typed
// where it does not belong is never repeated.
void print(std::FILE* stream, const QString& text)
{
    // The mask is applied to the finished text, so passwords inside error messages or arguments
    // are caught as well. New output should use this function and not call fputs directly.
    std::fputs(velmora::ServerConfig::withoutPasswords(text).toUtf8().constData(), stream);
    // Progress texts start with \r and carry no newline, so a line-buffered stream would hold them
    // back. Flushing also keeps stdout and stderr in order when both go to the same place.
    std::fflush(stream);
}

// Progress on a terminal for copies that take a moment: "Gesichert: 42 %".
velmora::BackupProgress terminalProgress(const QString& file, const QString& verb)
{
    // Both conditions are settled once, when the callback is built. Files up to 16 MiB finish
    // without a display, and a redirected stderr receives no control characters.
    const bool show = isatty(fileno(stderr)) && QFileInfo(file).size() > 16 * 1024 * 1024;
    // The lambda is mutable because it remembers the last percentage it printed; -1 matches no
    // real value, so the first call prints.
    return [show, verb, last = -1](qint64 done, qint64 total) mutable {
        if (show && total > 0) {
            // Multiplying before dividing keeps the integer result exact to the percent: 50 of 200
            // gives 5000 / 200 = 25, while 50 / 200 * 100 would give 0. The multiplication runs in
            // 64 bits, so file sizes fit.
            const int percent = static_cast<int>(done * 100 / total);
            if (percent != last) {
                // At 100 % the text gains a note that the check is running, since the call returns
                // only after that.
                print(stderr, QStringLiteral("\r%1: %2 %").arg(verb).arg(percent) +
                                  (done >= total ? QStringLiteral(", wird geprüft …") : QString()));
                last = percent;
            }
        }
        // False asks the copying code to stop. This is evaluated even when nothing is displayed,
        // so Ctrl+C works for small files and redirected output too.
        return g_interrupted == 0;
    };
}

// Returns to the first column and erases the line, so the result does not follow leftovers of the
// percentage. The condition must stay the same as in terminalProgress, and the same file must be
// passed, or the line is cleared when none was written or left standing when one was.
void endProgressLine(const QString& file)
{
    if (isatty(fileno(stderr)) && QFileInfo(file).size() > 16 * 1024 * 1024)
        print(stderr, QStringLiteral("\r\033[K"));
}

QString seconds(qint64 ms)
{
    // German format with one decimal: 1234 ms becomes "1,2".
    return QLocale(QLocale::German, QLocale::Germany).toString(static_cast<double>(ms) / 1000.0, 'f', 1);
}

int backup(const velmora::dbgen::Invocation& invocation)
{
    // The database folder, or the database file itself.
    const QString source = QFileInfo(invocation.folder).isFile()
                               ? invocation.folder
                               : QDir(invocation.folder).filePath(velmora::dbgen::databaseFileName());
    // Only a folder argument is tested for a connection file. Someone who names the database file
    // itself has already chosen what to back up.
    if (!QFileInfo(invocation.folder).isFile() && velmora::ServerConfig::presentIn(invocation.folder)) {
        // A copy of a server database is the server's business: its own
        // dump is consistent while everyone works on.
        print(stderr, QStringLiteral("velmora-db: Die Datenbank des Ordners „%1“ liegt auf einem Server (%2). Sie wird "
                                     "mit den Mitteln des Servers gesichert, etwa mit pg_dump; velmora-db legt davon "
                                     "keine Kopie an. Eine Datei-Kopie mit allen Daten macht auch "
                                     "„velmora-db copy ORDNER --to-folder ZIELORDNER“.\n")
                          .arg(QDir::toNativeSeparators(invocation.folder), velmora::ServerConfig::fileName()));
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    try {
        // The source is read and the target is invocation.file; whether an existing target may be
        // overwritten is decided by invocation.replace alone.
        velmora::backupDatabase(source, invocation.file, invocation.replace,
                                terminalProgress(source, QStringLiteral("Gesichert")));
        endProgressLine(source);
        print(stdout, QStringLiteral("Gesichert und geprüft: %1 (%2 s)\n")
                          .arg(QDir::toNativeSeparators(invocation.file), seconds(clock.elapsed())));
        return 0;
    } catch (const velmora::DbError& error) {
        // The progress line is cleared on the failure path as well, or the message would be
        // written over the percentage.
        endProgressLine(source);
        print(stderr, QStringLiteral("velmora-db: %1\n").arg(error.message()));
    }
    return 1;
}

int restore(const velmora::dbgen::Invocation& invocation)
{
    QElapsedTimer clock;
    clock.start();
    try {
        // The direction is the reverse of backup: invocation.file is the backup that is read,
        // invocation.folder the place it goes to. The size test for the progress display therefore
        // looks at the backup.
        const velmora::RestoreResult result = velmora::restoreDatabase(
            invocation.file, invocation.folder, terminalProgress(invocation.file, QStringLiteral("Wiederhergestellt")));
        endProgressLine(invocation.file);
        QString text = QStringLiteral("Wiederhergestellt: %1 aus %2 (%3 s)\n")
                           .arg(QDir::toNativeSeparators(result.database), QDir::toNativeSeparators(invocation.file),
                                seconds(clock.elapsed()));
        // Empty when no earlier database was kept, and then the sentence about it is left out.
        if (!result.keptFile.isEmpty())
            text += QStringLiteral("Die bisherige Datenbank liegt unter %1\n")
                        .arg(QDir::toNativeSeparators(result.keptFile));
        print(stdout, text);
        return 0;
    } catch (const velmora::DbError& error) {
        endProgressLine(invocation.file);
        print(stderr, QStringLiteral("velmora-db: %1\n").arg(error.message()));
        // A backup that is no sound Velmora database has its own code.
        return dynamic_cast<const velmora::UnsoundDatabase*>(&error) ? 3 : 1;
    }
}

// Progress of a copy on a terminal: "Kopiert: 42 %", then "Geprüft: 42 %".
velmora::CopyProgress copyProgress()
{
    // No file size is at hand here, as the source may be a server, so the terminal is the only
    // condition now and the amount of work is judged at each call.
    const bool show = isatty(fileno(stderr));
    return [show, lastStage = velmora::CopyStage::Copying, lastPercent = -1](velmora::CopyStage stage, qint64 done,
                                                                             qint64 total) mutable {
        // Below 100000 units the copy is left without a display. The test also rules out a
        // division by zero.
        if (show && total >= 100000) {
            const int percent = static_cast<int>(done * 100 / total);
            // The stage is compared too, because the percentage starts again when checking begins.
            // Without it, a change from "Kopiert" to "Geprüft" at an equal percentage would not be
            // shown.
            if (percent != lastPercent || stage != lastStage) {
                print(stderr, QStringLiteral("\r%1: %2 %")
                                  .arg(stage == velmora::CopyStage::Checking ? QStringLiteral("Geprüft")
                                                                             : QStringLiteral("Kopiert"))
                                  .arg(percent));
                lastStage = stage;
                lastPercent = percent;
            }
        }
        return g_interrupted == 0;
    };
}

// Does not know whether copyProgress printed anything; erasing an empty line does no harm, so it
// may be called more than once.
void endCopyLine()
{
    if (isatty(fileno(stderr)))
        print(stderr, QStringLiteral("\r\033[K"));
}

// Common exit for a refused or failed command: clears a half-drawn progress line, prints the
// message and hands back 1, so that callers can write "return failed(…)".
int failed(const QString& message)
{
    endCopyLine();
    print(stderr, QStringLiteral("velmora-db: %1\n").arg(message));
    return 1;
}

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Makes the path independent of the working directory and removes "." and ".." as text:
// "daten/../alt/" in /srv becomes "/srv/alt". The folder need not exist yet, and symbolic links
// are not resolved, which is why copyToFolder compares canonical paths.
QString absoluteFolder(const QString& folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

// "12 Projekte, 340 Aufgaben, 5.000 Zeiteinträge"
QString rowCounts(const velmora::CopyResult& result)
{
    // Counts are printed with German grouping, 5000 as "5.000". A table that is absent from the
    // result counts as 0, and tables other than the three named ones are passed over.
    const QLocale german(QLocale::German, QLocale::Germany);
    qint64 projects = 0, tasks = 0, times = 0;
    for (const auto& table : result.tables) {
        if (table.name == QLatin1String("Projects"))
            projects = table.rows;
        else if (table.name == QLatin1String("Aufgaben"))
            tasks = table.rows;
        else if (table.name == QLatin1String("PRZeiten"))
            times = table.rows;
    }
    return QStringLiteral("%1 Projekte, %2 Aufgaben, %3 Zeiteinträge")
        .arg(german.toString(projects), german.toString(tasks), german.toString(times));
}

// Local time without colons, which some file systems refuse in names. The order from year to
// second makes the files laid aside sort by age.
QString timestamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
}

// What a database folder holds already, for the refusal: "" when nothing.
QString databaseIn(const QString& folder)
{
    // The connection file is looked for first because it takes precedence: with both files in the
    // folder, the one that is really in use is named.
    if (velmora::ServerConfig::presentIn(folder))
        return velmora::ServerConfig::fileName();
    if (QFileInfo::exists(QDir(folder).filePath(velmora::dbgen::databaseFileName())))
        return velmora::dbgen::databaseFileName();
    return {};
}

// What the workstations use: the command's connection, signed in as the
// office role when one is named. A group role without a login of its own
// leaves the user out: everyone signs in with their own login name.
velmora::ServerConfig officeConnection(const velmora::dbgen::Invocation& invocation)
{
    // Works on a copy, so invocation.server keeps the user the command signs in with. That account
    // creates the database; the returned configuration is meant only for the connection file.
    velmora::ServerConfig config = invocation.server;
    if (invocation.officeRole.isEmpty())
        return config;
    if (velmora::roleMaySignIn(invocation.server, invocation.officeRole))
        config.setValue(QStringLiteral("user"), invocation.officeRole);
    else
        config.removeValue(QStringLiteral("user"));
    return config;
}

// A connection file is read on every workstation: "localhost" there is
// the workstation itself.
QString localServerHint(const velmora::ServerConfig& server)
{
    // An empty host means the local machine, and a value starting with "/" is the directory of a
    // Unix socket, so both count as local along with the loopback names. With a service entry the
    // host may come from the service definition, so nothing can be said about it and no hint is
    // given.
    QString host = server.value(QStringLiteral("host"));
    const bool local = host.isEmpty() || host.startsWith(QLatin1Char('/')) || host == QLatin1String("localhost") ||
                       host.startsWith(QLatin1String("127.")) || host == QLatin1String("::1");
    if (!local || !server.value(QStringLiteral("service")).isEmpty())
        return {};
    return QStringLiteral("Hinweis: Die Verbindungsdatei nennt als Server diesen Computer („%1“); die anderen "
                          "Arbeitsplätze erreichen ihn so nicht. Tragen Sie dort den Netzwerknamen des Servers ein "
                          "(host = …).\n")
        .arg(host.isEmpty() ? QStringLiteral("localhost") : host);
}

int createOnServer(const velmora::dbgen::Invocation& invocation, const QElapsedTimer& clock)
{
    using namespace velmora;
    const QString folder = absoluteFolder(invocation.folder);
    // Refuses before anything is touched, whether the folder holds a connection file or a database
    // file. The cleanup further down relies on this: a connection file it removes was written by
    // this run.
    if (const QString present = databaseIn(folder); !present.isEmpty())
        return failed(QStringLiteral("Im Ordner „%1“ liegt schon eine Velmora-Datenbank (%2); er wird nicht "
                                     "verändert.")
                          .arg(native(folder), present));
    const QString connectionFile = ServerConfig::filePathIn(folder);
    // These are declared outside the try block because the handler needs them to undo exactly what
    // was made: the list holds the folders this run created, and the flag tells whether the
    // connection file came into being.
    QStringList madeFolders;
    bool fileWritten = false;
    dbgen::Result generated;
    try {
        madeFolders = dbgen::makeFolders(folder);
        // The connection file first: a failure on the server takes it away
        // again, and no workstation found the folder in use before.
        officeConnection(invocation).writeFile(connectionFile);
        fileWritten = true;
        if (invocation.options.content == dbgen::Content::Empty) {
            createServerDatabase(invocation.server, invocation.officeRole);
        } else {
            // The rows are made as for a file, then copied up: the same data,
            // totals and all.
            QTemporaryDir scratch;
            // The temporary folder deletes itself at the end of this block. The source database is
            // declared after it and so is destroyed before the folder goes away.
            if (!scratch.isValid())
                throw DbError(QStringLiteral("Für die Daten kann kein vorläufiger Ordner angelegt werden: %1")
                                  .arg(scratch.errorString()));
            // Ctrl+C during generation is seen through options.cancelRequested, and during the
            // copy that follows through copyProgress. The result is kept outside the block because
            // the final message needs its row counts.
            generated = dbgen::createDatabase(scratch.path(), invocation.options);
            Database source(QStringLiteral("velmora-db-quelle"));
            source.open(generated.file);
            copyDatabaseToServer(source, invocation.server, copyProgress(), invocation.officeRole);
            endCopyLine();
        }
    } catch (const DbError& error) {
        // The file lies inside the folders, so it is removed before them.
        if (fileWritten)
            QFile::remove(connectionFile);
        dbgen::removeFolders(madeFolders);
        return failed(error.message());
    }
    const QLocale german(QLocale::German, QLocale::Germany);
    QString text = QStringLiteral("Angelegt: die Datenbank %1").arg(invocation.server.displayName());
    // An empty database has no generated rows, and the counts are left out instead of being shown
    // as zeros.
    if (invocation.options.content != dbgen::Content::Empty)
        text += QStringLiteral(" – %1 Projekte, %2 Aufgaben, %3 Zeiteinträge")
                    .arg(german.toString(generated.projects), german.toString(generated.tasks),
                         german.toString(generated.times));
    text +=
        QStringLiteral(" (%1 s)\nDie Verbindungsdatei ist %2.\n").arg(seconds(clock.elapsed()), native(connectionFile));
    print(stdout, text + localServerHint(invocation.server));
    return 0;
}

// Moves a folder from its database file to a server. The order is copy and check, then write the
// connection file, then rename the old file. Until the connection file exists the folder still
// works with its old data, so a failure during the copy leaves the office as it was.
int copyToServer(const velmora::dbgen::Invocation& invocation, const QElapsedTimer& clock)
{
    using namespace velmora;
    const QString folder = absoluteFolder(invocation.folder);
    const QString file = QDir(folder).filePath(dbgen::databaseFileName());
    const QString connectionFile = ServerConfig::filePathIn(folder);
    // Tested before the file, since a folder may hold both, and then the file is not the data in
    // use.
    if (ServerConfig::presentIn(folder))
        return failed(QStringLiteral("Der Ordner „%1“ arbeitet schon mit einem Server (%2); auf einen Server "
                                     "kopiert wird eine Datenbankdatei.")
                          .arg(native(folder), ServerConfig::fileName()));
    if (!QFileInfo(file).isFile())
        return failed(
            QStringLiteral("Im Ordner „%1“ liegt keine Datenbank %2.").arg(native(folder), dbgen::databaseFileName()));
    CopyResult copied;
    // The source database lives only inside this block, so the object is gone before the file is
    // renamed below.
    try {
        Database source(QStringLiteral("velmora-db-quelle"));
        source.open(file);
        copied = copyDatabaseToServer(source, invocation.server, copyProgress(), invocation.officeRole);
        endCopyLine();
    } catch (const DbError& error) {
        return failed(error.message());
    }
    // From here on every workstation that opens the folder works on the server.
    try {
        // The switch comes only after the copy has succeeded, unlike in createOnServer, where the
        // folder has no users yet. Writing it earlier would send workstations to a half-filled
        // server.
        officeConnection(invocation).writeFile(connectionFile);
    } catch (const DbError& error) {
        // The server already holds the rows at this point and they are not taken back, so the
        // message has to tell both ways on: finish by hand, or empty the server before another
        // attempt.
        return failed(QStringLiteral("Die Daten sind auf dem Server und geprüft, aber der Ordner arbeitet weiter mit "
                                     "%1: %2\nLegen Sie die Verbindungsdatei von Hand an (siehe "
                                     "docs/database-location.md), oder leeren Sie die Datenbank auf dem Server, "
                                     "bevor Sie noch einmal kopieren.")
                          .arg(dbgen::databaseFileName(), error.message()));
    }
    QString text = QStringLiteral("Kopiert und geprüft: %1 nach %2 – %3 (%4 s)\n"
                                  "Der Ordner arbeitet jetzt mit dem Server; die Verbindungsdatei ist %5.\n")
                       .arg(native(file), invocation.server.displayName(), rowCounts(copied), seconds(clock.elapsed()),
                            native(connectionFile));
    // The old file gets a name no workstation opens by mistake.
    const QString kept =
        QDir(folder).filePath(QStringLiteral("VelmoraData vor Umzug auf den Server %1.mdb").arg(timestamp()));
    // QFile::rename does not replace an existing file, so a name already taken makes it fail and
    // no older copy is lost. Failure here is only a warning and the command still returns 0,
    // because the connection file already takes precedence over the old file.
    if (QFile::rename(file, kept)) {
        text += QStringLiteral("Die bisherige Datei heißt jetzt „%1“; benutzt wird sie nicht mehr.\n")
                    .arg(QFileInfo(kept).fileName());
    } else {
        print(stderr, QStringLiteral("velmora-db: Die bisherige Datei %1 konnte nicht umbenannt werden. Benutzt wird "
                                     "sie nicht mehr, denn die Verbindungsdatei hat Vorrang; benennen Sie sie bitte "
                                     "von Hand um.\n")
                          .arg(native(file)));
    }
    text += QStringLiteral("Jeder Benutzer trägt sein Passwort für den Server in seine eigene Datei ~/.pgpass ein.\n");
    print(stdout, text + localServerHint(invocation.server));
    return 0;
}

// Copies whatever the folder works with, file or server, into a new database file. Here
// invocation.file holds the target folder. If source and target are the same folder and it works
// with a server, the command also switches that folder back to its file.
int copyToFolder(const velmora::dbgen::Invocation& invocation, const QElapsedTimer& clock)
{
    using namespace velmora;
    const QString folder = absoluteFolder(invocation.folder);
    const QString file = QDir(folder).filePath(dbgen::databaseFileName());
    const QString targetFolder = absoluteFolder(invocation.file);
    const QString targetFile = QDir(targetFolder).filePath(dbgen::databaseFileName());
    if (databaseIn(folder).isEmpty())
        return failed(QStringLiteral("Im Ordner „%1“ liegt keine Velmora-Datenbank (weder %2 noch %3).")
                          .arg(native(folder), dbgen::databaseFileName(), ServerConfig::fileName()));
    // Remembered now because two later decisions depend on it: whether the target may hold a
    // connection file, and whether that file is laid aside at the end.
    const bool fromServer = ServerConfig::presentIn(folder);
    // Canonical paths see through symbolic links, so two spellings of one folder are recognised.
    // They are empty for a path that does not exist, hence the isDir test first.
    const bool sameFolder = QFileInfo(targetFolder).isDir() &&
                            QFileInfo(folder).canonicalFilePath() == QFileInfo(targetFolder).canonicalFilePath();
    // exists() follows links and reports false for one whose target is gone, so the link itself is
    // tested as well. A source folder that works with its own file and is also named as target is
    // refused here.
    if (QFileInfo::exists(targetFile) || QFileInfo(targetFile).isSymLink())
        return failed(QStringLiteral("Im Zielordner „%1“ liegt schon eine Datenbank %2; sie wird nicht "
                                     "überschrieben.")
                          .arg(native(targetFolder), dbgen::databaseFileName()));
    // A new file beside a connection file would be ignored. The exception is the return from the
    // server into the same folder, where the connection file is moved away at the end.
    if (ServerConfig::presentIn(targetFolder) && !(sameFolder && fromServer))
        return failed(QStringLiteral("Der Zielordner „%1“ arbeitet mit einem Server (%2); eine Datenbankdatei dort "
                                     "würde nicht benutzt.")
                          .arg(native(targetFolder), ServerConfig::fileName()));
    QStringList madeFolders;
    CopyResult copied;
    QString sourceName;
    try {
        madeFolders = dbgen::makeFolders(targetFolder);
        Database source(QStringLiteral("velmora-db-quelle"));
        // The path of the file is passed even when the folder has only a connection file;
        // isServer() afterwards tells which of the two was opened, and the name shown to the user
        // follows from that.
        source.open(file);
        sourceName = source.isServer() ? QStringLiteral("die Datenbank %1").arg(source.displayName()) : native(file);
        copied = copyDatabaseToFile(source, targetFile, copyProgress());
        endCopyLine();
    } catch (const DbError& error) {
        // Only folders made by this run are handed over, so a target folder that existed before
        // stays.
        dbgen::removeFolders(madeFolders);
        return failed(error.message());
    }
    print(stdout, QStringLiteral("Kopiert und geprüft: %1 nach %2 – %3 (%4 s)\n")
                      .arg(sourceName, native(targetFile), rowCounts(copied), seconds(clock.elapsed())));
    if (!(sameFolder && fromServer))
        return 0;
    // The folder goes back to its file: the connection file is laid aside.
    const QString connectionFile = ServerConfig::filePathIn(folder);
    const QString aside =
        QDir(folder).filePath(QStringLiteral("VelmoraServer vor Rückkehr zur Datei %1.conf").arg(timestamp()));
    // Done last, after the copy has been checked: while the connection file is in place the folder
    // goes on working with the server. If the rename fails the command returns 1, though the
    // copied file is complete, because the switch has not happened.
    if (!QFile::rename(connectionFile, aside))
        return failed(QStringLiteral("Die Verbindungsdatei %1 konnte nicht beiseitegelegt werden; solange sie da ist, "
                                     "arbeitet der Ordner weiter mit dem Server. Benennen Sie sie bitte von Hand um.")
                          .arg(native(connectionFile)));
    print(stdout, QStringLiteral("Der Ordner arbeitet wieder mit der Datei; die Verbindungsdatei heißt jetzt „%1“. "
                                 "Die Datenbank auf dem Server bleibt, wie sie ist.\n")
                      .arg(QFileInfo(aside).fileName()));
    return 0;
}

// Takes an old office's Jet database over: first the list of what does not
// fit, then (when nothing or --trotzdem) the checked takeover.
int importJet(const velmora::dbgen::Invocation& invocation, const QElapsedTimer& clock)
{
    using namespace velmora;
    const QString jetFile = QFileInfo(invocation.file).absoluteFilePath();
    const QString folder = absoluteFolder(invocation.folder);
    const bool show = isatty(fileno(stderr));
    // One callback serves both reading and takeover, and it follows the same rules as
    // copyProgress: nothing below 100000 units, and false once the run was interrupted.
    const jet::Progress progress = [show, last = -1](jet::Stage stage, qint64 done, qint64 total) mutable {
        if (show && total >= 100000) {
            const int percent = static_cast<int>(done * 100 / total);
            if (percent != last) {
                print(stderr,
                      QStringLiteral("\r%1: %2 %")
                          .arg(stage == jet::Stage::Reading ? QStringLiteral("Gelesen") : QStringLiteral("Übernommen"))
                          .arg(percent));
                last = percent;
            }
        }
        return g_interrupted == 0;
    };
    QStringList madeFolders;
    jet::Analysis analysis;
    jet::Result result;
    try {
        // The analysis is told the destination, as the list of rows that do not fit is drawn up
        // for a file or for a server.
        analysis = jet::analyseJetFile(jetFile, progress,
                                       invocation.onServer ? jet::Destination::Server : jet::Destination::File);
        endCopyLine();
        // Stops before makeFolders, so a refused import leaves no trace in the target. The
        // separate code 4 lets a script tell "look at the list" from a real failure.
        if (!analysis.problems.isEmpty() && !invocation.regardless) {
            print(stdout, jet::summaryText(analysis));
            print(stderr, QStringLiteral("velmora-db: %1 Zeilen passen nicht zu Velmora (siehe oben); es wurde nichts "
                                         "übernommen. Mit --trotzdem wird der Rest übernommen; diese Zeilen bleiben "
                                         "dann nur in der alten Datei.\n")
                              .arg(QLocale(QLocale::German, QLocale::Germany).toString(analysis.problems.size())));
            return 4;
        }
        madeFolders = dbgen::makeFolders(folder);
        if (invocation.onServer) {
            const QString connectionFile = ServerConfig::filePathIn(folder);
            // The data goes up first, then the connection file is written, and only then is the
            // old file set aside. A failure in the takeover thus leaves the folder without a
            // connection file and the old file in its place.
            result = jet::takeOverToServer(analysis, folder, invocation.server, invocation.officeRole, progress);
            endCopyLine();
            officeConnection(invocation).writeFile(connectionFile);
            result.keptFile = jet::setOldFileAside(jetFile, folder);
        } else {
            result = jet::takeOverToFile(analysis, folder, progress);
            endCopyLine();
        }
    } catch (const DbError& error) {
        dbgen::removeFolders(madeFolders);
        return failed(error.message());
    }
    // Runs after the takeover as a step of its own with its own handler. An error here is reported
    // but does not undo the import or change the exit code. The database is opened by the file's
    // path for both destinations, as in copyToFolder.
    if (invocation.recomputeTotals && !analysis.totals.isEmpty()) {
        try {
            Database db(QStringLiteral("velmora-db-gesamtzeiten"));
            db.open(QDir(folder).filePath(dbgen::databaseFileName()));
            jet::recomputeTotals(db, analysis.totals);
        } catch (const DbError& error) {
            print(stderr, QStringLiteral("velmora-db: Die Übernahme ist fertig, aber die Gesamtzeiten wurden nicht neu "
                                         "berechnet: %1\n")
                              .arg(error.message()));
        }
    }
    QString text = jet::summaryText(analysis, &result);
    if (invocation.recomputeTotals && !analysis.totals.isEmpty())
        text += QStringLiteral("Die abweichenden Gesamtzeiten wurden aus den Zeiteinträgen neu berechnet.\n");
    // The summary is written before the sentence naming its file and the duration are added, so
    // those appear only on the terminal. If it cannot be written, the import still counts as done
    // and the text is printed all the same.
    try {
        text +=
            QStringLiteral("Diese Zusammenfassung steht auch in „%1“.\n").arg(native(jet::writeSummary(folder, text)));
    } catch (const DbError& error) {
        print(stderr, QStringLiteral("velmora-db: %1\n").arg(error.message()));
    }
    print(stdout, text + QStringLiteral("(%1 s)\n").arg(seconds(clock.elapsed())));
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace velmora::dbgen;
    // Must come before setlocale: on Unix the constructor adopts the locale of the environment,
    // which would bring back a decimal comma for C functions.
    QCoreApplication app(argc, argv);
    // Numbers as text for libraries in the C form, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");

    QStringList arguments = QCoreApplication::arguments();
    // The first entry is the program's own name, which parseArguments must not see.
    arguments.removeFirst();
    Invocation invocation = parseArguments(arguments);
    // Asked before ok(), so a request for help is answered on stdout with 0 and is not treated as
    // an error.
    if (invocation.help) {
        print(stdout, usageText());
        return 0;
    }
    if (!invocation.ok()) {
        print(stderr, QStringLiteral("velmora-db: %1\nHilfe: velmora-db --help\n").arg(invocation.error));
        return 2;
    }

    // Ctrl+C stops a long run cleanly: the half-written file is removed.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // The generator has no progress callback here and polls this instead. It has to be set before
    // any command that creates a database starts.
    invocation.options.cancelRequested = [] { return g_interrupted != 0; };
    // These two keep their own clock and handle their database errors themselves, so they are
    // started ahead of the shared part.
    if (invocation.command == Invocation::Command::Backup)
        return backup(invocation);
    if (invocation.command == Invocation::Command::Restore)
        return restore(invocation);

    const QLocale german(QLocale::German, QLocale::Germany);
    QElapsedTimer clock;
    clock.start();
    try {
        if (invocation.command == Invocation::Command::CopyToServer)
            return copyToServer(invocation, clock);
        if (invocation.command == Invocation::Command::CopyToFolder)
            return copyToFolder(invocation, clock);
        // Has to be tested before onServer below, because an import can have a server as its
        // destination too and would otherwise end up in createOnServer.
        if (invocation.command == Invocation::Command::ImportJet)
            return importJet(invocation, clock);
        if (invocation.onServer)
            return createOnServer(invocation, clock);
    } catch (const std::bad_alloc&) {
        return failed(QStringLiteral("Nicht genug Arbeitsspeicher; es wurde nichts geändert."));
    }
    // What is left is creating a database file in a folder, so this path is reached only when no
    // branch above returned.
    try {
        const Result result = createDatabase(invocation.folder, invocation.options);
        QString text = QStringLiteral("Angelegt: %1").arg(result.file);
        if (invocation.options.content != Content::Empty)
            text += QStringLiteral(" – %1 Projekte, %2 Aufgaben, %3 Zeiteinträge")
                        .arg(german.toString(result.projects), german.toString(result.tasks),
                             german.toString(result.times));
        text += QStringLiteral(" (%1 s)\n").arg(german.toString(static_cast<double>(clock.elapsed()) / 1000.0, 'f', 1));
        print(stdout, text);
        return 0;
    } catch (const velmora::DbError& error) {
        print(stderr, QStringLiteral("velmora-db: %1\n").arg(error.message()));
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so its handler must stay ahead of the general
        // one, or this message would never be shown.
        print(stderr, QStringLiteral("velmora-db: Nicht genug Arbeitsspeicher; die Datenbank wurde nicht angelegt.\n"));
    } catch (const std::exception& error) {
        // The text from what() is plain bytes in the system's encoding and is converted before it
        // joins the message.
        print(stderr, QStringLiteral("velmora-db: Die Datenbank wurde nicht angelegt: %1\n")
                          .arg(QString::fromLocal8Bit(error.what())));
    }
    // Each handler above prints its message and falls through to this common failure code.
    return 1;
}
