/*
 * Judges and compares paths as text alone, without asking the disk, so links are not followed. The
 * rules are chosen by the System argument rather than the running platform, which lets Windows
 * rules be applied on Linux too. clean() gives the common form on which strictlyInside() and
 * samePath() compare; it returns an empty string for an empty path or one that climbs above its
 * root, and both then answer false. The functions that look for problems return a German message,
 * or an empty string when there is no objection.
 */
#include "platform/pathrules.h"

#include <QDir>
#include <QStringList>

namespace velmora::pathrules {

namespace {

bool isDriveLetter(QChar c)
{
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'));
}

// "//?/C:/x" and "//?/UNC/server/share/x" (the long form) read as "C:/x"
// and "//server/share/x".
QString withoutLongPrefix(const QString& p)
{
    // Tested first, because the general prefix below matches it too: //?/UNC/server/share would
    // otherwise become UNC/server/share, a relative path. The prefix is 8 characters long.
    if (p.startsWith(QLatin1String("//?/UNC/"), Qt::CaseInsensitive) ||
        p.startsWith(QLatin1String("//./UNC/"), Qt::CaseInsensitive))
        return QStringLiteral("//") + p.mid(8);
    if (p.startsWith(QLatin1String("//?/")) || p.startsWith(QLatin1String("//./")))
        return p.mid(4);
    return p;
}

// A name as Windows stores it: without trailing dots and blanks. "." and
// ".." (also followed by blanks) stay what they are.
QString windowsName(const QString& name)
{
    QString n = name;
    while (n.endsWith(QLatin1Char(' ')))
        n.chop(1);
    if (n == QLatin1String(".") || n == QLatin1String(".."))
        return n;
    while (n.endsWith(QLatin1Char('.')) || n.endsWith(QLatin1Char(' ')))
        n.chop(1);
    // A name of dots and blanks alone, such as "...", ends up empty here and counts as ".", which
    // clean() then skips.
    return n.isEmpty() ? QStringLiteral(".") : n;
}

bool isDeviceName(const QString& name)
{
    // The part before the first dot, blanks at its end ignored: "nul.txt"
    // and "CON " are the devices as well.
    QString base = name.section(QLatin1Char('.'), 0, 0);
    while (base.endsWith(QLatin1Char(' ')))
        base.chop(1);
    base = base.toUpper();
    static const QStringList devices{QStringLiteral("CON"), QStringLiteral("PRN"),    QStringLiteral("AUX"),
                                     QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (devices.contains(base))
        return true;
    // The length is checked before base[3] is read. COM1 to COM9 are devices, COM10 is an ordinary
    // name.
    if (base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT"))))
        return base[3] >= QLatin1Char('1') && base[3] <= QLatin1Char('9');
    return false;
}

} // namespace

System thisSystem()
{
#ifdef Q_OS_WIN
    return System::Windows;
#else
    return System::Unix;
#endif
}

Qt::CaseSensitivity nameCase(System system)
{
    return system == System::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

QString slashes(const QString& path)
{
    QString p = path;
    // Done on every system, so a\b means b in folder a on Unix as well.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

QString root(const QString& path, System system)
{
    if (system == System::Unix)
        return path.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QString();
    const QString p = withoutLongPrefix(slashes(path));
    if (p.size() >= 3 && isDriveLetter(p[0]) && p[1] == QLatin1Char(':') && p[2] == QLatin1Char('/'))
        return p.left(3);
    if (p.startsWith(QLatin1String("//"))) {
        const qsizetype serverEnd = p.indexOf(QLatin1Char('/'), 2);
        // Covers both a missing slash after the server (-1) and an empty server name (2).
        if (serverEnd <= 2)
            return {};
        qsizetype shareEnd = p.indexOf(QLatin1Char('/'), serverEnd + 1);
        if (shareEnd < 0)
            shareEnd = p.size();
        if (shareEnd == serverEnd + 1)
            return {};
        // //server/share and //server/share/x both give //server/share/, so the root can be one
        // character longer than the path. In clean() mid() then yields nothing, and the root alone
        // remains.
        return p.left(shareEnd) + QLatin1Char('/');
    }
    return {};
}

bool isAbsolute(const QString& path, System system)
{
    return !root(path, system).isEmpty();
}

// On Windows C:\Daten\..\Akten. \x becomes C:/Akten/x: the slashes are turned, the step back is
// resolved and each name is cut as Windows stores it.
QString clean(const QString& path, System system)
{
    if (path.isEmpty())
        return {};
    QString p = slashes(path);
    // root() drops this prefix for itself. p must lose it too, or start.size() would cut the path
    // in the wrong place.
    if (system == System::Windows)
        p = withoutLongPrefix(p);
    QString start = root(p, system);
    // "/x" on Windows: the root of the current drive; it stays rooted.
    if (start.isEmpty() && p.startsWith(QLatin1Char('/')))
        start = QStringLiteral("/");
    QStringList names;
    const QStringList parts = p.mid(start.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString name = system == System::Windows ? windowsName(part) : part;
        if (name == QLatin1String("."))
            continue;
        if (name == QLatin1String("..")) {
            // A relative path may keep leading steps upwards: a/../../b becomes ../b. Above a root
            // there is nothing, so C:/.. gives the empty result.
            if (!names.isEmpty() && names.last() != QLatin1String(".."))
                names.removeLast();
            else if (!start.isEmpty())
                return {}; // above the root
            else
                names << name;
            continue;
        }
        names << name;
    }
    if (start.isEmpty() && names.isEmpty())
        return QStringLiteral(".");
    return start + names.join(QLatin1Char('/'));
}

bool strictlyInside(const QString& path, const QString& folder, System system)
{
    const QString p = clean(path, system);
    QString f = clean(folder, system);
    // For "." there is no prefix to compare, as cleaned relative paths do not begin with "./".
    if (p.isEmpty() || f.isEmpty() || f == QLatin1String("."))
        return false;
    // The slash keeps C:/Daten2 out of C:/Daten. The length test below keeps a root from lying
    // inside itself.
    if (!f.endsWith(QLatin1Char('/')))
        f += QLatin1Char('/');
    return p.size() > f.size() && p.startsWith(f, nameCase(system));
}

bool samePath(const QString& a, const QString& b, System system)
{
    QString left = clean(a, system);
    QString right = clean(b, system);
    // Two paths that both lead above their root do not count as the same either.
    if (left.isEmpty() || right.isEmpty())
        return false;
    // clean() leaves a closing slash only on roots. A share loses it here, while C:/ keeps it,
    // since C: alone means the current folder of that drive.
    if (left.size() > 1 && left.endsWith(QLatin1Char('/')) && !left.endsWith(QLatin1String(":/")))
        left.chop(1);
    if (right.size() > 1 && right.endsWith(QLatin1Char('/')) && !right.endsWith(QLatin1String(":/")))
        right.chop(1);
    return left.compare(right, nameCase(system)) == 0;
}

// Expects a single name: slashes are not looked for here, as relativeNameProblem() splits at them
// first.
QString nameProblem(const QString& name, System system)
{
    if (name.isEmpty())
        return QStringLiteral("Ein Ordnername darf nicht leer sein.");
    if (name.size() > 255)
        return QStringLiteral("Der Name „%1“ ist länger als 255 Zeichen.").arg(name.left(40) + QStringLiteral("…"));
    if (system == System::Unix) {
        if (name.contains(QChar(0)))
            return QStringLiteral("Der Name „%1“ enthält ein Nullzeichen.").arg(name);
        return {};
    }
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return QStringLiteral("Der Name „%1“ enthält ein Steuerzeichen, das Windows in Ordnernamen nicht erlaubt.")
                .arg(name);
        if (QStringLiteral("<>:\"|?*").contains(c))
            return QStringLiteral("Der Name „%1“ enthält das Zeichen „%2“, das Windows in Ordnernamen nicht erlaubt "
                                  "(nicht erlaubt sind < > : \" | ? *).")
                .arg(name, c);
    }
    if (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        return QStringLiteral("Der Name „%1“ endet mit einem Punkt oder Leerzeichen; Windows ließe beides weg, "
                              "und der Name führte zu einem anderen Ordner.")
            .arg(name);
    if (isDeviceName(name))
        return QStringLiteral("„%1“ ist unter Windows ein Gerätename (CON, PRN, AUX, NUL, COM1–COM9, LPT1–LPT9) und "
                              "kann kein Ordnername sein.")
            .arg(name);
    return {};
}

QString relativeNameProblem(const QString& relative, System system)
{
    const QString p = slashes(relative);
    if (p.trimmed().isEmpty())
        return QStringLiteral("Ein Ordnername darf nicht leer sein.");
    // A drive ("C:x") is refused on every system: a folder that Windows
    // workstations share must not be named so that they read it as a drive.
    if (p.startsWith(QLatin1Char('/')) || isAbsolute(p, system) ||
        (p.size() >= 2 && isDriveLetter(p[0]) && p[1] == QLatin1Char(':')))
        return QStringLiteral("Der Name „%1“ ist ein vollständiger Pfad; der Ordner läge nicht im Datenbankordner.")
            .arg(relative);
    const QStringList parts = p.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // Shortened only for this test, so that ".. " and "..." are refused on Windows as well.
        // nameProblem() gets the name as written, or it could not see a trailing dot. A step
        // upwards is refused even where the path would stay inside, as in a/../b.
        const QString name = system == System::Windows ? windowsName(part) : part;
        if (name == QLatin1String(".") || name == QLatin1String(".."))
            return QStringLiteral("Der Name „%1“ enthält „.“ oder „..“ als Ordnernamen; der Ordner läge nicht im "
                                  "Datenbankordner.")
                .arg(relative);
        const QString problem = nameProblem(part, system);
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

QString folderLengthProblem(const QString& folder, System system)
{
    if (system != System::Windows)
        return {};
    // Measured after cleaning, so a long-form prefix or a resolved ".." does not count. A path
    // exactly at the limit is accepted.
    const QString shown = QDir::toNativeSeparators(clean(folder, system));
    if (shown.size() <= kWindowsMaxFolderPath)
        return {};
    return QStringLiteral("Der Pfad „%1“ ist %2 Zeichen lang. Windows-Programme öffnen Ordner mit mehr als %3 Zeichen "
                          "(Dateien mit mehr als %4) nicht zuverlässig. Wählen Sie eine kürzere Projektnummer oder "
                          "einen Datenbankordner mit kürzerem Pfad.")
        .arg(shown)
        .arg(shown.size())
        .arg(kWindowsMaxFolderPath)
        .arg(kWindowsMaxPath);
}

} // namespace velmora::pathrules
