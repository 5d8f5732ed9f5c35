#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QDate;
class QPrinter;
class QWidget;

namespace velmora {

struct PreviewPages;

// The one seam through which the program asks, tells and picks files.
// The real implementation shows modal windows; tests install a scripted one.
class Dialogs {
public:
    enum class Icon { Information, Question, Warning, Error };
    enum class Answer { Yes, YesToAll, No, Cancel, Ok };
    // YesAllNoCancel: "Ja", "Ja, alle", "Nein", "Abbrechen" (replacing files).
    enum class Buttons { Ok, YesNo, YesNoCancel, YesAllNoCancel };

    virtual ~Dialogs() = default;

    virtual Answer ask(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons) = 0;
    // As ask, but with "Nein" as the button Enter presses: for a question
    // whose "Ja" cannot be undone.
    virtual Answer askNoByDefault(QWidget* owner, const QString& title, const QString& text, Icon icon, Buttons buttons)
    {
        return ask(owner, title, text, icon, buttons);
    }
    // Empty when the user cancels.
    virtual QString openFileName(QWidget* owner, const QString& caption, const QString& folder,
                                 const QString& filter) = 0;
    virtual QStringList openFileNames(QWidget* owner, const QString& caption, const QString& folder,
                                      const QString& filter) = 0;
    // One of several options shown under a text, `preselected` marked at
    // first; the index chosen, or -1 when the user cancels.
    virtual int choose(QWidget* owner, const QString& title, const QString& text, const QStringList& options,
                       int preselected);
    // The print dialog for `printer`: false when the user cancels.
    virtual bool setUpPrinter(QWidget* owner, QPrinter& printer);
    // A preview of `pages`, maximised at 100 %, that draws each page only
    // when it comes into view. Returns when it is closed.
    virtual void preview(QWidget* owner, const QString& title, const PreviewPages& pages);
    // A period "von … bis …" under a text, `from` and `to` shown at first;
    // either may be left empty (an invalid date: no limit on that side).
    // False when the user cancels; the dates are then unchanged.
    virtual bool askDateRange(QWidget* owner, const QString& title, const QString& text, QDate& from, QDate& to);
    // A file name to write to, starting from `proposed` (a folder and a file
    // name). It never asks about an existing file itself: the caller asks
    // before it replaces one. `selectedFilter`, when given, receives the
    // filter the user chose. Empty when the user cancels; a seam that offers
    // no such dialog cancels.
    virtual QString saveFileName(QWidget* /*owner*/, const QString& /*caption*/, const QString& /*proposed*/,
                                 const QString& /*filter*/, QString* /*selectedFilter*/ = nullptr)
    {
        return {};
    }

    // Shorthands.
    void error(QWidget* owner, const QString& title, const QString& text)
    {
        ask(owner, title, text, Icon::Error, Buttons::Ok);
    }
    void information(QWidget* owner, const QString& title, const QString& text)
    {
        ask(owner, title, text, Icon::Information, Buttons::Ok);
    }
    bool confirm(QWidget* owner, const QString& title, const QString& text)
    {
        return ask(owner, title, text, Icon::Question, Buttons::YesNo) == Answer::Yes;
    }

    // The implementation in force; the real one unless a test replaced it.
    static Dialogs& instance();
    static void install(std::unique_ptr<Dialogs> dialogs);

    // The window that owns a dialog asked for by `requested` (or, without
    // one, by the active modal dialog or the active window): the nearest
    // window that outlives the dialog. A window that deletes itself when it
    // closes (the splash) or vanishes on its own (a pop-up) never owns one;
    // the main window stands in. Null only while there is no main window.
    static QWidget* ownerFor(QWidget* requested);
    // The program's main window, the owner of last resort; it lives as long
    // as the program.
    static void setMainWindow(QWidget* window);
};

// Asks the system to open a file or start a program; a seam like Dialogs.
class Shell {
public:
    virtual ~Shell() = default;
    // Shows a file with the program the desktop has for it. False when
    // nothing could be started; when what was started ends at once without
    // showing the file (the desktop's opener found no program for it),
    // `notShown` runs later instead.
    virtual bool openDocument(const QString& path, const std::function<void()>& notShown) = 0;
    virtual bool startDetached(const QString& program, const QStringList& arguments, const QString& workingFolder) = 0;
    // Starts a program with administrator rights (on Windows through the
    // shell's "runas", which asks first). False when it did not start. A
    // stand-in that knows no elevation starts it as startDetached does.
    virtual bool startElevated(const QString& program, const QStringList& arguments, const QString& workingFolder)
    {
        return startDetached(program, arguments, workingFolder);
    }

    static Shell& instance();
    static void install(std::unique_ptr<Shell> shell);
};

} // namespace velmora
