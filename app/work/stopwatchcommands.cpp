/*
 * Connects the stopwatch actions, the once-a-second timer and the time editor with the stored
 * stopwatches. m_stopwatches is a copy of the table that refresh() and tick() renew; followed()
 * picks from it the person last chosen, and the title, the notices and the listeners of changed
 * and ticked build on that. Starting asks for the person and writes the row at once. Ending only
 * opens the time editor with a prefilled record: the stopwatch stays until the editor reports it
 * saved. If a new one is to follow, it waits in m_pending for that signal.
 */
#include "work/stopwatchcommands.h"

#include "data/tdm.h"
#include "data/values.h"
#include "platform/registry.h"
#include "ui/dialogs.h"
#include "ui/errorreport.h"
#include "ui/help.h"
#include "work/stopwatchbar.h"
#include "work/stopwatchlist.h"
#include "work/timeeditor.h"

#include <QApplication>
#include <QLocale>
#include <QScopeGuard>

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

const QString kPersonSetting = QStringLiteral("ZeitnahmePerson");
const QString kStartTitle = QStringLiteral("Zeitnahme starten");
const QString kEndTitle = QStringLiteral("Zeitnahme beenden");

// A record still being edited does not count, since a new one may have no stored number yet to
// start a stopwatch on.
bool hasCurrentRow(const Dataset& ds)
{
    return ds.isOpen() && ds.recNo() >= 0 && !ds.isEditing();
}

// The minute a record starts or ends at.
QDateTime toMinute(const QDateTime& moment)
{
    // Seconds are cut off, not rounded: 10:07:59 becomes 10:07. A run from 10:07:59 to 10:08:01 is
    // therefore entered as one minute.
    return QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
}

QString choiceText(const Stopwatch& s)
{
    return QStringLiteral("%1: %2, seit %3")
        .arg(s.personName, s.subject(), QLocale().toString(s.start, shortDateFormat() + QStringLiteral(" HH:mm")));
}

} // namespace

// The actions belong to the main window, but their handlers use this object as context, so the
// connections end with it even if the actions live on.
StopwatchCommands::StopwatchCommands(StopwatchCommandContext context) : m_ctx(std::move(context))
{
    QObject* owner = m_ctx.mainWindow;
    auto make = [owner](const QString& caption, const char* name) {
        auto* action = new QAction(caption, owner);
        action->setObjectName(QLatin1String(name));
        return action;
    };
    m_startOnTask = make(kStartTitle, "ZeitnahmeAufgabe");
    m_startOnTask->setToolTip(QStringLiteral("Zeitnahme für die ausgewählte Aufgabe starten oder beenden (F9)"));
    m_startOnTask->setShortcut(QKeySequence(Qt::Key_F9));
    // With this context F9 works only while the focus is in a widget the action was added to, or
    // in one of its children.
    m_startOnTask->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_startOnFollowUp = make(kStartTitle, "ZeitnahmeWiedervorlage");
    m_startOnProject = make(kStartTitle, "ZeitnahmeProjekt");
    m_startOnProject->setToolTip(QStringLiteral("Zeitnahme für das Projekt ohne eine bestimmte Aufgabe starten"));
    m_end = make(kEndTitle, "ZeitnahmeBeenden");
    m_discard = make(QStringLiteral("Zeitnahme verwerfen"), "ZeitnahmeVerwerfen");

    connect(m_startOnTask, &QAction::triggered, this, guard([this] { toggleOnTask(); }));
    connect(m_startOnFollowUp, &QAction::triggered, this, guard([this] { startFromTask(m_ctx.dm->AWV); }));
    connect(m_startOnProject, &QAction::triggered, this, guard([this] {
                const Dataset& p = m_ctx.dm->Projekte;
                if (ready() && hasCurrentRow(p))
                    start(p.value(QStringLiteral("Nr")).toInt(), 0);
            }));
    connect(m_end, &QAction::triggered, this, guard([this] { end(); }));
    connect(m_discard, &QAction::triggered, this, guard([this] {
                if (const auto f = followed())
                    discard(f->id);
            }));

    // 0 means that nobody has been chosen yet; followed() then finds no one.
    m_person = RegistryKey(RegistryKey::Scope::User).readInt(kPersonSetting, 0);

    m_timer.setInterval(1000);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    m_timer.start();
}

StopwatchCommands::~StopwatchCommands() = default;

Database& StopwatchCommands::db() const
{
    return m_ctx.dm->ADOConnection1;
}

bool StopwatchCommands::ready() const
{
    // The order matters: db() dereferences dm, so dm is tested first. A missing ready callback
    // counts as consent.
    return m_ctx.dm && (!m_ctx.ready || m_ctx.ready()) && db().isOpen();
}

bool StopwatchCommands::editorBusy() const
{
    // An editor not made yet is not open either.
    const TForm6* editor = m_ctx.editor.ifMade();
    return editor && editor->isVisible();
}

TForm6& StopwatchCommands::editor()
{
    // What the editor says about the stopwatch it ends: heard from its first use on.
    TForm6& made = *m_ctx.editor;
    // std::exchange returns false only on the first call, so the signals are connected once. A
    // second connection would run the handlers twice for one save.
    if (std::exchange(m_editorHeard, true))
        return made;
    connect(&made, &TForm6::stopwatchSaved, this, guard([this](int) {
        refresh();
        // The waiting start is taken out before it is carried out, so neither an error nor a later
        // save can start it a second time.
        if (const auto pending = std::exchange(m_pending, std::nullopt)) {
            m_person = pending->person;
            try {
                stopwatches::start(db(), pending->person, pending->name, pending->project, pending->task,
                                   stopwatches::now(), stopwatches::workstationName());
            } catch (const DbError& e) {
                Dialogs::instance().error(m_ctx.mainWindow, kStartTitle, e.message());
            }
            refresh();
        }
    }));
    connect(&made, &TForm6::stopwatchKept, this, guard([this](int) {
        // The old stopwatch goes on running, and a person can have only one, so the waiting start
        // is dropped.
        m_pending.reset();
        refresh();
    }));

    return made;
}

QWidget* StopwatchCommands::createBar(QWidget* parent)
{
    return new StopwatchBar(*this, parent);
}

QWidget* StopwatchCommands::createList(QWidget* parent)
{
    return new StopwatchList(*this, parent);
}

// Looks only at the copy in memory, which may be some seconds old; commands that act on the result
// call refresh() first. It can return an ended stopwatch, so callers must test ended().
std::optional<Stopwatch> StopwatchCommands::followed() const
{
    for (const Stopwatch& s : m_stopwatches) {
        if (s.person == m_person && m_person > 0)
            return s;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- reading

void StopwatchCommands::refresh()
{
    // A command by the user may wait as long as usual for a lock, unlike the reading in tick().
    read(db().busyTimeout());
}

// Replaces the list only when the reading succeeds, and empties it when the database is not ready.
// The patience is the busy timeout for this reading alone. changed is emitted after a failure too,
// so listeners must not take it for proof of new data.
void StopwatchCommands::read(int patience)
{
    if (!ready()) {
        m_stopwatches.clear();
    } else {
        const int usual = db().busyTimeout();
        db().setBusyTimeout(patience);
        // Puts the usual timeout back on every way out, including exceptions that the handler
        // below does not catch. Otherwise a reading by the timer would leave later writes with a
        // timeout of 0.
        auto restore = qScopeGuard([this, usual] { db().setBusyTimeout(usual); });
        try {
            m_stopwatches = stopwatches::all(db());
            m_read = true;
        } catch (const DbError&) {
            // The database is locked or away for a moment: the last state
            // stays shown until the next reading.
        }
    }
    updateTitle();
    emit changed();
}

void StopwatchCommands::tick()
{
    // Until a first reading has succeeded, each tick tries again once the database is ready; after
    // that, only every m_rereadSeconds ticks.
    if (++m_ticks >= m_rereadSeconds || (!m_read && ready())) {
        m_ticks = 0;
        // Not while a write is under way (a deletion shows its progress),
        // and never waiting for another workstation's lock: the display
        // would stand still meanwhile.
        if (!ready() || !db().inTransaction())
            read(0);
        reportNotices();
    }
    // The elapsed time is computed from the start and the clock, so the display moves on each
    // second without a query.
    updateTitle();
    emit ticked();
}

void StopwatchCommands::reportNotices()
{
    const auto f = followed();
    // The timer goes on firing while a dialog runs its own event loop. m_reporting keeps the same
    // notice from opening twice, and the other tests hold it back while a dialog, a menu or a
    // transaction is in progress; it is tried again at a later reading.
    if (!f || !f->ended() || m_reporting || editorBusy() || db().inTransaction() || QApplication::activeModalWidget() ||
        QApplication::activePopupWidget() || (m_ctx.mainWindow && !m_ctx.mainWindow->isEnabled()))
        return;
    m_reporting = true;
    auto done = qScopeGuard([this] { m_reporting = false; });
    guarded([this, &f] {
        // The row is removed only after the message has been closed, so a notice is not lost if
        // the program ends before that.
        showNotice(*f);
        stopwatches::discard(db(), f->id);
        refresh();
    });
}

void StopwatchCommands::showNotice(const Stopwatch& stopwatch)
{
    Dialogs::instance().information(m_ctx.mainWindow, QStringLiteral("Zeitnahme beendet"), stopwatch.notice);
}

void StopwatchCommands::updateTitle()
{
    QWidget* window = m_ctx.mainWindow;
    if (!window)
        return;
    // The suffix added last time is removed first, or the title would grow with each call. If
    // other code has set a new title meanwhile, it no longer ends in that suffix and is taken
    // whole as the base.
    const QString title = window->windowTitle();
    const QString base =
        !m_titleSuffix.isEmpty() && title.endsWith(m_titleSuffix) ? title.chopped(m_titleSuffix.size()) : title;
    m_titleSuffix.clear();
    if (const auto f = followed(); f && !f->ended()) {
        const QString elapsed = f->elapsedText(stopwatches::now());
        // chopped(3) drops the seconds, so "1:02:03" shows as "1:02". The title then changes once
        // a minute, and the comparison below spares the window the other updates.
        m_titleSuffix = QStringLiteral(" – Zeitnahme %1: %2 %3")
                            .arg(f->personName, f->task > 0 ? f->taskName : f->projectName, elapsed.chopped(3));
    }
    if (base + m_titleSuffix != title)
        window->setWindowTitle(base + m_titleSuffix);
}

// ---------------------------------------------------------------- starting

int StopwatchCommands::choosePerson(const QString& subject, QString& name)
{
    // Both lists must stay in step, because the index chosen among the names picks the id. A
    // person without a name is therefore skipped in both.
    QStringList names;
    QList<int> ids;
    for (const QVariantList& row :
         db().select(QStringLiteral("SELECT ID, Bezeichnung FROM HumanResources WHERE NOT del ORDER BY Bezeichnung"))) {
        if (row.value(1).toString().trimmed().isEmpty())
            continue;
        ids << row.value(0).toInt();
        names << row.value(1).toString();
    }
    if (ids.isEmpty()) {
        Dialogs::instance().information(m_ctx.mainWindow, kStartTitle,
                                        QStringLiteral("Es ist noch kein Mitarbeiter erfasst. Tragen Sie die "
                                                       "Mitarbeiter unter „Stammtabellen bearbeiten“ ein.") +
                                            seeManual(QStringLiteral("Stammtabellen")));
        return 0;
    }
    // The person followed so far is preselected. If they are no longer in the list, indexOf gives
    // -1 and std::max makes it the first entry.
    const int chosen =
        Dialogs::instance().choose(m_ctx.mainWindow, kStartTitle, QStringLiteral("Wer arbeitet an %1?").arg(subject),
                                   names, std::max(0, static_cast<int>(ids.indexOf(m_person))));
    // 0 tells the caller that nobody was chosen; name is then left as it was.
    if (chosen < 0 || chosen >= ids.size())
        return 0;
    name = names[chosen];
    return ids[chosen];
}

// Serves both Aufgaben and the follow-up list AWV, so both datasets must offer the fields
// AProjectnr and Anr.
void StopwatchCommands::startFromTask(const Dataset& tasks)
{
    if (!ready() || !hasCurrentRow(tasks))
        return;
    start(tasks.value(QStringLiteral("AProjectnr")).toInt(), tasks.value(QStringLiteral("Anr")).toInt());
}

void StopwatchCommands::toggleOnTask()
{
    const Dataset& tasks = m_ctx.dm->Aufgaben;
    if (!ready() || !hasCurrentRow(tasks))
        return;
    // Another workstation may have ended the stopwatch since the last reading; with the old list,
    // F9 would end instead of start.
    refresh();
    const int task = tasks.value(QStringLiteral("Anr")).toInt();
    // Only the followed person's stopwatch is ended here. If someone else is timing this task, F9
    // leads to a new start.
    if (const auto f = followed(); f && !f->ended() && f->task == task) {
        end(f->id);
        return;
    }
    startFromTask(tasks);
}

void StopwatchCommands::start(int project, int task)
{
    if (!ready() || editorBusy())
        return;
    if (!stopwatches::available(db())) {
        Dialogs::instance().information(m_ctx.mainWindow, kStartTitle, stopwatches::unavailableText());
        return;
    }
    // Serves only to word the question through subject(); it is not stored.
    Stopwatch subject;
    subject.project = project;
    subject.task = task;
    subject.projectName =
        db().selectValue(QStringLiteral("SELECT Bezeichnung FROM Projects WHERE Nr = ?"), {project}).toString();
    if (task > 0)
        subject.taskName =
            db().selectValue(QStringLiteral("SELECT ABezeichnung FROM Aufgaben WHERE Anr = ?"), {task}).toString();
    QString name;
    const int person = choosePerson(subject.subject(), name);
    if (person == 0)
        return;
    // The choice is remembered before the start is attempted, so this person is followed and
    // preselected next time even if the start fails or is declined.
    m_person = person;
    RegistryKey settings(RegistryKey::Scope::User);
    settings.write(kPersonSetting, person);
    settings.sync();

    if (const auto existing = stopwatches::ofPerson(db(), person)) {
        if (existing->ended()) {
            // No return here: the notice has now been shown, and stopwatches::start() below
            // removes its row to make room.
            showNotice(*existing);
        } else {
            if (!Dialogs::instance().confirm(m_ctx.mainWindow, kStartTitle,
                                             stopwatches::runningText(*existing) +
                                                 QStringLiteral("\n\nSoll sie jetzt beendet werden? Danach startet "
                                                                "die neue Zeitnahme.")))
                return;
            // Must be set before end(), because the start is made by the stopwatchSaved handler in
            // editor(). If end() comes back without an open editor, no such signal is to be
            // expected, and the request is dropped so that a later, unrelated save does not carry
            // it out.
            m_pending = PendingStart{person, name, project, task};
            end(existing->id);
            if (!editorBusy())
                m_pending.reset();
            return;
        }
    }
    try {
        stopwatches::start(db(), person, name, project, task, stopwatches::now(), stopwatches::workstationName());
    } catch (const DbError& e) {
        // Reads again before the message, so that the display already shows the stopwatch that was
        // in the way.
        refresh();
        if (e.kind() == DbError::Kind::Conflict || e.kind() == DbError::Kind::Missing) {
            Dialogs::instance().error(m_ctx.mainWindow, kStartTitle,
                                      e.message() + QStringLiteral("\n\nEs wurde keine neue Zeitnahme gestartet."));
            return;
        }
        throw;
    }
    refresh();
}

// ---------------------------------------------------------------- ending

void StopwatchCommands::end()
{
    if (!ready() || editorBusy())
        return;
    refresh();
    // A notice of the followed person is passed on as well; end(int) shows and removes it.
    if (const auto f = followed()) {
        end(f->id);
        return;
    }
    QVector<Stopwatch> running;
    for (const Stopwatch& s : m_stopwatches) {
        if (!s.ended())
            running << s;
    }
    if (running.isEmpty()) {
        Dialogs::instance().information(m_ctx.mainWindow, kEndTitle, QStringLiteral("Es läuft keine Zeitnahme."));
        return;
    }
    // A single running stopwatch is ended without a question, whoever it belongs to.
    int chosen = 0;
    if (running.size() > 1) {
        QStringList options;
        for (const Stopwatch& s : running)
            options << choiceText(s);
        chosen = Dialogs::instance().choose(m_ctx.mainWindow, kEndTitle,
                                            QStringLiteral("Welche Zeitnahme soll beendet werden?"), options, 0);
        if (chosen < 0 || chosen >= running.size())
            return;
    }
    end(running[chosen].id);
}

// Opens a new time record filled from the stopwatch and leaves the row in place. The row is read
// afresh by id, because the copy in memory may be out of date.
void StopwatchCommands::end(int id)
{
    if (!ready() || editorBusy())
        return;
    const auto s = stopwatches::byId(db(), id);
    if (!s) {
        refresh();
        Dialogs::instance().information(m_ctx.mainWindow, kEndTitle,
                                        QStringLiteral("Diese Zeitnahme wurde inzwischen an einem anderen "
                                                       "Arbeitsplatz beendet."));
        return;
    }
    if (s->ended()) {
        showNotice(*s);
        stopwatches::discard(db(), s->id);
        refresh();
        return;
    }
    // The project is selected before the record is added; if it cannot be found, no record is
    // begun.
    if (!m_ctx.selectProject || !m_ctx.selectProject(s->project)) {
        Dialogs::instance().error(m_ctx.mainWindow, kEndTitle,
                                  QStringLiteral("Das Projekt der Zeitnahme ist nicht zu finden."));
        return;
    }
    m_ctx.addTimeRecord();
    TForm6& editor = this->editor();
    Dataset& t = m_ctx.dm->Time;
    // Without an open editor and a record being inserted, the lines below would write the
    // stopwatch's values into whatever record is current.
    if (!editor.isVisible() || t.state() != Dataset::State::Insert)
        return;
    // Start and end to the minute; a clock of another workstation that is
    // ahead never gives an end before the start.
    const QDateTime from = toMinute(s->start);
    // With a start at 10:09:20 and a local clock at 10:08:50, the end becomes 10:09, a period of
    // zero minutes.
    const QDateTime to = std::max(from, toMinute(stopwatches::now()));
    t.setValue(QStringLiteral("AID"), s->task > 0 ? QVariant(s->task) : QVariant());
    t.setValue(QStringLiteral("Bearbeiter"), s->personName);
    editor.setPeriod(DateEdit::format(from.date()), from.time(), DateEdit::format(to.date()), to.time());
    // Gives the editor the id it needs to end this stopwatch along with the saved record.
    editor.endStopwatch(s->id);
    editor.DatumVonExit();
    editor.DBLUEdit1->setFocus();
}

void StopwatchCommands::discard(int id)
{
    if (!ready() || editorBusy())
        return;
    const auto s = stopwatches::byId(db(), id);
    if (!s) {
        refresh();
        return;
    }
    // No is the default answer because the measured time cannot be recovered once the row is
    // deleted.
    if (Dialogs::instance().askNoByDefault(
            m_ctx.mainWindow, QStringLiteral("Zeitnahme verwerfen"),
            QStringLiteral("Soll die Zeitnahme von %1 für %2 (%3) verworfen werden? Die gemessene Zeit wird nicht "
                           "erfasst.")
                .arg(s->personName, s->subject(), s->elapsedText(stopwatches::now())),
            Dialogs::Icon::Question, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    stopwatches::discard(db(), id);
    refresh();
}

// Returns true when the program may close. Only the followed person's stopwatch leads to a
// question; those of others run on without one.
bool StopwatchCommands::mayClose()
{
    if (!ready())
        return true;
    refresh();
    const auto f = followed();
    if (!f || f->ended())
        return true;
    const Dialogs::Answer answer = Dialogs::instance().ask(
        m_ctx.mainWindow, QStringLiteral("Velmora beenden"),
        QStringLiteral("Die Zeitnahme von %1 für %2 läuft seit %3.\n\nSoll sie weiterlaufen, wenn Velmora beendet "
                       "wird? Sie kann später hier oder an einem anderen Arbeitsplatz beendet werden.\n\nMit „Nein“ "
                       "bleibt Velmora offen, und die Zeiterfassung wird zum Beenden ausgefüllt.")
            .arg(f->personName, f->subject(), f->elapsedText(stopwatches::now())),
        Dialogs::Icon::Question, Dialogs::Buttons::YesNoCancel);
    // Nothing has to be saved for this: the stopwatch is a database row and runs on without the
    // program.
    if (answer == Dialogs::Answer::Yes)
        return true;
    if (answer == Dialogs::Answer::No) {
        const int id = f->id;
        // An interval of 0 puts the ending off until control is back in the event loop, after the
        // refused close has been dealt with. The id is copied because f no longer exists by then.
        QTimer::singleShot(0, this, guard([this, id] { end(id); }));
    }
    return false;
}

} // namespace velmora
