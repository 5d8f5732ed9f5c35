#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

namespace velmora {

class Tdm;

// A time record and the effort totals it changes are one write: the write
// lock is taken first, the record is posted (or deleted), each sum is read
// inside the same transaction and written into its task's AGesamtZeit and
// its project's GesamtZeit, then everything is committed together. Another
// workstation saving at the same moment waits for the lock, so no total is
// ever computed from a sum that misses its record, and a crash leaves either
// the old state or the new one.
//
// A total is derived from what is stored: it is written as the sum says,
// never compared with what was read before, so it is never anybody's
// conflict. A conflict on the record itself (changed or deleted elsewhere
// meanwhile) is the user's and stops the save.
//
// When anything fails, nothing is stored and the Time dataset is as it was
// before: the row still in insert or edit state with the user's entries.
// After a commit the project's row in Projekte shows the total this save
// stored (read inside the transaction).
// Inside a save's transaction: the project and the task a record names
// (either may be null) are still there. Throws a DbError of kind Missing,
// in German, when another workstation has deleted one meanwhile.
void requireOwners(Tdm& dm, const QVariant& project, const QVariant& task);

class EffortTotals {
public:
    // The tasks whose totals the change touches (numbers; duplicates and
    // zero are left out) and the project of the record.
    EffortTotals(Tdm& dm, const QList<int>& tasks, int project);

    // A further write of the same transaction, run after the record's.
    void alsoInside(std::function<void()> step) { m_alsoInside = std::move(step); }

    // Posts the current row of Time with the totals.
    void post();
    // Deletes the current row of Time with the totals.
    void remove();

    // The project's total as stored by the last post or remove.
    QString projectTotal() const { return m_projectTotal; }

    // The sums, read and written inside the caller's transaction. A task or
    // project that no longer exists gets nothing written.
    static double writeTaskTotal(Tdm& dm, int task);
    static QString writeProjectTotal(Tdm& dm, int project);

private:
    template <typename Change> void write(Change change);
    void showProjectRow();

    Tdm& m_dm;
    QList<int> m_tasks;
    int m_project;
    QString m_projectTotal;
    std::function<void()> m_alsoInside;
};

} // namespace velmora
