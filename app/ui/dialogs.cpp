#include "ui/dialogs.h"

#include "platform/desktop.h"
#include "ui/pagepreview.h"
#include "ui/perioddialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#include <qt_windows.h>

#include <shellapi.h>
#endif

namespace velmora {

// A seam that does not know a dialog answers it as cancelled: a test
// double never opens a real window by accident.
int Dialogs::choose(QWidget*, const QString&, const QString&, const QStringList&, int)
{
    return -1;
}

bool Dialogs::setUpPrinter(QWidget*, QPrinter&)
{
    return false;
}

void Dialogs::preview(QWidget*, const QString&, const PreviewPages&) {}

bool Dialogs::askDateRange(QWidget*, const QString&, const QString&, QDate&, QDate&)
{
    return false;
}

namespace {

QPointer<QWidget>& mainWindowSlot()
{
    static QPointer<QWidget> window;
    return window;
}

// Whether a window stays until the program ends or something closes it on
// purpose: not one that deletes itself on closing, not a pop-up.
bool lasts(const QWidget* window)
{
    if (window->testAttribute(Qt::WA_DeleteOnClose))
        return false;
    switch (window->windowType()) {
    case Qt::SplashScreen:
    case Qt::Popup:
    case Qt::ToolTip:
        return false;
    default:
        return true;
    }
}

class RealDialogs final : public Dialogs {
public:
    Answer ask(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons) override
    {
        return askWithDefault(owner, title, text, icon, buttons, false);
    }

    Answer askNoByDefault(QWidget* owner, const QString& title, const QString& text, Icon icon,
                          Buttons buttons) override
    {
        return askWithDefault(owner, title, text, icon, buttons, true);
    }

    Answer askWithDefault(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons,
                          bool noByDefault)
    {
        // On the heap and watched: should its owner go after all, the box
        // goes with it and the question counts as not answered.
        QPointer<QMessageBox> box = new QMessageBox(ownerFor(owner));
        box->setWindowTitle(title);
        box->setText(text);
        switch (icon) {
        case Icon::Information:
            box->setIcon(QMessageBox::Information);
            break;
        case Icon::Question:
            box->setIcon(QMessageBox::Question);
            break;
        case Icon::Warning:
            box->setIcon(QMessageBox::Warning);
            break;
        case Icon::Error:
            box->setIcon(QMessageBox::Critical);
            break;
        }
        switch (buttons) {
        case Buttons::Ok:
            box->setStandardButtons(QMessageBox::Ok);
            break;
        case Buttons::YesNo:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box->setDefaultButton(QMessageBox::Yes);
            break;
        case Buttons::YesNoCancel:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box->setDefaultButton(QMessageBox::Yes);
            break;
        case Buttons::YesAllNoCancel:
            box->setStandardButtons(QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::Cancel);
            box->button(QMessageBox::Yes)->setText(QStringLiteral("&Ja"));
            box->button(QMessageBox::YesToAll)->setText(QStringLiteral("Ja, &alle"));
            box->button(QMessageBox::No)->setText(QStringLiteral("&Nein"));
            box->button(QMessageBox::Cancel)->setText(QStringLiteral("Abbrechen"));
            box->setDefaultButton(QMessageBox::Yes);
            box->setEscapeButton(QMessageBox::Cancel);
            break;
        }
        if (noByDefault && box->button(QMessageBox::No))
            box->setDefaultButton(QMessageBox::No);
        const int result = box->exec();
        const bool answered = !box.isNull();
        delete box.data();
        if (answered) {
            switch (result) {
            case QMessageBox::Yes:
                return Answer::Yes;
            case QMessageBox::YesToAll:
                return Answer::YesToAll;
            case QMessageBox::No:
                return Answer::No;
            case QMessageBox::Ok:
                return Answer::Ok;
            default:
                break;
            }
        }
        return buttons == Buttons::YesNo ? Answer::No : Answer::Cancel;
    }

    QString openFileName(QWidget* owner, const QString& caption, const QString& folder, const QString& filter) override
    {
        return QFileDialog::getOpenFileName(ownerFor(owner), caption, folder, filter);
    }

    QStringList openFileNames(QWidget* owner, const QString& caption, const QString& folder,
                              const QString& filter) override
    {
        return QFileDialog::getOpenFileNames(ownerFor(owner), caption, folder, filter);
    }

    QString saveFileName(QWidget* owner, const QString& caption, const QString& proposed, const QString& filter,
                         QString* selectedFilter) override
    {
        return QFileDialog::getSaveFileName(ownerFor(owner), caption, proposed, filter, selectedFilter,
                                            QFileDialog::DontConfirmOverwrite);
    }

    int choose(QWidget* owner, const QString& title, const QString& text, const QStringList& options,
               int preselected) override
    {
        QDialog dialog(ownerFor(owner));
        dialog.setWindowTitle(title);
        auto* layout = new QVBoxLayout(&dialog);
        auto* label = new QLabel(text, &dialog);
        layout->addWidget(label);
        auto* group = new QButtonGroup(&dialog);
        for (int i = 0; i < options.size(); ++i) {
            auto* radio = new QRadioButton(options[i], &dialog);
            radio->setChecked(i == preselected);
            group->addButton(radio, i);
            layout->addWidget(radio);
        }
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addSpacing(6);
        layout->addWidget(buttons);
        dialog.setMinimumWidth(280);
        if (dialog.exec() != QDialog::Accepted)
            return -1;
        return group->checkedId();
    }

    bool setUpPrinter(QWidget* owner, QPrinter& printer) override
    {
        QPrintDialog dialog(&printer, ownerFor(owner));
        return dialog.exec() == QDialog::Accepted;
    }

    void preview(QWidget* owner, const QString& title, const PreviewPages& pages) override
    {
        PagePreview dialog(pages, ownerFor(owner));
        dialog.setWindowTitle(title);
        dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
        dialog.exec();
    }

    bool askDateRange(QWidget* owner, const QString& title, const QString& text, QDate& from, QDate& to) override
    {
        PeriodDialog dialog(title, text, from, to, ownerFor(owner));
        if (dialog.exec() != QDialog::Accepted)
            return false;
        from = dialog.from();
        to = dialog.to();
        return true;
    }
};

#ifdef Q_OS_WIN
// Quotes one argument so that the program's command-line parser gives it
// back unchanged: blanks, quotes and trailing backslashes included.
QString quoteWindowsArgument(const QString& argument)
{
    if (!argument.isEmpty() && !argument.contains(QLatin1Char(' ')) && !argument.contains(QLatin1Char('\t')) &&
        !argument.contains(QLatin1Char('"')))
        return argument;
    QString quoted = QStringLiteral("\"");
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        if (c == QLatin1Char('"'))
            quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        else
            quoted += QString(backslashes, QLatin1Char('\\'));
        quoted += c;
        backslashes = 0;
    }
    quoted += QString(backslashes * 2, QLatin1Char('\\'));
    quoted += QLatin1Char('"');
    return quoted;
}
#endif

#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
// Starts the desktop's opener for a file. It ends at once with an exit code
// other than 0 when it finds no program for the file; on some desktops it
// stays until the program it started ends, so it is never waited for: its
// end is noted when it comes. It has no parent and is never killed, so that
// the program it started stays when Velmora ends first.
bool startOpener(const QString& opener, const QString& path, const QString& folder,
                 const std::function<void()>& notShown)
{
    // An end after this long is the end of the program that showed the file.
    constexpr qint64 answersWithinMs = 10000;
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({path});
    process->setWorkingDirectory(folder);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer running;
    running.start();
    QObject::connect(process, &QProcess::finished, process,
                     [process, running, notShown](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         const bool failed = status != QProcess::NormalExit || exitCode != 0;
                         if (failed && running.elapsed() < answersWithinMs && notShown)
                             notShown();
                     });
    process->start();
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    return true;
}
#endif

class RealShell final : public Shell {
public:
    bool openDocument(const QString& path, const std::function<void()>& notShown) override
    {
        // The program that shows the file starts in the file's folder, as a
        // file manager starts it, so that its own file dialogs open there.
        const QString folder = QFileInfo(path).absolutePath();
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        // The desktop's opener, told where to start; without one, Qt looks
        // for a browser itself.
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!opener.isEmpty())
            return startOpener(opener, path, folder, notShown);
#endif
        Q_UNUSED(notShown); // the shell below answers at once
        // Elsewhere the shell starts the program in the working folder of
        // the moment.
        const QString before = QDir::currentPath();
        const bool moved = QFileInfo(folder).isDir() && QDir::setCurrent(folder);
        const bool started = QDesktopServices::openUrl(QUrl::fromLocalFile(path));
        if (moved)
            QDir::setCurrent(before);
        return started;
    }
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
#ifdef Q_OS_WIN
        // Through the shell's "open" action: a program whose manifest asks
        // for administrator rights cannot be started any other way.
        QStringList quoted;
        for (const QString& a : arguments)
            quoted << quoteWindowsArgument(a);
        const std::wstring file = QDir::toNativeSeparators(program).toStdWString();
        const std::wstring parameters = quoted.join(QLatin1Char(' ')).toStdWString();
        const std::wstring folder = QDir::toNativeSeparators(workingFolder).toStdWString();
        SHELLEXECUTEINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = SEE_MASK_NOASYNC;
        info.lpVerb = L"open";
        info.lpFile = file.c_str();
        info.lpParameters = parameters.c_str();
        info.lpDirectory = folder.c_str();
        info.nShow = SW_SHOWNORMAL;
        return ShellExecuteExW(&info) != FALSE;
#else
        return QProcess::startDetached(program, arguments, workingFolder);
#endif
    }
    bool startElevated(const QString& program, const QStringList& arguments, const QString& workingFolder) override
    {
        return platform::startElevated(program, arguments, workingFolder);
    }
};

std::unique_ptr<Dialogs>& dialogsSlot()
{
    static std::unique_ptr<Dialogs> slot = std::make_unique<RealDialogs>();
    return slot;
}

std::unique_ptr<Shell>& shellSlot()
{
    static std::unique_ptr<Shell> slot = std::make_unique<RealShell>();
    return slot;
}

} // namespace

QWidget* Dialogs::ownerFor(QWidget* requested)
{
    QWidget* window = requested ? requested->window() : QApplication::activeModalWidget();
    if (!window)
        window = QApplication::activeWindow();
    while (window && !lasts(window)) {
        QWidget* parent = window->parentWidget();
        window = parent ? parent->window() : nullptr;
    }
    return window ? window : mainWindowSlot().data();
}

void Dialogs::setMainWindow(QWidget* window)
{
    mainWindowSlot() = window;
}

Dialogs& Dialogs::instance()
{
    return *dialogsSlot();
}

void Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    dialogsSlot() = dialogs ? std::move(dialogs) : std::make_unique<RealDialogs>();
}

Shell& Shell::instance()
{
    return *shellSlot();
}

void Shell::install(std::unique_ptr<Shell> shell)
{
    shellSlot() = shell ? std::move(shell) : std::make_unique<RealShell>();
}

} // namespace velmora
