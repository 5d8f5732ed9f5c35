/*
 * Turns the notices of a change watcher into reloads of the registered targets. take marks the
 * targets that a change set touches, and runDue reloads the marked ones when the window allows it.
 * While a mark is left, a timer calls runDue again, so a mark outlasts an open dialog or a
 * database error.
 */
#include "lists/livereload.h"

#include "data/dberror.h"

#include <QApplication>
#include <QRegularExpression>

namespace velmora {

LiveReload::LiveReload(ChangeWatcher& watcher, QObject* parent) : QObject(parent)
{
    m_retry.setInterval(300);
    connect(&m_retry, &QTimer::timeout, this, [this] { runDue(); });
    connect(&watcher, &ChangeWatcher::changed, this, [this](const ChangeSet& changes) { take(changes); });
}

void LiveReload::watch(const QStringList& tables, std::function<void()> reload, std::function<qint64()> project,
                       std::function<bool()> shown)
{
    m_targets.push_back({tables, std::move(reload), std::move(project), std::move(shown), false});
}

qint64 LiveReload::projectIn(const QString& statement, const QString& column)
{
    // The word boundary keeps a search for "Projectnr" from matching inside "AProjectnr". For the
    // column AProjectnr, "where AProjectnr = 12" gives 12.
    const QRegularExpression re(QStringLiteral(R"(\b%1\s*=\s*(-?\d+))").arg(QRegularExpression::escape(column)),
                                QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(statement);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

void LiveReload::take(const ChangeSet& changes)
{
    for (Target& t : m_targets) {
        if (t.due)
            continue;
        // Asked when the change arrives, not when the reload runs. With -1, a change to one of the
        // tables is enough, whatever the project.
        const qint64 project = t.project ? t.project() : -1;
        for (const QString& table : std::as_const(t.tables)) {
            if (project >= 0 ? changes.touchesProject(table, project) : changes.touches(table)) {
                t.due = true;
                break;
            }
        }
    }
    runDue();
}

bool LiveReload::hasDue() const
{
    for (const Target& t : m_targets) {
        if (t.due)
            return true;
    }
    return false;
}

void LiveReload::runDue()
{
    // Not in the middle of a question or a command that waits for one.
    const bool ready =
        !QApplication::activeModalWidget() && !QApplication::activePopupWidget() && (!m_ready || m_ready());
    if (ready) {
        for (Target& t : m_targets) {
            if (!t.due)
                continue;
            // With no list on show the mark is dropped instead of being tried again.
            if (t.shown && !t.shown()) {
                t.due = false;
                continue;
            }
            try {
                t.reload();
                // Reached only when reload returns: after a DbError the mark stays, and the
                // remaining targets still get their turn.
                t.due = false;
            } catch (const DbError&) {
                // Locked or briefly unreachable: the list keeps its rows and
                // the reload comes again.
            }
        }
    }
    if (hasDue())
        m_retry.start();
    else
        m_retry.stop();
}

} // namespace velmora
