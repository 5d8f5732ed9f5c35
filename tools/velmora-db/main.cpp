// velmora-db: creates Velmora database files, empty, with demo data or with
// many generated rows for trying the program under load; backs a database
// up while others work with it, and puts a backup back.

#include "backup.h"
#include "cmdline.h"
#include "dberror.h"
#include "dbgen.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <csignal>
#include <cstdio>
#include <exception>

#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

void onInterrupt(int)
{
    g_interrupted = 1;
}

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

// Progress on a terminal for copies that take a moment: "Gesichert: 42 %".
velmora::BackupProgress terminalProgress(const QString& file, const QString& verb)
{
    const bool show = isatty(fileno(stderr)) && QFileInfo(file).size() > 16 * 1024 * 1024;
    return [show, verb, last = -1](qint64 done, qint64 total) mutable {
        if (show && total > 0) {
            const int percent = static_cast<int>(done * 100 / total);
            if (percent != last) {
                print(stderr, QStringLiteral("\r%1: %2 %").arg(verb).arg(percent) +
                                  (done >= total ? QStringLiteral(", wird geprüft …") : QString()));
                last = percent;
            }
        }
        return g_interrupted == 0;
    };
}

void endProgressLine(const QString& file)
{
    if (isatty(fileno(stderr)) && QFileInfo(file).size() > 16 * 1024 * 1024)
        print(stderr, QStringLiteral("\r\033[K"));
}

QString seconds(qint64 ms)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(static_cast<double>(ms) / 1000.0, 'f', 1);
}

int backup(const velmora::dbgen::Invocation& invocation)
{
    // The database folder, or the database file itself.
    const QString source = QFileInfo(invocation.folder).isFile()
                               ? invocation.folder
                               : QDir(invocation.folder).filePath(velmora::dbgen::databaseFileName());
    QElapsedTimer clock;
    clock.start();
    try {
        velmora::backupDatabase(source, invocation.file, invocation.replace,
                                terminalProgress(source, QStringLiteral("Gesichert")));
        endProgressLine(source);
        print(stdout, QStringLiteral("Gesichert und geprüft: %1 (%2 s)\n")
                          .arg(QDir::toNativeSeparators(invocation.file), seconds(clock.elapsed())));
        return 0;
    } catch (const velmora::DbError& error) {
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
        const velmora::RestoreResult result = velmora::restoreDatabase(
            invocation.file, invocation.folder, terminalProgress(invocation.file, QStringLiteral("Wiederhergestellt")));
        endProgressLine(invocation.file);
        QString text = QStringLiteral("Wiederhergestellt: %1 aus %2 (%3 s)\n")
                           .arg(QDir::toNativeSeparators(result.database), QDir::toNativeSeparators(invocation.file),
                                seconds(clock.elapsed()));
        if (!result.keptFile.isEmpty())
            text += QStringLiteral("Die bisherige Datenbank liegt unter %1\n").arg(QDir::toNativeSeparators(result.keptFile));
        print(stdout, text);
        return 0;
    } catch (const velmora::DbError& error) {
        endProgressLine(invocation.file);
        print(stderr, QStringLiteral("velmora-db: %1\n").arg(error.message()));
        // A backup that is no sound Velmora database has its own code.
        return dynamic_cast<const velmora::UnsoundDatabase*>(&error) ? 3 : 1;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    using namespace velmora::dbgen;
    QCoreApplication app(argc, argv);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    Invocation invocation = parseArguments(arguments);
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
    invocation.options.cancelRequested = [] { return g_interrupted != 0; };
    if (invocation.command == Invocation::Command::Backup)
        return backup(invocation);
    if (invocation.command == Invocation::Command::Restore)
        return restore(invocation);

    const QLocale german(QLocale::German, QLocale::Germany);
    QElapsedTimer clock;
    clock.start();
    try {
        const Result result = createDatabase(invocation.folder, invocation.options);
        QString text = QStringLiteral("Angelegt: %1").arg(result.file);
        if (invocation.options.content != Content::Empty)
            text += QStringLiteral(" – %1 Projekte, %2 Aufgaben, %3 Zeiteinträge")
                        .arg(german.toString(result.projects), german.toString(result.tasks),
                             german.toString(result.times));
        text += QStringLiteral(" (%1 s)\n")
                    .arg(german.toString(static_cast<double>(clock.elapsed()) / 1000.0, 'f', 1));
        print(stdout, text);
        return 0;
    } catch (const velmora::DbError& error) {
        print(stderr, QStringLiteral("velmora-db: %1\n").arg(error.message()));
    } catch (const std::bad_alloc&) {
        print(stderr, QStringLiteral(
                          "velmora-db: Nicht genug Arbeitsspeicher; die Datenbank wurde nicht angelegt.\n"));
    } catch (const std::exception& error) {
        print(stderr, QStringLiteral("velmora-db: Die Datenbank wurde nicht angelegt: %1\n")
                          .arg(QString::fromLocal8Bit(error.what())));
    }
    return 1;
}
