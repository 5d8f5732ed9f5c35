// The main window on a temporary database for the accessibility-bus check
// (atspi_check.py): it shows the windows one by one as it is told on its
// standard input ("show Form3", "close", "quit") and answers each with a
// line "shown NAME" once the window is up.
#include "appharness.h"
#include "data/values.h"
#include "work/editorwindow.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>

using namespace velmora;

namespace {

// Drives the shared test harness from outside a test: begin() must run before show() or close(),
// and end() comes last. show() remembers what it opened so that close() can undo it in the way
// that kind of window needs.
class Windows : public test::AppHarness {
public:
    void begin()
    {
        // The later rows refer to project 1 and task 1 by number, so they count on the numbers the
        // first inserts receive. Today's date goes in as the serial number oledate gives, not as
        // text.
        setUp([](const QString& file) {
            Database db("fixture");
            db.open(file);
            Transaction rows(db);
            const QString today = QString::number(oledate::fromDate(QDate::currentDate()));
            db.exec("INSERT INTO Projects (Bezeichnung, ErledigtP) VALUES ('Anbau Nord', 60)");
            db.exec("INSERT INTO Aufgaben (ABezeichnung, AProjectnr, AWV) VALUES ('Aufmaß', 1, " + today + ")");
            db.exec("INSERT INTO PRZeiten (PRID, AID, Bezeichnung, Aufwand) VALUES (1, 1, 'Termin', 0.25)");
            rows.commit();
        });
        createWindow();
        m_window->show();
        m_window->FormShow();
    }

    // Returns the widget whose title is reported. A second call without close() in between
    // overwrites the remembered pointer and leaves the earlier window up.
    QWidget* show(const QString& name)
    {
        if (name == "Form3") {
            runCommand("BTN_PREditClick");
        } else if (name == "Form5") {
            m_window->openProjectOnPage(TTMSForm1::PageTodos);
            runCommand("BTN_EditTodoClick");
        } else if (name == "Form6") {
            m_window->openProjectOnPage(TTMSForm1::PageTime);
            runCommand("BTN_EditTimeClick");
        } else if (name == "Form7") {
            runCommand("MainGridcustomizeClick");
            m_other = find<QWidget>(name);
            return m_other;
        } else if (name == "Form11" || name == "Form12") {
            // Modal in use; shown here without blocking.
            m_other = find<QWidget>(name);
            // The cast gives null for Form11, so only the options window is prepared before it
            // appears.
            if (auto* options = qobject_cast<TForm12*>(m_other))
                options->prepare();
            m_other->show();
            return m_other;
        } else if (name.startsWith("page")) {
            // The digits after "page" are the page number: "page2" opens page 2.
            m_window->openProjectOnPage(name.mid(4).toInt());
            return m_window.get();
        } else {
            // Any other name falls back to the main window as it stands, with nothing for close()
            // to undo.
            return m_window.get();
        }
        m_open = find<EditorWindow>(name);
        return m_open;
    }

    void close()
    {
        // Editors are left through their own button, the other windows are simply hidden. Both
        // pointers are then cleared, so a repeated close does nothing to them.
        if (m_open)
            m_open->AdvGlowButton1->click();
        m_open = nullptr;
        if (m_other)
            m_other->hide();
        m_other = nullptr;
        // show() may have opened a project; closing it lets the next command start without one.
        if (m_window->projectOpen())
            m_window->BTN_PRClosePRClick();
    }

    void end() { tearDown(); }

private:
    EditorWindow* m_open = nullptr;
    QWidget* m_other = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-a11y-windows"));
    Windows windows;
    windows.begin();
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            // End of input counts as "quit". The descriptor stays readable then, so the notifier
            // is switched off before it can fire again.
            input.setEnabled(false);
            windows.end();
            QCoreApplication::quit();
            return;
        }
        const QString command = QString::fromStdString(line).trimmed();
        // A line that is neither "show ..." nor "close" gets no answer.
        if (command.startsWith("show ")) {
            QWidget* shown = windows.show(command.mid(5));
            // Once the window manager (or Xvfb without one) has shown it.
            QTimer::singleShot(300, &app, [shown, command] {
                // "show Form3" is answered with "shown Form3" and the window's title.
                std::printf("shown %s %s\n", qPrintable(command.mid(5)), qPrintable(shown->windowTitle()));
                std::fflush(stdout);
            });
        } else if (command == "close") {
            windows.close();
            std::printf("closed\n");
            std::fflush(stdout);
        }
    });
    std::printf("ready\n");
    // Output to a pipe is buffered, so without the flush the waiting script would not see the
    // line.
    std::fflush(stdout);
    return QApplication::exec();
}
