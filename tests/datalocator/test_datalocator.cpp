/*
 * Checks how a chosen database folder gets from a file dialog into the machine-wide settings. Some
 * tests call datalocator::record in this process and read the stored value back through QSettings;
 * others run the main program's two dialog paths against scripted dialogs and a shell that only
 * notes what would be started; one runs the built program in a mount namespace. Where a test
 * writes settings in this process, its test::TestEnvironment has to exist first, since that puts
 * the store below a folder of the test's own. Qt Test calls a function ending in _data before its
 * namesake, which then runs once per row.
 */
#include "admin/dblocation.h"
#include "locatorcore.h"
#include "machinestore.h"
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include <memory>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace velmora;
using datalocator::Outcome;

// Lets Outcome travel in a QVariant, which the Outcome column of writesNothing needs. The macro
// has to stand outside any namespace.
Q_DECLARE_METATYPE(datalocator::Outcome)

namespace {

const QString kKey = QStringLiteral("Software\\Quillfen\\Velmora");
// Ends in a separator because locatorIn appends the file name directly.
const QString kProgramFolder = QStringLiteral("/opt/velmora/bin/");

// The machine-wide settings as the main program reads them.
std::unique_ptr<QSettings> machineSettings()
{
    return std::make_unique<QSettings>(QSettings::SystemScope, "Quillfen", "Velmora");
}

QString recordedFolder()
{
    // A missing entry reads as an empty string, so comparing with "/alt/" also fails when the old
    // value was removed rather than kept.
    return machineSettings()->value("DataLocator").toString();
}

// Puts an old value in place, so that a test can tell a replaced folder from one left alone.
void seedRecordedFolder(const QString& folder)
{
    const auto settings = machineSettings();
    settings->setValue("DataLocator", folder);
    // Writes the value out before datalocator::record opens the store for itself.
    settings->sync();
}

QString locatorIn(const QString& programFolder)
{
#ifdef Q_OS_WIN
    return programFolder + QStringLiteral("DataLocator.exe");
#else
    return programFolder + QStringLiteral("DataLocator");
#endif
}

// DataLocator must be started for `folder`, in the program folder, through
// pkexec unless this process already runs as root.
void verifyLocatorStarted(const test::RecordingShell& shell, const QString& folder)
{
    // Comes before first(), which must not be called on an empty list. A failing check here
    // returns from this helper only; the test that called it carries on.
    QCOMPARE(shell.started.size(), 1);
    const test::RecordingShell::Call& call = shell.started.first();
    QCOMPARE(call.workingFolder, kProgramFolder);
    QVERIFY(call.arguments.size() >= 2);
    // Counted from the end because the elevated command puts more arguments in front; key and
    // folder are the last two in both forms.
    QCOMPARE(call.arguments.last(), folder);
    QCOMPARE(call.arguments.at(call.arguments.size() - 2), kKey);
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    if (geteuid() != 0) {
        QVERIFY(call.arguments.size() >= 3);
        QCOMPARE(call.arguments.at(call.arguments.size() - 3), locatorIn(kProgramFolder));
        // Searched for in the joined arguments, so pkexec may be named inside a longer script
        // argument rather than standing alone.
        QVERIFY(call.arguments.join(QLatin1Char(' ')).contains(QLatin1String("pkexec")));
        return;
    }
#endif
    // Started directly, the program is DataLocator itself and the arguments are just key and
    // folder.
    QCOMPARE(call.program, locatorIn(kProgramFolder));
    QCOMPARE(call.arguments.size(), 2);
#ifdef Q_OS_WIN
    // Windows asks for the rights through the shell's "runas"; refused, nothing starts.
    QVERIFY(call.elevated);
#endif
}

// The outcome of running the built DataLocator program.
struct LocatorRun {
    // The defaults describe a failed run, so an unfilled value can't pass for exit code 0.
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString errors;
};

// Runs the built DataLocator in a mount namespace of its own in which
// `store` stands in for the machine-wide settings folder: the program
// writes where it always writes, and the computer's own file stays
// untouched. Empty when this machine offers no such namespace.
std::optional<LocatorRun> runLocator(const QString& store, const QStringList& arguments,
                                     const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // unshare -rm maps the caller to root in a new user namespace and gives it its own mounts. In
    // the script $0 is the store and $1 the settings folder it is mounted over; after the shift,
    // "$@" is the program with its arguments, quoted so that blanks survive. exec replaces the
    // shell, so the exit code seen here is the program's own.
    process.start(QStringLiteral("unshare"),
                  QStringList{"-rm", "/bin/sh", "-c", "mount --bind \"$0\" \"$1\" || exit 97; shift; exec \"$@\"",
                              store, QString::fromLatin1(datalocator::kMachineSettingsFolder),
                              QStringLiteral(DATALOCATOR_PROGRAM)} +
                      arguments);
    if (!process.waitForStarted() || !process.waitForFinished(30000))
        return std::nullopt;
    // 97 is the script's own sign that the mount failed. The exit status is tested first because
    // an exit code means something only after a normal exit.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 97)
        return std::nullopt;
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError());
    // unshare puts its name before its own messages, which tells a refused namespace from an error
    // of the program under test.
    if (errors.contains(QLatin1String("unshare:")))
        return std::nullopt;
    return LocatorRun{process.exitCode(), process.exitStatus(), errors};
}

} // namespace

// Qt Test runs the private slots in the order they are declared here.
class TestDataLocator : public QObject {
    Q_OBJECT
private slots:
    void recordsFolder_data();
    void recordsFolder();
    void writesNothing_data();
    void writesNothing();
    void reportsStoreThatCannotBeWritten();
    void storeIsReadableByEveryone();
    void commandCarriesFolderIntact_data();
    void commandCarriesFolderIntact();
    void startupPath_data();
    void startupPath();
    void changeCommand_data();
    void changeCommand();
    void samePlaceInOtherSpelling();
    void programTakesNoOrdersFromItsCaller_data();
    void programTakesNoOrdersFromItsCaller();
    void storeIgnoresConfigDirs();
};

void TestDataLocator::recordsFolder_data()
{
    // Rows must give their values in the order of the columns, and QFETCH finds them by these
    // names.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    QTest::newRow("folder as one argument") << QStringList{kKey, "/srv/velmora/"} << "/srv/velmora/";
    // A path that lost its quotes arrives in pieces and is joined with one blank each:
    // "/srv/Meine", "Daten/Velmora" and "2024/" become "/srv/Meine Daten/Velmora 2024/".
    QTest::newRow("folder split at single blanks")
        << QStringList{kKey, "/srv/Meine", "Daten/Velmora", "2024/"} << "/srv/Meine Daten/Velmora 2024/";
    // Blanks inside one argument must be neither collapsed nor trimmed, even the two before the
    // closing slash.
    QTest::newRow("several blanks in one argument")
        << QStringList{kKey, "/srv/Meine   Daten  /"} << "/srv/Meine   Daten  /";
    QTest::newRow("key in other letter case")
        << QStringList{"SOFTWARE\\quillfen\\VELMORA", "/srv/velmora/"} << "/srv/velmora/";
    // Characters that an INI file has to escape or quote: QSettings gives a leading @ a meaning of
    // its own, and backslashes, semicolons and quotes must come back unchanged too.
    QTest::newRow("shell and settings characters") << QStringList{kKey, "@C:\\Daten\\Velmora; \"$HOME\" & 'x' = #ä\\"}
                                                   << "@C:\\Daten\\Velmora; \"$HOME\" & 'x' = #ä\\";
}

void TestDataLocator::recordsFolder()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    test::TestEnvironment env;
    // Never the real machine-wide file, even when the tests run as root.
    QCOMPARE(machineSettings()->fileName(), env.filePath("system/Quillfen/Velmora.conf"));
    seedRecordedFolder("/alt/");

    const datalocator::Result result = datalocator::record(arguments);

    QCOMPARE(result.outcome, Outcome::Written);
    QCOMPARE(datalocator::exitCode(result.outcome), 0);
    QCOMPARE(recordedFolder(), expected);
    // The old entry was overwritten and no second one appeared beside it.
    QCOMPARE(machineSettings()->allKeys(), QStringList{"DataLocator"});
}

void TestDataLocator::writesNothing_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Outcome>("outcome");

    // A missing or empty folder is not treated as a refusal; it yields NothingToDo and leaves the
    // old entry standing.
    QTest::newRow("no arguments") << QStringList{} << Outcome::NothingToDo;
    QTest::newRow("only the key") << QStringList{kKey} << Outcome::NothingToDo;
    QTest::newRow("empty folder") << QStringList{kKey, ""} << Outcome::NothingToDo;
    QTest::newRow("foreign key") << QStringList{"Software\\Andere\\Firma", "/srv/x/"} << Outcome::KeyRefused;
    // The key has to match as a whole; beginning with the accepted key is not enough.
    QTest::newRow("key below ours") << QStringList{kKey + "\\Extra", "/srv/x/"} << Outcome::KeyRefused;
}

void TestDataLocator::writesNothing()
{
    QFETCH(QStringList, arguments);
    QFETCH(Outcome, outcome);
    test::TestEnvironment env;
    seedRecordedFolder("/alt/");

    const datalocator::Result result = datalocator::record(arguments);

    QCOMPARE(result.outcome, outcome);
    QCOMPARE(recordedFolder(), QString("/alt/"));
    // Only a refusal must give a nonzero exit code and name the refused key in its report; the
    // NothingToDo rows check neither.
    if (outcome == Outcome::KeyRefused) {
        QVERIFY(datalocator::exitCode(outcome) != 0);
        QVERIFY(datalocator::consoleReport(result).contains(arguments.first()));
    }
}

void TestDataLocator::reportsStoreThatCannotBeWritten()
{
    test::TestEnvironment env;
    // A folder where the file belongs: not writable even for root.
    QVERIFY(QDir().mkpath(env.filePath("system/Quillfen/Velmora.conf")));

    // QSettings can't write a file where a folder stands, so record has to notice the failed write
    // and not report Written.
    const datalocator::Result result = datalocator::record({kKey, "/srv/velmora/"});

    QCOMPARE(result.outcome, Outcome::Failed);
    QVERIFY(datalocator::exitCode(result.outcome) != 0);
    QVERIFY(datalocator::consoleReport(result).contains(
        QStringLiteral("Sie haben leider keine Berechtigungen diese Änderung durchzuführen!")));
}

void TestDataLocator::storeIsReadableByEveryone()
{
#ifndef Q_OS_UNIX
    QSKIP("file permissions matter where the store is a file");
#else
    test::TestEnvironment env;
    // With this mask new files would get at most mode 0600 and new folders 0700, so the rights
    // checked below have to be granted by record explicitly.
    const mode_t previous = umask(077);
    const datalocator::Result result = datalocator::record({kKey, "/srv/velmora/"});
    // The mask belongs to the whole process. It is restored before the first check because a
    // failing check leaves the function at once, and later tests would inherit it.
    umask(previous);

    QCOMPARE(result.outcome, Outcome::Written);
    QVERIFY(QFileInfo(env.filePath("system/Quillfen/Velmora.conf")).permissions() & QFile::ReadOther);
    // Other users need the execute right on the folder as well, or they can't open the file in it
    // however readable it is.
    const QFile::Permissions folder = QFileInfo(env.filePath("system/Quillfen")).permissions();
    QVERIFY((folder & QFile::ReadOther) && (folder & QFile::ExeOther));
#endif
}

void TestDataLocator::commandCarriesFolderIntact_data()
{
    QTest::addColumn<QString>("folder");

    QTest::newRow("single blanks") << "/srv/Meine Daten/Velmora/";
    QTest::newRow("several blanks and a trailing one") << "/srv/a  b   c /";
    // Each of these would change if a shell expanded the text once more: $HOME and the backquotes
    // would be replaced, and a backslash followed by n could turn into a line break.
    QTest::newRow("shell characters") << "/srv/$HOME `id` \"x\" 'y' ; & | * ? \\n/";
}

// What the main program starts is exactly what DataLocator needs to record
// the folder unchanged, whether it starts it directly or through pkexec.
void TestDataLocator::commandCarriesFolderIntact()
{
    QFETCH(QString, folder);
    test::TestEnvironment env;

    const LocatorCommand direct = dataLocatorCommand(kProgramFolder, folder, Elevation::None);
    QCOMPARE(direct.program, locatorIn(kProgramFolder));
    // The program isn't started here; the arguments built for it go straight into record, which
    // closes the circle from command to stored value.
    QCOMPARE(datalocator::record(direct.arguments).outcome, Outcome::Written);
    QCOMPARE(recordedFolder(), folder);

#ifdef Q_OS_WIN
    QSKIP("pkexec exists on Linux only");
#else
    // A stand-in pkexec that writes down its arguments and its parent.
    const QString bin = env.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    const QString log = env.filePath("pkexec.log");
    QFile fake(bin + "/pkexec");
    QVERIFY(fake.open(QIODevice::WriteOnly));
    // Each entry ends in a zero byte, which no argument can contain, so blanks and quotes in the
    // folder can't blur the borders. The log holds the parent's process id, then the arguments in
    // order.
    fake.write("#!/bin/sh\n"
               "{ printf '%s\\0' \"$PPID\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$PKEXEC_LOG\"\n");
    // Flushes the script and releases it; Linux refuses to execute a file that is still open for
    // writing.
    fake.close();
    QVERIFY(fake.setPermissions(fake.permissions() | QFile::ExeOwner));

    const LocatorCommand elevated = dataLocatorCommand(kProgramFolder, folder, Elevation::Pkexec);
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", bin + ":" + environment.value("PATH"));
    environment.insert("PKEXEC_LOG", log);
    process.setProcessEnvironment(environment);
    process.start(elevated.program, elevated.arguments);
    QVERIFY(process.waitForStarted());
    // Has to be read before waitForFinished, as QProcess reports 0 once the process has ended.
    const qint64 starter = process.processId();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);

    QFile written(log);
    QVERIFY(written.open(QIODevice::ReadOnly));
    // The closing zero byte leaves one empty piece at the end of the split, which the next check
    // takes off.
    QStringList received = QString::fromUtf8(written.readAll()).split(QChar(0));
    QCOMPARE(received.takeLast(), QString());
    // pkexec refuses to run for a parent that has gone, so the started
    // program must stay alive as its parent, not be replaced by it.
    QCOMPARE(received.takeFirst(), QString::number(starter));
    QCOMPARE(received, (QStringList{locatorIn(kProgramFolder), kKey, folder}));
#endif
}

void TestDataLocator::startupPath_data()
{
    QTest::addColumn<QString>("chosenFile");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QString>("expectedFolder");

    // An empty file name stands for a cancelled dialog: the call returns false and the folder
    // keeps its starting value.
    QTest::newRow("cancelled") << "" << false << "/fehlt/";
    QTest::newRow("file chosen") << "/srv/Meine  Daten/VelmoraData.mdb" << true << "/srv/Meine  Daten/";
    // The folder of a file directly below the root is "/", neither empty nor doubled to "//".
    QTest::newRow("file in the root folder") << "/VelmoraData.mdb" << true << "/";
}

void TestDataLocator::startupPath()
{
    QFETCH(QString, chosenFile);
    QFETCH(bool, goesOn);
    QFETCH(QString, expectedFolder);
    test::ScriptedDialogs& dialogs = test::ScriptedDialogs::install();
    test::RecordingShell& shell = test::RecordingShell::install();
    dialogs.fileNames.push_back(chosenFile);
    QString databaseFolder = "/fehlt/";

    // The folder goes in by reference; the call changes it in place, and its return value says
    // whether startup goes on.
    QCOMPARE(runStartupLocation(nullptr, kProgramFolder, databaseFolder), goesOn);

    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.first().title, QString("Falscher Datenbankpfad!"));
    QCOMPARE(dialogs.asked.first().text,
             QString("Der Datenbankpfad stimmt nicht!\nBitte wählen Sie den Datenbankpfad aus.\n\n"
                     "WICHTIG: Diese Änderungen können nur mit Administrationsrechten durchgeführt werden, "
                     "ansonsten werden die Änderungen nicht gespeichert."));
    QCOMPARE(dialogs.asked.first().icon, Dialogs::Icon::Error);
    QCOMPARE(dialogs.asked.first().buttons, Dialogs::Buttons::Ok);
    // The dialog opens in the program folder, not in the database folder that was just found
    // wrong.
    QCOMPARE(dialogs.fileDialogFolders, QList<QString>{kProgramFolder});
    QCOMPARE(databaseFolder, expectedFolder);
    if (goesOn)
        verifyLocatorStarted(shell, expectedFolder);
    else
        QVERIFY(shell.started.isEmpty());
}

void TestDataLocator::changeCommand_data()
{
    QTest::addColumn<QString>("chosenFile");
    QTest::addColumn<bool>("mustEnd");
    QTest::addColumn<QString>("expectedFolder");

    // The current folder is always "/srv/daten/".
    QTest::newRow("cancelled") << "" << false << "/srv/daten/";
    QTest::newRow("same folder") << "/srv/daten/VelmoraData.mdb" << false << "/srv/daten/";
    // Folders are compared after tidying the path: "/srv//daten//" and "/srv/daten/" are the same
    // place, so nothing is started and no restart is demanded.
    QTest::newRow("same folder, doubled separators") << "/srv//daten//VelmoraData.mdb" << false << "/srv/daten/";
    QTest::newRow("same folder through a dot") << "/srv/./daten/VelmoraData.mdb" << false << "/srv/daten/";
#ifdef Q_OS_WIN
    QTest::newRow("same folder in other letter case") << "/SRV/Daten/VelmoraData.mdb" << false << "/srv/daten/";
#else
    // Names that differ in case are two folders where the file system tells them apart.
    QTest::newRow("other folder in other letter case") << "/srv/Daten/VelmoraData.mdb" << true << "/srv/Daten/";
#endif
    QTest::newRow("new folder") << "/mnt/server/Velmora Daten/VelmoraData.mdb" << true << "/mnt/server/Velmora Daten/";
}

void TestDataLocator::changeCommand()
{
    QFETCH(QString, chosenFile);
    QFETCH(bool, mustEnd);
    QFETCH(QString, expectedFolder);
    test::ScriptedDialogs& dialogs = test::ScriptedDialogs::install();
    test::RecordingShell& shell = test::RecordingShell::install();
    dialogs.fileNames.push_back(chosenFile);
    QString databaseFolder = "/srv/daten/";

    // True means that the caller has to end the program, because the new folder takes effect only
    // after a restart.
    QCOMPARE(changeDatabaseFolder(nullptr, kProgramFolder, databaseFolder), mustEnd);

    // Unlike at startup, the dialog opens in the current database folder.
    QCOMPARE(dialogs.fileDialogFolders, QList<QString>{"/srv/daten/"});
    QCOMPARE(databaseFolder, expectedFolder);
    // Cancelling and choosing the same folder look alike from outside: no program started, no
    // message shown.
    if (!mustEnd) {
        QVERIFY(shell.started.isEmpty());
        QVERIFY(dialogs.asked.isEmpty());
        return;
    }
    verifyLocatorStarted(shell, expectedFolder);
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.first().title, QString("Neustart erforderlich!"));
    QCOMPARE(dialogs.asked.first().text,
             QString("Damit die Einstellungen wirksam werden muss das Programm neu gestartet werden.\n"
                     "Das Programm wird nun geschlossen!"));
    QCOMPARE(dialogs.asked.first().icon, Dialogs::Icon::Error);
    QCOMPARE(dialogs.asked.first().buttons, Dialogs::Buttons::Ok);
}

void TestDataLocator::samePlaceInOtherSpelling()
{
    // A recorded folder without its closing separator, and one reached
    // through another name of the same folder (a link here; a mount that
    // ignores letter case is told the same way): neither is a new folder.
    test::TestEnvironment env;
    const QString real = env.filePath("Daten");
    QVERIFY(QDir().mkpath(real));
    QVERIFY(QFile::link(real, env.filePath("verknuepft")));
    // Each pair holds the recorded folder and the file then chosen. The first lacks only the
    // closing separator; the second reaches the folder through the link, which comparing path text
    // alone would miss.
    const QList<std::pair<QString, QString>> same = {
        {real, real + "/VelmoraData.mdb"},
        {real + "/", env.filePath("verknuepft") + "/VelmoraData.mdb"},
    };
    for (const auto& [recorded, chosen] : same) {
        test::ScriptedDialogs& dialogs = test::ScriptedDialogs::install();
        test::RecordingShell& shell = test::RecordingShell::install();
        dialogs.fileNames.push_back(chosen);
        QString databaseFolder = recorded;
        QVERIFY2(!changeDatabaseFolder(nullptr, kProgramFolder, databaseFolder), qPrintable(chosen));
        // The recorded spelling stays as it was, even though the chosen one differs.
        QCOMPARE(databaseFolder, recorded);
        QVERIFY(shell.started.isEmpty());
        QVERIFY(dialogs.asked.isEmpty());
    }
}

void TestDataLocator::programTakesNoOrdersFromItsCaller_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("recorded"); // empty: nothing written

    const QString plugins = QDir::temp().filePath("velmora-fremde-plugins");
    // What follows the key is folder text, joined with blanks, even if it looks like an option;
    // hence exit code 0 and the whole line as the recorded value.
    QTest::newRow("Qt's platform options after the folder")
        << QStringList{kKey, "/srv/daten/", "-platformpluginpath", plugins, "-platform", "fremd"} << 0
        << "/srv/daten/ -platformpluginpath " + plugins + " -platform fremd";
    QTest::newRow("Qt's other options as the folder")
        << QStringList{kKey, "-style", "fusion", "-reverse", "-qwindowgeometry", "1x1"} << 0
        << "-style fusion -reverse -qwindowgeometry 1x1";
    // The first argument is taken as the key whatever it looks like, so "-platform" is refused
    // with exit code 2, although the real key follows later.
    QTest::newRow("an option in place of the key")
        << QStringList{"-platform", "fremd", kKey, "/srv/daten/"} << 2 << QString();
}

// The built program, run as a hostile caller would run it: every argument is
// DataLocator's own, and nothing of the caller's environment steers Qt.
void TestDataLocator::programTakesNoOrdersFromItsCaller()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, recorded);
    test::TestEnvironment env;
    const QString store = env.filePath("store");
    // The folder must exist before runLocator, since a bind mount needs an existing source.
    QVERIFY(QDir().mkpath(store));
    const QString plugins = env.filePath("plugins");
    QVERIFY(QDir().mkpath(plugins + "/platforms"));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen"); // a window, but no screen
    environment.insert("QT_PLUGIN_PATH", plugins);
    environment.insert("QT_QPA_PLATFORM_PLUGIN_PATH", plugins + "/platforms");
    // Makes Qt list on the error output the folders it searches for plugins; the check on
    // run->errors looks for the caller's folder there.
    environment.insert("QT_DEBUG_PLUGINS", "1");
    environment.insert("XDG_CONFIG_DIRS", env.filePath("a") + ":" + env.filePath("b"));

    const std::optional<LocatorRun> run = runLocator(store, arguments, environment);
    if (!run)
        QSKIP("this machine offers no private mount namespace (unshare -rm)");
    QCOMPARE(run->status, QProcess::NormalExit);
    QCOMPARE(run->exitCode, exitCode);
    QVERIFY2(!run->errors.contains(plugins), qPrintable(run->errors));

    // The store was mounted over the settings folder, so what the program wrote there shows up
    // here, outside the namespace.
    const QString file = store + "/Quillfen/Velmora.conf";
    if (recorded.isEmpty()) {
        QVERIFY(!QFile::exists(file));
    } else {
        // Opened by path, because machineSettings in this process points to a different file.
        const QSettings written(file, QSettings::IniFormat);
        QCOMPARE(written.value("DataLocator").toString(), recorded);
    }
    // Neither folder from XDG_CONFIG_DIRS may have been created, which would show that the program
    // wrote where its caller pointed.
    QVERIFY(!QFile::exists(env.filePath("a")));
    QVERIFY(!QFile::exists(env.filePath("b")));
}

void TestDataLocator::storeIgnoresConfigDirs()
{
    // A desktop that lists its own folders first: the machine-wide settings
    // are still the one file DataLocator writes.
    test::TestEnvironment env;
    const QByteArray before = qgetenv("XDG_CONFIG_DIRS");
    qputenv("XDG_CONFIG_DIRS", (env.filePath("xdg-desktop") + ":" + env.filePath("xdg")).toLocal8Bit());
    // Called after the variable is set, to show that the fixed store wins over it. This is the
    // last slot declared, so no other test runs after the switch.
    datalocator::useFixedMachineStore();
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    // Only the file name is asked for; nothing is written to the real settings folder.
    QCOMPARE(machineSettings()->fileName(), QString("/etc/xdg/Quillfen/Velmora.conf"));
#endif
    qputenv("XDG_CONFIG_DIRS", before);
}

// Supplies main. The moc include after it is needed because the Q_OBJECT class is defined in a
// source file, not in a header.
QTEST_MAIN(TestDataLocator)
#include "test_datalocator.moc"
