/*
 * Sets up one database connection and the datasets that share it, giving them their starting
 * statements, calculated fields and display formats. SumQuery gets no statement here. The
 * calculated fields turn efforts, stored as fractions of a day, into hours and minutes through
 * showtime.
 */
#include "data/tdm.h"

#include "data/projectstate.h"
#include "data/values.h"
#include "platform/programfiles.h"

namespace velmora {

// Members are built in the order the class declares them, not in the order of this list. The
// connection is declared ahead of the datasets, so it exists when they receive it and is destroyed
// after them; keep it in front.
Tdm::Tdm(const QString& programFolder, QObject* parent)
    : QObject(parent), ADOConnection1(QStringLiteral("ADOConnection1")),
      Projekte(ADOConnection1, QStringLiteral("Projekte")), Typen(ADOConnection1, QStringLiteral("Typen")),
      Auftraggeber(ADOConnection1, QStringLiteral("Auftraggeber")),
      Kategorien(ADOConnection1, QStringLiteral("Kategorien")), Prioquery(ADOConnection1, QStringLiteral("Prioquery")),
      Status(ADOConnection1, QStringLiteral("Status")), Verantw(ADOConnection1, QStringLiteral("Verantw")),
      Aufgaben(ADOConnection1, QStringLiteral("Aufgaben")), Time(ADOConnection1, QStringLiteral("Time")),
      SumQuery(ADOConnection1, QStringLiteral("SumQuery")), AWV(ADOConnection1, QStringLiteral("AWV")),
      Optionen(ADOConnection1, QStringLiteral("Optionen"))
{
    Projekte.setSql({QStringLiteral("Select * From Projects"), QStringLiteral("where archiv=0")});
    Typen.setSql({QStringLiteral("Select * From Typen"), QStringLiteral("where not del")});
    Auftraggeber.setSql({QStringLiteral("Select * From Auftraggeber"), QStringLiteral("where not del")});
    Kategorien.setSql({QStringLiteral("Select * From Kategorien"), QStringLiteral("where not del")});
    // The three table datasets keep their rows whose del flag is false.
    Prioquery.setSql({QStringLiteral("Select * From Prio where not del")});
    Status.setSql({QStringLiteral("Select * From Status where not del")});
    Verantw.setSql({QStringLiteral("Select * From HumanResources where not del")});
    Aufgaben.setSql({QStringLiteral("Select * From Aufgaben")});
    Time.setSql({QStringLiteral("Select * From PRZeiten")});
    // The inner join leaves out a task whose AProjectnr matches no project.
    AWV.setSql({QStringLiteral("SELECT Projects.Bezeichnung, Aufgaben.*"),
                QStringLiteral("FROM Projects INNER JOIN Aufgaben ON Projects.Nr = Aufgaben.AProjectnr;")});
    Optionen.setSql({QStringLiteral("Select * From Optionen")});

    AufgabenCalcFields();
    addProjectStateFields(Projekte);
    TimeCalcFields();
    // A record keeps day and time of day in separate fields, so each shows just its own half of a
    // date-time value.
    Time.setDisplayFormat(QStringLiteral("VonDatum"), Dataset::DisplayFormat::DayMonthYear);
    Time.setDisplayFormat(QStringLiteral("BisDatum"), Dataset::DisplayFormat::DayMonthYear);
    Time.setDisplayFormat(QStringLiteral("VonUhrzeit"), Dataset::DisplayFormat::HourMinute);
    Time.setDisplayFormat(QStringLiteral("BisUhrzeit"), Dataset::DisplayFormat::HourMinute);

    // An effort total is a length of time, not a date: show it as hours and minutes.
    AWV.setDisplayFormat(QStringLiteral("AGesamtZeit"), Dataset::DisplayFormat::Duration);

    DataModuleCreate(programFolder);
}

void Tdm::DataModuleCreate(const QString& programFolder)
{
    m_reportProject = programFile(programFolder, QStringLiteral("reports/velmora.rav"));
}

QList<Dataset*> Tdm::masterDatasets()
{
    // The pointers lead to members of this object: they are valid as long as it lives, and the
    // caller must not delete them.
    return {&Typen, &Auftraggeber, &Kategorien, &Prioquery, &Status, &Verantw};
}

void Tdm::AufgabenCalcFields()
{
    // AGZeitBez: the task's total effort as text; empty when there is none.
    Aufgaben.addCalcField(QStringLiteral("AGZeitBez"), 50, [](const Dataset& ds, int row) -> QVariant {
        // Looked up by name for the row at hand, because the statement selects * and fixes no
        // column positions.
        const int f = ds.fieldIndex(QStringLiteral("AGesamtZeit"));
        const double total = ds.value(row, f).toDouble();
        // A null total converts to 0 too and leaves the text empty like a stored 0. A total of 1.5
        // days gives "36:00".
        if (total == 0)
            return QString();
        return showtime(total);
    });
}

void Tdm::TimeCalcFields()
{
    // AufwandBez: the record's effort as text; a stored 0 shows as 00:00.
    Time.addCalcField(QStringLiteral("AufwandBez"), 20, [](const Dataset& ds, int row) -> QVariant {
        const QVariant effort = ds.value(row, ds.fieldIndex(QStringLiteral("Aufwand")));
        // An invalid value means there is no effort to show. The test is not for 0, which goes on
        // to showtime; 0.0625 days give "01:30".
        if (!effort.isValid())
            return QString();
        return showtime(effort.toDouble());
    });
}

} // namespace velmora
