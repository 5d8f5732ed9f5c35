#pragma once

#include "data/backend.h"
#include "data/schemaupgrade.h"

#include <QString>
#include <QStringList>

namespace velmora {

// How a workstation learns what the others changed.
//
// Every written row of the ten tables leaves a trace in the same
// transaction as the write itself, made by triggers of the database, so a
// write by any program counts, and a rolled-back one leaves none:
//   - in a database file, a row in the table Aenderungen (table, key,
//     project), which the others read after PRAGMA data_version told them
//     that another connection committed. The triggers keep only the last
//     changeLogKept() rows.
//   - on a server, a notification on changeChannel() with the payload
//     "table:key:project", which the server hands to the listeners at commit.
//     The table Aenderungen stays empty there.
// Table names in both are lower case; key and project are empty or null
// where the table has none.
QString changeTable();
QString changeChannel();
constexpr int changeLogKept()
{
    return 1000;
}

// The project column of a table ("aprojectnr" for Aufgaben), empty when
// its rows belong to no project.
QString projectColumnOf(const QString& table);

// The triggers (and on a server their function), one statement each.
QStringList changeTriggersSql(Engine engine);

// The step that gives a database of an earlier version the table and the
// triggers; new files get the triggers the same way at their first opening.
SchemaAddition changeLogAddition();

} // namespace velmora
