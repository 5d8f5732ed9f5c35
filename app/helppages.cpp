#include "helppages.h"

#include "mainframe.h"
#include "ui/errorreport.h"
#include "ui/help.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabWidget>

#include <utility>

namespace velmora {

namespace {

// The editors and dialogs by their object names.
struct WindowPage {
    const char* window;
    const QString& page;
};
const WindowPage kWindowPages[] = {
    {"Form3", helppage::Project},    // "Neues Projekt", "Projekt bearbeiten"
    {"PRDelete", helppage::Project}, // "Lösche Projekt!"
    {"Form5", helppage::Tasks},      // the task editor
    {"Form6", helppage::Times},      // "Zeiterfassung"
    {"Form7", helppage::Lists},      // "Tabelle anpassen"
    {"Form11", helppage::Masters},   // "Stammtabellen bearbeiten"
    {"Form12", helppage::Settings},  // "Optionen" (its tab "Büro": below)
    {"Form4", helppage::Documents},  // "Neuer Ordner"
    {"CopyProgress", helppage::Documents},
    {"ReportStatus", helppage::Printing},
    {"PagePreview", helppage::Printing},
    {"BackupProgress", helppage::Backup},
    {"JetTakeoverProgress", helppage::Jet},
};

// The pages of the main window, in the order of its tabs.
QString mainWindowPage(const MainFrame& frame, const QWidget& window)
{
    switch (frame.activePage()) {
    case MainFrame::PageProjekt:
        return helppage::Project;
    case MainFrame::PageTodos:
        return helppage::Tasks;
    case MainFrame::PageTime:
        return helppage::Times;
    case MainFrame::PageFiles:
        return helppage::Documents;
    default:
        break;
    }
    // On the overview, the follow-ups and the running stopwatches have pages of their own.
    for (const QWidget* w = window.focusWidget(); w && w != &window; w = w->parentWidget()) {
        if (w->objectName() == QLatin1String("WVGrid"))
            return helppage::Tasks;
        if (w->objectName() == QLatin1String("StopwatchList"))
            return helppage::Stopwatch;
    }
    return helppage::Start;
}

} // namespace

QString helpPageFor(const QWidget* window)
{
    for (const QWidget* w = window ? window->window() : nullptr; w;
         w = w->parentWidget() ? w->parentWidget()->window() : nullptr) {
        if (const auto* main = dynamic_cast<const MainFrame*>(w))
            return mainWindowPage(*main, *w);
        for (const WindowPage& entry : kWindowPages) {
            if (w->objectName() != QLatin1String(entry.window))
                continue;
            if (entry.page == helppage::Settings) {
                const auto* tabs = w->findChild<const QTabWidget*>(QStringLiteral("OptionTabs"));
                if (tabs && tabs->currentWidget() && tabs->currentWidget()->objectName() == "OfficeDetailsPage")
                    return helppage::ClientPapers;
            }
            return entry.page;
        }
    }
    return helppage::Start;
}

HelpKey::HelpKey(QObject* parent, QString programFolder) : QObject(parent), m_programFolder(std::move(programFolder))
{
    qApp->installEventFilter(this);
}

HelpKey::~HelpKey()
{
    qApp->removeEventFilter(this);
}

bool HelpKey::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return false;
    // Once per key: where it is first delivered (the focused control, or the window without one).
    const QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : !widget->isWindow())
        return false;
    guarded([&] { openHelpPage(widget->window(), m_programFolder, helpPageFor(widget)); });
    return true;
}

} // namespace velmora
