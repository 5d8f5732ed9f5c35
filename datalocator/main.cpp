// DataLocator: records the database folder of Velmora for every user of
// this computer. Started by the main program with administrator rights
// (through its manifest on Windows, through pkexec on Linux):
//
//     DataLocator Software\Quillfen\Velmora <folder>
//
// The folder may arrive as one argument or split at its blanks.

#include "locatorcore.h"
#include "machinestore.h"

#include <QApplication>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <cstdio>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <shellapi.h>
#endif

namespace {

// The program's one window: never visible, gone as soon as it is shown.
class LocatorWindow : public QWidget {
public:
    LocatorWindow()
    {
        setWindowTitle(QStringLiteral("DataLocator"));
        setAttribute(Qt::WA_DontShowOnScreen);
        resize(160, 79);
        move(0, 0);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        QTimer::singleShot(0, this, &QWidget::close);
    }
};

// The command line without the program name. All of it is DataLocator's:
// Qt never sees it, so no piece of a folder is taken for an option.
QStringList commandLine(int argc, char** argv)
{
    QStringList arguments;
#ifdef Q_OS_WIN
    // argv holds the ANSI code page there; the wide command line keeps every character.
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    int count = 0;
    if (LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            arguments << QString::fromWCharArray(wide[i]);
        LocalFree(wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
#endif
    return arguments;
}

// DataLocator runs with administrator rights for a caller who has none.
// Nothing of the caller's may steer Qt: the variables through which Qt
// loads plugins from elsewhere, picks platform options, styles or themes,
// or reads other settings files are dropped before Qt starts. Only the bare
// name of a platform that Qt brings along is kept, so that a test or a
// session without a desktop can say "offscreen".
void dropSteeringEnvironment()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    const QStringList keys = QProcessEnvironment::systemEnvironment().keys();
    for (const QString& key : keys) {
        if (key.startsWith(QLatin1String("QT_")) || key.startsWith(QLatin1String("QML")) ||
            key == QLatin1String("XDG_CONFIG_DIRS"))
            qunsetenv(key.toLocal8Bit().constData());
    }
    static const QStringList known = {QStringLiteral("xcb"), QStringLiteral("wayland"), QStringLiteral("offscreen"),
                                      QStringLiteral("minimal"), QStringLiteral("windows")};
    if (known.contains(platform))
        qputenv("QT_QPA_PLATFORM", platform.toLatin1());
}

bool headlessPlatform()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// pkexec clears DISPLAY unless the polkit action allows a GUI; without a
// display QApplication would abort, so the job is done without a window.
bool displayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    dropSteeringEnvironment();
    datalocator::useFixedMachineStore();

    // Every argument is DataLocator's own, read here; the folder is written
    // before any window exists, so that a display that cannot be reached
    // never keeps it from being recorded.
    const datalocator::Result result = datalocator::record(commandLine(argc, argv));
    const int code = datalocator::exitCode(result.outcome);

    const QString report = datalocator::consoleReport(result);
    if (!report.isEmpty())
        std::fprintf(stderr, "%s\n", report.toLocal8Bit().constData());

    if (result.outcome != datalocator::Outcome::Written && result.outcome != datalocator::Outcome::Failed)
        return code;
    if (!displayAvailable())
        return code;
    // A message box on a platform without a screen would wait for ever.
    if (result.outcome == datalocator::Outcome::Failed && headlessPlatform())
        return code;

    // Qt sees the program's name and nothing else of the command line.
    char name[] = "DataLocator";
    char* qtArguments[] = {name, nullptr};
    int qtArgumentCount = 1;
    QApplication app(qtArgumentCount, qtArguments);
    // Numbers as text for libraries in the C form, whatever the desktop's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("DataLocator"));

    LocatorWindow window;
    if (result.outcome == datalocator::Outcome::Failed)
        QMessageBox::information(nullptr, QStringLiteral("DataLocator"), datalocator::noPermissionText());
    window.show();
    app.exec();
    return code;
}
