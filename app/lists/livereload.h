#pragma once

#include "data/changewatcher.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <functional>

namespace velmora {

// Reloads the lists and pages whose tables another workstation changed,
// each through its own reload function (which keeps the user's place).
// A list bound to one project reloads only for a change of that project.
//
// While the window may not reload (a row being edited, a modal question, a
// command running), what is due waits and runs as soon as it may; a reload
// that fails (the database locked for a moment) is tried again later, and
// nobody is asked anything.
class LiveReload : public QObject {
    Q_OBJECT
public:
    explicit LiveReload(ChangeWatcher& watcher, QObject* parent = nullptr);

    // The list shows these tables; project (when given) is the project it
    // shows, or -1 for all of them; shown (when given) says whether there
    // is a list to reload at all.
    void watch(const QStringList& tables, std::function<void()> reload, std::function<qint64()> project = {},
               std::function<bool()> shown = {});
    // Whether reloads may run now; checked before each.
    void setReady(std::function<bool()> ready) { m_ready = std::move(ready); }

    // The project number a list's statement selects ("… where AProjectnr=12"), or -1.
    static qint64 projectIn(const QString& statement, const QString& column);

    // Runs what is due now, as far as the window allows.
    void runDue();
    bool hasDue() const;

private:
    struct Target {
        QStringList tables;
        std::function<void()> reload;
        std::function<qint64()> project;
        std::function<bool()> shown;
        bool due = false;
    };

    void take(const ChangeSet& changes);

    QVector<Target> m_targets;
    std::function<bool()> m_ready;
    QTimer m_retry;
};

} // namespace velmora
