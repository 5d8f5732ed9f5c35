// DataLocator: records the database folder of Velmora for every user of
// this computer. Started by the main program with administrator rights
// (through its manifest on Windows, through pkexec on Linux):
//
//     DataLocator Software\Quillfen\Velmora <folder>
//
// The folder may arrive as one argument or split at its blanks.

#include "locatorcore.h"

#include <QApplication>
#include <QMessageBox>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>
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

// The command line without the program name, read before QApplication
// takes out the options it knows (a folder piece could look like one).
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

// pkexec clears DISPLAY unless the polkit action allows a GUI; without a
// display QApplication would abort, so the job is done without a window.
// A platform without a screen would leave a message box waiting forever.
bool displayAvailable()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return false;
    return !platform.isEmpty() || !qEnvironmentVariableIsEmpty("DISPLAY") ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // The folder is written before any window exists, so that a display
    // that cannot be reached never keeps it from being recorded.
    const datalocator::Result result = datalocator::record(commandLine(argc, argv));
    const int code = datalocator::exitCode(result.outcome);

    const QString report = datalocator::consoleReport(result);
    if (!report.isEmpty())
        std::fprintf(stderr, "%s\n", report.toLocal8Bit().constData());

    if (result.outcome != datalocator::Outcome::Written && result.outcome != datalocator::Outcome::Failed)
        return code;
    if (!displayAvailable())
        return code;

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DataLocator"));
    QApplication::setApplicationDisplayName(QStringLiteral("DataLocator"));

    LocatorWindow window;
    if (result.outcome == datalocator::Outcome::Failed)
        QMessageBox::information(nullptr, QStringLiteral("DataLocator"), datalocator::noPermissionText());
    window.show();
    app.exec();
    return code;
}
