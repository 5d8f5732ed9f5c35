/*
 * Restores and stores the column layouts of four grids. Both load and save take their places from
 * placesOf, so a grid is written back to where it was read. load has to run first: until it has
 * gone through the grids, save returns without writing.
 */
#include "lists/listlayouts.h"

#include "data/database.h"
#include "lists/datagrid.h"
#include "lists/gridlayout.h"

#include <QSettings>

#include <utility>

namespace velmora {

namespace {

// Grids are picked by index, so the list must hold four, in the order of the constructor's
// parameters.
QList<std::pair<DataGrid*, GridLayoutPlace>> placesOf(Database& db, const QList<DataGrid*>& grids)
{
    auto fields = [&db](const QString& table, const QStringList& more) {
        QStringList names;
        // A table the database does not know adds no names; the place then gets only those in
        // more.
        if (const TableInfo* info = db.table(table)) {
            for (const ColumnInfo& c : info->columns)
                names << c.name;
        }
        return names + more;
    };
    return {
        {grids[0], {QStringLiteral("MainGrid"), 16, QStringLiteral("ErledigtP"), fields("Projects", {})}},
        {grids[1],
         {QStringLiteral("ToDoGrid"), 10, QStringLiteral("AErledigtP"),
          fields("Aufgaben", {QStringLiteral("AGZeitBez")})}},
        {grids[2], {QStringLiteral("TimeGrid"), 7, QString(), fields("PRZeiten", {QStringLiteral("AufwandBez")})}},
        {grids[3],
         {QStringLiteral("WVGrid"), 11, QStringLiteral("AErledigtP"),
          fields("Aufgaben", {QStringLiteral("Bezeichnung")})}},
    };
}

} // namespace

ListLayouts::ListLayouts(Database& db, DataGrid* projects, DataGrid* tasks, DataGrid* times, DataGrid* followUps)
    : m_db(db), m_grids{projects, tasks, times, followUps}
{
}

void ListLayouts::load()
{
    QSettings user(QSettings::UserScope, QStringLiteral("Quillfen"), QStringLiteral("Velmora"));
    // Otherwise a key missing here would be looked up in more general settings, such as the
    // system-wide ones.
    user.setFallbacksEnabled(false);
    for (const auto& [grid, place] : placesOf(m_db, m_grids))
        loadGridLayout(*grid, user, place);
    // Set last, so an exception from one of the grids leaves it false.
    m_loaded = true;
}

void ListLayouts::save()
{
    if (!m_loaded)
        return;
    QSettings user(QSettings::UserScope, QStringLiteral("Quillfen"), QStringLiteral("Velmora"));
    user.setFallbacksEnabled(false);
    for (const auto& [grid, place] : placesOf(m_db, m_grids))
        saveGridLayout(*grid, user, place);
    user.sync();
}

} // namespace velmora
