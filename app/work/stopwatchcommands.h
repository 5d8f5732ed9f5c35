#pragma once

#include "ui/lazy.h"
#include "work/stopwatch.h"

#include <QAction>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

namespace velmora {

class Dataset;
class Tdm;
class TForm6;

// What the stopwatch commands need of the main window.
struct StopwatchCommandContext {
    Tdm* dm = nullptr;
    QWidget* mainWindow = nullptr;
    LazyRef<TForm6> editor;
    // The database is open and the lists are loaded.
    std::function<bool()> ready;
    // Makes the project the current row of Projekte (listing archived
    // projects when needed); false when it is not to be found.
    std::function<bool(int project)> selectProject;
    // Opens the time-record editor on a new record of the current project.
    std::function<void()> addTimeRecord;
};

// Starting and ending stopwatches. Each workstation follows one person, the
// one chosen last when starting on this computer: the running display and
// the window title show that person's stopwatch, and "Zeitnahme beenden"
// ends it (or, when that person has none, one chosen from those running).
// The stopwatches are read from the database every few seconds, so one
// started or ended at another workstation shows here soon after; a
// stopwatch that a deletion ended is reported to its person once.
class StopwatchCommands : public QObject {
    Q_OBJECT
public:
    explicit StopwatchCommands(StopwatchCommandContext context);
    ~StopwatchCommands() override;

    // "Zeitnahme starten" for the task list's task (F9 there ends the
    // running stopwatch of that task instead: the followed person's at once,
    // anyone else's after asking whether to end it or start another), for
    // the follow-up list's task and for the current project without a task.
    QAction* startOnTask() const { return m_startOnTask; }
    QAction* startOnFollowUp() const { return m_startOnFollowUp; }
    QAction* startOnProject() const { return m_startOnProject; }
    // "Zeitnahme beenden", "Zeitnahme verwerfen".
    QAction* endAction() const { return m_end; }
    QAction* discardAction() const { return m_discard; }

    // The running display and the list of everyone's stopwatches, made
    // for the main window.
    QWidget* createBar(QWidget* parent);
    QWidget* createList(QWidget* parent);

    void start(int project, int task);
    // Ends the followed person's stopwatch, or one chosen.
    void end();
    // Opens the time-record editor filled in from the stopwatch.
    void end(int id);
    void discard(int id);
    // Closing the program: asks whether the followed person's stopwatch
    // should run on. False when the program should stay open.
    bool mayClose();

    // Reads the stopwatches anew.
    void refresh();
    const QVector<Stopwatch>& stopwatches() const { return m_stopwatches; }
    int followedPerson() const { return m_person; }
    std::optional<Stopwatch> followed() const;

    // How often the stopwatches are read again (10 s; tests set it shorter).
    void setRereadSeconds(int seconds) { m_rereadSeconds = seconds; }

signals:
    // The stopwatches were read (or the second passed): displays follow.
    void changed();
    void ticked();

private:
    Database& db() const;
    bool ready() const;
    // Reads the stopwatches, waiting for a lock at most that long (ms).
    void read(int patience);
    void startFromTask(const Dataset& tasks);
    void toggleOnTask();
    // Asks for the person; 0 when the user cancels.
    int choosePerson(const QString& subject, QString& name);
    void showNotice(const Stopwatch& stopwatch);
    // The notice of the followed person, shown once when the user is not busy.
    void reportNotices();
    void tick();
    void updateTitle();
    bool editorBusy() const;
    TForm6& editor();

    StopwatchCommandContext m_ctx;
    QAction* m_startOnTask = nullptr;
    QAction* m_startOnFollowUp = nullptr;
    QAction* m_startOnProject = nullptr;
    QAction* m_end = nullptr;
    QAction* m_discard = nullptr;
    QTimer m_timer;
    int m_ticks = 0;
    bool m_read = false; // read once since the database was opened
    bool m_editorHeard = false;
    int m_rereadSeconds = 10;
    QVector<Stopwatch> m_stopwatches;
    int m_person = 0;
    QString m_titleSuffix;
    bool m_reporting = false;
    // A start that waits for the person's running stopwatch to be ended.
    struct PendingStart {
        int person;
        QString name;
        int project;
        int task;
    };
    std::optional<PendingStart> m_pending;
};

} // namespace velmora
