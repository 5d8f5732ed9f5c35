// What differs between Windows and Linux: the rules of path names (asked
// for either system on any system, so that the Windows rules run on Linux
// too), the project folders built on them, and on Windows the registry,
// the recycle bin and the German locale the program gets there.

#include "data/serverconfig.h"
#include "data/values.h"
#include "files/projectfolder.h"
#include "platform/desktop.h"
#include "platform/pathrules.h"
#include "platform/registry.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QtTest>

#include <libpq-fe.h>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

using namespace velmora;
using pathrules::System;

// QTest carries column values as QVariant, so System must be known to Qt's metatype system before
// addColumn and QFETCH can pass it from a _data() slot to its test. The macro has to stand at
// global scope, outside the class and namespaces.
Q_DECLARE_METATYPE(pathrules::System)

class TestPlatform : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs the slots in the order they are declared, so this position is what makes
    // germanDates() run first. Keep new slots below it.
    void germanDates();
    // QtTest pairs the slots by name: cleanPaths_data() fills the table, then cleanPaths() runs
    // once per row. Renaming one without the other breaks the link between them.
    void cleanPaths_data();
    void cleanPaths();
    void containment_data();
    void containment();
    void folderNames_data();
    void folderNames();
    void longPaths();
    void projectFolders_data();
    void projectFolders();
    void registryNamesIgnoreCase();
    void tlsDemandWithoutTls();
#ifdef Q_OS_WIN
    // These four are defined further down under the same condition. The code moc generates calls
    // each declared slot, so a declaration without its definition would fail to link.
    void realRegistry();
    void windowsLocale();
    void recycleBin();
    void uncProjectFolder();
#endif
};

// An empty "cleaned" means that clean() must refuse the path, as it does when ".." climbs above
// the root.
void TestPlatform::cleanPaths_data()
{
    // The values after newRow() must follow the columns in number, order and type. Plain string
    // literals arrive as QString.
    QTest::addColumn<System>("system");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("cleaned");
    const System w = System::Windows;
    const System u = System::Unix;
    // Separators become "/", and the one at the end goes.
    QTest::newRow("win drive, backslashes") << w << "C:\\Daten\\Velmora\\"
                                            << "C:/Daten/Velmora";
    // A root keeps its slash, because "D:" alone means the current folder of that drive on
    // Windows.
    QTest::newRow("win drive root") << w << "D:\\"
                                    << "D:/";
    QTest::newRow("win up and down") << w << "C:\\Daten\\x\\..\\Velmora"
                                     << "C:/Daten/Velmora";
    // Windows drops dots and blanks at the end of a name, so "Projekt-A. " and "Projekt-A" are one
    // folder and must clean to the same text.
    QTest::newRow("win trailing dot and blank") << w << "C:\\Daten\\Projekt-A. \\Plan"
                                                << "C:/Daten/Projekt-A/Plan";
    // ".. " with its blank still has to count as a step up: Daten, A, up to Daten, then B. Taken
    // as an ordinary name, it would hide a climb from the containment check.
    QTest::newRow("win dot-dot with blank") << w << "C:\\Daten\\A\\.. \\B"
                                            << "C:/Daten/B";
    // The climb is refused with an empty result, not cut off at the drive to give "C:/x".
    QTest::newRow("win above the drive") << w << "C:\\..\\x"
                                         << "";
    QTest::newRow("unc") << w << "\\\\server\\Velmora\\P-1"
                         << "//server/Velmora/P-1";
    // Server and share together are the root of such a path, so it keeps a trailing slash as a
    // drive root does.
    QTest::newRow("unc share root") << w << "\\\\server\\Velmora"
                                    << "//server/Velmora/";
    QTest::newRow("unc cannot climb over its share") << w << "\\\\server\\Velmora\\..\\anders"
                                                     << "";
    // The long form names the same folder as the short one, so its prefix is dropped. Otherwise
    // the two spellings would not compare as equal.
    QTest::newRow("win long form") << w << "\\\\?\\C:\\Daten"
                                   << "C:/Daten";
    QTest::newRow("win long unc form") << w << "\\\\?\\UNC\\server\\Velmora\\P"
                                       << "//server/Velmora/P";
    QTest::newRow("linux") << u << "/srv/velmora/./P-1/"
                           << "/srv/velmora/P-1";
    // The counterpart to the Windows row: on Linux "P-1." and "P-1" are different folders, so the
    // dot must stay.
    QTest::newRow("linux keeps a trailing dot") << u << "/srv/velmora/P-1."
                                                << "/srv/velmora/P-1.";
    // Linux itself allows a backslash in a name, but here it separates on both systems, which lets
    // a number such as "Kunde\P-1" mean two levels on either.
    QTest::newRow("linux backslash separates") << u << "/srv\\velmora"
                                               << "/srv/velmora";
    QTest::newRow("linux above the root") << u << "/../etc"
                                          << "";
}

void TestPlatform::cleanPaths()
{
    QFETCH(System, system);
    QFETCH(QString, path);
    QFETCH(QString, cleaned);
    QCOMPARE(pathrules::clean(path, system), cleaned);
}

// "inside" is strict: the path must lie below the folder, and the folder itself does not count.
// Both sides are given uncleaned, with mixed separators, letter case and trailing slashes.
void TestPlatform::containment_data()
{
    QTest::addColumn<System>("system");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("inside");
    const System w = System::Windows;
    const System u = System::Unix;
    QTest::newRow("win inside") << w << "C:\\Daten\\P-1"
                                << "C:\\Daten\\" << true;
    QTest::newRow("win letter case") << w << "c:\\DATEN\\p-1"
                                     << "C:\\Daten" << true;
    // Without its dot this is C:/Daten, the folder itself, hence false. The next row goes one
    // level deeper and is true.
    QTest::newRow("win trailing dots name the folder") << w << "C:\\Daten."
                                                       << "C:\\Daten" << false;
    QTest::newRow("win trailing dot inside") << w << "C:\\Daten.\\P-1"
                                             << "C:\\Daten" << true;
    QTest::newRow("win other drive") << w << "D:\\Daten\\P-1"
                                     << "C:\\Daten" << false;
    // "C:/Daten2/P-1" begins with the text "C:/Daten", so a bare prefix comparison would pass it.
    // The match has to end at a separator.
    QTest::newRow("win sibling with the prefix") << w << "C:\\Daten2\\P-1"
                                                 << "C:\\Daten" << false;
    QTest::newRow("win out with dot-dot") << w << "C:\\Daten\\..\\P-1"
                                          << "C:\\Daten" << false;
    // The blank after ".." must not hide the climb: the path comes out as C:/P-1, beside the
    // folder.
    QTest::newRow("win out with dot-dot and blank") << w << "C:\\Daten\\.. \\P-1"
                                                    << "C:\\Daten" << false;
    // Server and share names ignore letter case too, as the folders below them do.
    QTest::newRow("unc inside") << w << "\\\\server\\Velmora\\P-1"
                                << "\\\\SERVER\\velmora\\" << true;
    QTest::newRow("unc other share") << w << "\\\\server\\Anders\\P-1"
                                     << "\\\\server\\Velmora" << false;
    QTest::newRow("unc other server") << w << "\\\\zweiter\\Velmora\\P-1"
                                      << "\\\\server\\Velmora" << false;
    QTest::newRow("unc mixed separators") << w << "//server/Velmora\\Kunde/P-1"
                                          << "\\\\server\\Velmora" << true;
    QTest::newRow("unc against a drive") << w << "\\\\server\\Velmora\\P-1"
                                         << "C:\\Velmora" << false;
    // Equal after cleaning and folding the case, yet not strictly inside.
    QTest::newRow("the folder itself") << w << "C:\\Daten\\"
                                       << "c:\\daten" << false;
    QTest::newRow("linux inside") << u << "/srv/velmora/P-1"
                                  << "/srv/velmora/" << true;
    QTest::newRow("linux letter case counts") << u << "/srv/Velmora/P-1"
                                              << "/srv/velmora" << false;
    QTest::newRow("linux sibling with the prefix") << u << "/srv/velmora2/P-1"
                                                   << "/srv/velmora" << false;
    QTest::newRow("linux trailing dot is another folder") << u << "/srv/velmora./P-1"
                                                          << "/srv/velmora" << false;
    QTest::newRow("linux out with dot-dot") << u << "/srv/velmora/../etc"
                                            << "/srv/velmora" << false;
}

void TestPlatform::containment()
{
    QFETCH(System, system);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(bool, inside);
    QCOMPARE(pathrules::strictlyInside(path, folder, system), inside);
}

// Each row gives a name as it would be typed for a folder below the database folder. The reasons
// are fragments of the German messages, so rewording a message can fail a row here.
void TestPlatform::folderNames_data()
{
    QTest::addColumn<System>("system");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // a part of the message; empty: the name may be made
    const System w = System::Windows;
    const System u = System::Unix;
    QTest::newRow("win plain") << w << "P-2024-17"
                               << "";
    QTest::newRow("win two levels") << w << "Kunde\\P-1"
                                    << "";
    QTest::newRow("win umlaut") << w << "Müller Straße 3"
                                << "";
    // Reserved names count in any letter case and with an extension. In "CON .x" the part before
    // the dot is "CON " and the blank does not save it.
    for (const char* device : {"CON", "prn", "Aux", "NUL", "COM1", "com9", "LPT1", "LPT9", "nul.txt", "CON .x"})
        QTest::newRow(qPrintable(QStringLiteral("win device %1").arg(device)))
            << w << QString::fromLatin1(device) << "Gerätename";
    QTest::newRow("win device in a lower level") << w << "Kunde/AUX"
                                                 << "Gerätename";
    // Only the single digits 1 to 9 make a COM or LPT name reserved, so COM10 is an ordinary name.
    QTest::newRow("win COM10 is a name") << w << "COM10"
                                         << "";
    // The whole name must match a device, not merely begin with one.
    QTest::newRow("win CONSOLE is a name") << w << "CONSOLE"
                                           << "";
    // The character sits in the middle of the name, so that "Projekt:X" is refused for its colon
    // and not taken for a drive.
    for (const char c : {'<', '>', ':', '"', '|', '?', '*'})
        QTest::newRow(qPrintable(QStringLiteral("win character %1").arg(QLatin1Char(c))))
            << w << QStringLiteral("Projekt%1X").arg(QLatin1Char(c)) << "nicht erlaubt";
    QTest::newRow("win control character") << w << "P\tX"
                                           << "Steuerzeichen";
    // clean() would quietly drop this dot, but a new name that has it is refused: Windows would
    // make "Projekt-A", and two different names would end up sharing one folder.
    QTest::newRow("win trailing dot") << w << "Projekt-A."
                                      << "Punkt oder Leerzeichen";
    QTest::newRow("win trailing blank") << w << "Projekt-A "
                                        << "Punkt oder Leerzeichen";
    // Each level is checked, not only the last one.
    QTest::newRow("win trailing dot in a level") << w << "Kunde./P-1"
                                                 << "Punkt oder Leerzeichen";
    QTest::newRow("win dot-dot") << w << "..\\draussen"
                                 << "„..“";
    QTest::newRow("win dot-dot with blank") << w << ".. \\draussen"
                                            << "„..“";
    QTest::newRow("win drive") << w << "C:\\draussen"
                               << "vollständiger Pfad";
    // Without a backslash after the colon, Windows resolves this from the current folder of drive
    // C, so it would leave the database folder although it looks relative.
    QTest::newRow("win drive-relative") << w << "C:draussen"
                                        << "vollständiger Pfad";
    QTest::newRow("win share") << w << "\\\\server\\draussen"
                               << "vollständiger Pfad";
    // "." would name the database folder itself instead of one below it. It is refused with the
    // same message as "..".
    QTest::newRow("win the folder itself") << w << "."
                                           << "„..“";
    QTest::newRow("win empty") << w << ""
                               << "leer";
    QTest::newRow("linux plain") << u << "P-2024-17"
                                 << "";
    QTest::newRow("linux device names are names") << u << "CON"
                                                  << "";
    QTest::newRow("linux colon and star") << u << "Projekt:1*"
                                          << "";
    QTest::newRow("linux trailing dot") << u << "Projekt-A."
                                        << "";
    // The climb counts even after a step down: x, back to the start, then one level above it.
    QTest::newRow("linux dot-dot") << u << "x/../../draussen"
                                   << "„..“";
    QTest::newRow("linux absolute") << u << "/etc"
                                    << "vollständiger Pfad";
    // A drive path is refused on Linux as well, although a colon elsewhere in a name, as in
    // "Projekt:1*", is allowed there.
    QTest::newRow("linux drive") << u << "C:\\draussen"
                                 << "vollständiger Pfad";
    // One character more than the 255 the message names.
    QTest::newRow("linux long name") << u << QString(256, QLatin1Char('x')) << "255 Zeichen";
}

void TestPlatform::folderNames()
{
    QFETCH(System, system);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    const QString problem = pathrules::relativeNameProblem(name, system);
    // The message is checked in both directions: a good name must give none, and a bad one must be
    // refused for the expected reason, not for some other.
    if (reason.isEmpty())
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
    else
        QVERIFY2(problem.contains(reason), qPrintable(problem));
}

void TestPlatform::longPaths()
{
    const QString base = QStringLiteral("C:\\Daten\\");
    // Filled up to exactly kWindowsMaxFolderPath characters, base included, which is the longest
    // path still accepted. One more character below must be refused.
    const QString fits = base + QString(pathrules::kWindowsMaxFolderPath - base.size(), QLatin1Char('x'));
    QVERIFY(pathrules::folderLengthProblem(fits, System::Windows).isEmpty());
    const QString problem = pathrules::folderLengthProblem(fits + QLatin1Char('y'), System::Windows);
    // The message states the actual length, here the limit plus one.
    QVERIFY2(problem.contains(QStringLiteral("%1 Zeichen lang").arg(fits.size() + 1)), qPrintable(problem));
    // 401 characters in all: the Windows limit does not apply to Unix paths.
    QVERIFY(pathrules::folderLengthProblem(QLatin1Char('/') + QString(400, QLatin1Char('x')), System::Unix).isEmpty());
}

// Unlike the tables above, these rows run under the rules of the system the test runs on, so the
// expectations differ by platform. "P-1." and "Projekt:1" are refused on Windows and made on
// Linux.
void TestPlatform::projectFolders_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("made");
    QTest::newRow("plain") << "P-1" << true;
    QTest::newRow("nested") << "Kunde\\P-1" << true;
    QTest::newRow("out") << "..\\draussen" << false;
    QTest::newRow("absolute") << "/tmp/draussen" << false;
#ifdef Q_OS_WIN
    QTest::newRow("device") << "NUL" << false;
    QTest::newRow("trailing dot") << "P-1." << false;
    QTest::newRow("colon") << "Projekt:1" << false;
    QTest::newRow("too long") << QString(300, QLatin1Char('x')) << false;
#else
    QTest::newRow("trailing dot") << "P-1." << true;
    QTest::newRow("colon") << "Projekt:1" << true;
#endif
}

// path() answers a refused number with an empty string and problem() gives the reason. Both get
// the same arguments, since the two must agree on every row.
void TestPlatform::projectFolders()
{
    QFETCH(QString, number);
    QFETCH(bool, made);
    QTemporaryDir dir;
    const QString folder = projectfolder::path(dir.path() + QLatin1Char('/'), number, 7);
    const QString problem = projectfolder::problem(dir.path() + QLatin1Char('/'), number, 7);
    QCOMPARE(!folder.isEmpty(), made);
    // A refused name says why; an accepted one lies inside the database folder.
    QCOMPARE(problem.isEmpty(), made);
    // The database folder is cleaned first so that both sides have the same form. A path that is
    // not empty could still point elsewhere, which the checks above would not notice.
    if (made)
        QVERIFY(projectfolder::strictlyInside(folder, projectfolder::clean(dir.path())));
}

void TestPlatform::registryNamesIgnoreCase()
{
    test::TestEnvironment env;
    {
        // The second write differs only in letter case and must replace the first value, 120,
        // instead of adding another. The block ends the object after sync(), so the key below
        // reads what was stored and not this object's own state.
        RegistryKey grid(RegistryKey::Scope::User, QStringLiteral("ToDoGrid"));
        grid.write(QStringLiteral("Col0"), 120);
        grid.write(QStringLiteral("COL0"), 140);
        grid.sync();
    }
    RegistryKey grid(RegistryKey::Scope::User, QStringLiteral("ToDoGrid"));
    QVERIFY(grid.contains(QStringLiteral("col0")));
    QCOMPARE(grid.readInt(QStringLiteral("cOL0"), 0), 140);
}

void TestPlatform::germanDates()
{
    // Dates show with two-digit day and month and four-digit year, whatever
    // short form the system's own settings give (Windows under Wine:
    // "1.3.2026"). Runs first, before any test sets the default locale.
    platform::useProgramLocale();
    // The first of March has a one-digit day and month, so both leading zeros show.
    QCOMPARE(QLocale().toString(QDate(2026, 3, 1), shortDateFormat()), QStringLiteral("01.03.2026"));
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
}

void TestPlatform::tlsDemandWithoutTls()
{
    // A connection that demands TLS is refused where libpq has none (the
    // Windows build), never made without it; where libpq has TLS it stands.
    test::TestEnvironment env;
    // With a null connection, libpq tells which TLS library it was built with, or null for none.
    // No server is needed.
    const bool tls = PQsslAttribute(nullptr, "library") != nullptr;
    // Two ways to demand TLS: by sslmode, and by channel binding, which works only over TLS.
    for (const QString& parameters : {QStringLiteral("host=db dbname=velmora sslmode=verify-full"),
                                      QStringLiteral("host=db dbname=velmora channel_binding=require")}) {
        const ServerConfig config = ServerConfig::fromConnectionString(parameters);
        // Both outcomes are checked against the build: a connection string is right only where
        // libpq has TLS, an exception only where it has none. Neither can pass unnoticed on the
        // wrong build.
        try {
            const QString connection = config.connectionString();
            QVERIFY2(tls, qPrintable(connection));
        } catch (const DbError& e) {
            QVERIFY2(!tls, qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("verschlüsselte Verbindung")), qPrintable(e.message()));
        }
    }
    // Without a demand the connection is made either way.
    QVERIFY(!ServerConfig::fromConnectionString(QStringLiteral("host=db dbname=velmora sslmode=prefer"))
                 .connectionString()
                 .isEmpty());
}

#ifdef Q_OS_WIN
void TestPlatform::realRegistry()
{
    // The settings are the registry's: what the program writes is under
    // HKEY_CURRENT_USER / HKEY_LOCAL_MACHINE, in the sub-key of each list,
    // and a value another program wrote in other letters is read.
    test::TestEnvironment env;
    {
        // The program's own class writes here and plain QSettings reads below, so an error in the
        // key's path cannot cancel itself out. Writing below HKEY_LOCAL_MACHINE normally needs
        // administrator rights.
        RegistryKey main(RegistryKey::Scope::User, QStringLiteral("MainGrid"));
        main.write(QStringLiteral("Field0"), QStringLiteral("Bezeichnung"));
        main.sync();
        RegistryKey machine(RegistryKey::Scope::Machine);
        machine.write(QStringLiteral("DataLocator"), QStringLiteral("\\\\server\\Velmora\\"));
        machine.sync();
    }
    QSettings user(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillfen\\Velmora\\MainGrid"), QSettings::NativeFormat);
    QCOMPARE(user.value(QStringLiteral("Field0")).toString(), QStringLiteral("Bezeichnung"));
    QSettings machine(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillfen\\Velmora"), QSettings::NativeFormat);
    QCOMPARE(machine.value(QStringLiteral("DataLocator")).toString(), QStringLiteral("\\\\server\\Velmora\\"));

    // Now the other way round: QSettings writes and RegistryKey reads. Key and value names both
    // differ in letter case, "TimeGrid" and "timegrid", "WIDTH3" and "Width3".
    QSettings timeGrid(QStringLiteral("HKEY_CURRENT_USER\\Software\\Quillfen\\Velmora\\TimeGrid"),
                       QSettings::NativeFormat);
    timeGrid.setValue(QStringLiteral("WIDTH3"), 77);
    timeGrid.sync();
    RegistryKey grid(RegistryKey::Scope::User, QStringLiteral("timegrid"));
    QCOMPARE(grid.readInt(QStringLiteral("Width3"), 0), 77);
}

void TestPlatform::windowsLocale()
{
    // The test's Windows user has the German formats (the test script sets
    // them in the prefix's registry): the system locale, not only the
    // program's default.
    QCOMPARE(QLocale::system().language(), QLocale::German);
    QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
}

void TestPlatform::recycleBin()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Angebot.txt"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("Angebot");
    // The file is closed before the move, because Windows may refuse to move a file that is still
    // open.
    f.close();
    // Receives the file's new place in the bin. It can stay empty even after a successful move,
    // hence the check before the removal at the end.
    QString inTrash;
    const bool moved = QFile::moveToTrash(file, &inTrash);
    // Wine's shell has no recycle bin behind IFileOperation: there the file
    // must stay where it was (the file page then says it was not deleted).
    if (!moved && GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")) {
        // Reached only if the move failed and ntdll exports wine_get_version, which Wine has and
        // Windows does not. On real Windows a failed move goes on to the QVERIFY below and fails
        // the test.
        QVERIFY(QFileInfo::exists(file));
        QSKIP("Wine hat keinen Papierkorb hinter IFileOperation");
    }
    QVERIFY(moved);
    QVERIFY(!QFileInfo::exists(file));
    // Takes the test's file out of the user's bin again, so that repeated runs do not fill it.
    if (!inTrash.isEmpty())
        QFile::remove(inTrash);
}

void TestPlatform::uncProjectFolder()
{
    // A database folder on a share: the project's folder is on that share,
    // and a name that climbs out of it is refused with its reason.
    const QString share = QStringLiteral("\\\\server\\Velmora\\");
    QCOMPARE(projectfolder::path(share, QStringLiteral("P-1"), 1), QStringLiteral("//server/Velmora/P-1"));
    // One step up already leaves the share, because server and share are the root. The number
    // gives no path at all, not one on the neighbouring share.
    QVERIFY(projectfolder::path(share, QStringLiteral("..\\..\\anders\\P-1"), 1).isEmpty());
    QVERIFY(projectfolder::problem(share, QStringLiteral("LPT1"), 1).contains(QStringLiteral("Gerätename")));
}
#endif

// Starts a QCoreApplication without a GUI, so the tests run without a display. A test that needs
// widgets or fonts cannot be added here without changing this macro.
QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
