#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace velmora {

class Database;

// A stopwatch a member of staff runs on a task, or on a project without a
// task: one row of Stoppuhren, so that it outlives the program that started
// it (closed, killed, a power cut) and can be ended at any workstation. A
// person has at most one; the database refuses a second row for the same
// person, so of two workstations starting one at once the second is told.
//
// Ending it writes a time record: the record, the effort totals and the
// removal of the row are one transaction (see TForm6::endStopwatch).
//
// A stopwatch whose task or project is deleted is ended by that deletion in
// the same transaction: its row keeps only the person and a notice, which
// the person's workstation shows once and then removes. One whose task or
// project vanished otherwise (a program that does not know stopwatches)
// is read as such a notice as well.
struct Stopwatch {
    int id = 0;
    int person = 0; // HumanResources.ID
    QString personName;
    int project = 0;
    int task = 0; // 0: the project itself
    QString projectName;
    QString taskName;
    QDateTime start;
    QString workstation;
    QString notice; // not empty: ended because its task or project is gone

    bool ended() const { return !notice.isEmpty(); }
    // „Aufmaß“ (Projekt „Anbau“), or Projekt „Anbau“.
    QString subject() const;
    // The time it has run until `now`, as 1:02:03 (hours, minutes, seconds).
    QString elapsedText(const QDateTime& now) const;
};

namespace stopwatches {

// The table may be missing where the user may not add it to an older
// database (see Database::missingAdditions()).
bool available(Database& db);
// Said when it is missing.
QString unavailableText();

// Every stopwatch, running ones and notices, by the person's name.
QVector<Stopwatch> all(Database& db);
std::optional<Stopwatch> ofPerson(Database& db, int person);
std::optional<Stopwatch> byId(Database& db, int id);

// Starts a stopwatch at `start`. Throws DbError of kind Conflict, in German,
// when the person has one running already (also one another workstation
// started at the same moment), of kind Missing when the task or project is
// gone. A notice left for the person is removed (the caller has shown it).
int start(Database& db, int person, const QString& personName, int project, int task, const QDateTime& start,
          const QString& workstation);
// Removes a stopwatch or a notice without writing anything.
void discard(Database& db, int id);
// Inside the transaction that saves its time record: removes the running
// stopwatch. Throws DbError of kind Missing when another workstation ended
// it meanwhile, so that its time is never recorded twice.
void finish(Database& db, int id);
// Inside the transaction that deletes a task or a project, before its rows
// go: its running stopwatches become notices for their people.
void endForDeletedTask(Database& db, int task);
void endForDeletedProject(Database& db, int project);

// „Für Meier läuft schon eine Zeitnahme: …“
QString runningText(const Stopwatch& stopwatch);

// The present moment as stopwatches see it; tests set their own clock
// (an empty function restores the system's).
QDateTime now();
void setClock(std::function<QDateTime()> clock);
// This computer as the list of stopwatches names it.
QString workstationName();

} // namespace stopwatches

} // namespace velmora
