// velmora-db: creates Velmora database files, empty, with demo data or with
// many generated rows for trying the program under load.

#include "cmdline.h"
#include "dberror.h"
#include "dbgen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <csignal>
#include <cstdio>
#include <exception>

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
