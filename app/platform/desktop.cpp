/*
 * Holds what has to be done differently on Windows and elsewhere, mostly chosen at compile time by
 * Q_OS_WIN. startElevated() hands the Windows shell one string of parameters, which
 * quotedWindowsArguments() builds. On Windows useProgramLocale() and chooseFont() change settings
 * of the whole process, so they belong at its start, before texts are formatted and windows shown.
 */
#include "platform/desktop.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <shellapi.h>
#endif

namespace velmora::platform {

QString quotedWindowsArguments(const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments) {
        // An empty argument needs its quotes too, or it would vanish from the command line.
        if (!argument.isEmpty() && !argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('\t')) &&
            !argument.contains(QLatin1Char('"'))) {
            quoted << argument;
            continue;
        }
        QString q = QStringLiteral("\"");
        int backslashes = 0;
        for (const QChar c : argument) {
            if (c == QLatin1Char('\\')) {
                ++backslashes;
                continue;
            }
            // Backslashes are special to the parser only before a quote. There a run of n is
            // written as 2n + 1, so the one in a\"b becomes three; before other characters the run
            // stays as it is.
            q += QString(c == QLatin1Char('"') ? backslashes * 2 + 1 : backslashes, QLatin1Char('\\'));
            q += c;
            backslashes = 0;
        }
        q += QString(backslashes * 2, QLatin1Char('\\'));
        q += QLatin1Char('"');
        quoted << q;
    }
    return quoted.join(QLatin1Char(' '));
}

bool startElevated(const QString& program, const QStringList& arguments, const QString& workingFolder)
{
#ifdef Q_OS_WIN
    // The structure below keeps only pointers, so these strings must live until ShellExecuteExW
    // returns.
    const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
    const std::wstring parameters = quotedWindowsArguments(arguments).toStdWString();
    const std::wstring folder = QDir::toNativeSeparators(workingFolder).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof(info);
    // The call waits until the start is settled, and the shell shows no error box of its own, so
    // the return value has to tell the caller.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    // A refused question ends as ERROR_CANCELLED: nothing was started.
    return ShellExecuteExW(&info) != FALSE;
#else
    return QProcess::startDetached(program, arguments, workingFolder);
#endif
}

void useProgramLocale()
{
#ifdef Q_OS_WIN
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
#endif
}

QStringList qtTranslationFolders(const QString& programFolder)
{
    return {QDir(programFolder).filePath(QStringLiteral("translations")),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

QString chooseFont(const QString& programFolder)
{
#ifdef Q_OS_WIN
    // The face Windows resolves the dialog font to: a Windows UI face, or
    // under Wine without the Windows fonts whatever the font configuration
    // offers for it, often a serif face.
    const QString resolved = QFontInfo(QGuiApplication::font()).family();
    static const QStringList windowsFaces{QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"),
                                          QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                          QStringLiteral("Verdana")};
    if (windowsFaces.contains(resolved, Qt::CaseInsensitive))
        return {};
    QString shipped;
    const QDir fonts(QDir(programFolder).filePath(QStringLiteral("fonts")));
    const QStringList files = fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files, QDir::Name);
    for (const QString& name : files) {
        const int id = QFontDatabase::addApplicationFont(fonts.filePath(name));
        const QStringList added = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        // The first family in file name order is returned. Further files are still registered, and
        // one that fails to load is skipped.
        if (shipped.isEmpty() && !added.isEmpty())
            shipped = added.first();
    }
    // Left before the substitutions, which would otherwise point the Windows names at an empty
    // family.
    if (shipped.isEmpty())
        return {};
    // Fonts that windows or styles name by the Windows names come out as it, too.
    for (const char* face : {"MS Shell Dlg 2", "MS Shell Dlg", "MS Sans Serif", "Tahoma", "Segoe UI"})
        QFont::insertSubstitution(QString::fromLatin1(face), shipped);
    return shipped;
#else
    Q_UNUSED(programFolder);
    return {};
#endif
}

} // namespace velmora::platform
