/*
 * Supplies the built-in column sets of four lists, each built anew and returned by value. An entry
 * gives field, header, width and progress flag, in the member order of GridColumn, and the entries
 * stand in display order. The marker column is absent because DatasetModel puts its own in front,
 * which makes the first entry model column 1.
 */
#include "lists/gridcolumns.h"

namespace velmora {

// The field text is the lookup key into the dataset and must match its spelling there; a field
// that is not found leaves its cells empty without an error. The header can be changed freely.
QVector<GridColumn> defaultProjectColumns()
{
    return {
        {"Pojektnummer", "Pojektnummer", 78, false},
        {"Bezeichnung", "Bezeichnung", 243, false},
        {"Status", "Status", 110, false},
        {"ErledigtP", " ", 64, true},
        {"Stand", "Stand", 44, false},
        {"AuftraggeberID", "AuftraggeberID", 175, false},
        {"Von", "Von", 80, false},
        {"Bis", "Bis", 80, false},
        {"Erledigt", "Erledigt", 80, false},
        {"KatBez", "Kategorie", 175, false},
        {"PrioBez", "Priorität", 175, false},
        {"Verantw", "Verantwortlicher", 175, false},
        {"Budget", "Gen. Budget", 100, false},
        {"benBudget", "verbr. Budget", 100, false},
        {"GesamtZeit", "Aufwand", 100, false},
        {"Typ", "Typ", 175, false},
        {"Pauschalpreis", "Pauschalpreis", 100, false},
    };
}

// The entry flagged true delivers its number through ProgressRole and no display text, so it is
// drawn as a bar under a blank header.
QVector<GridColumn> defaultTaskColumns()
{
    return {
        {"ABezeichnung", "Bezeichnung", 168, false},
        {"ADelegiert", "Delegiert", 180, false},
        {"AErledigtP", " ", 64, true},
        {"AVon", "Von", 117, false},
        {"ABis", "Bis", 80, false},
        {"AWV", "Wiedervorlage", 80, false},
        {"AVermerk", "Vermerk", 80, false},
        {"APrioBez", "Priorität", 127, false},
        {"AErledigt", "Erledigt", 80, false},
        {"AGZeitBez", "Zeitaufwand", 100, false},
    };
}

// Two columns share the header "Uhrzeit"; only the field tells them apart, so code must not
// identify a column by its header.
QVector<GridColumn> defaultTimeColumns()
{
    return {
        {"Bezeichnung", "Bezeichnung", 168, false}, {"Bearbeiter", "Bearbeiter", 191, false},
        {"VonDatum", "Von Datum", 80, false},       {"VonUhrzeit", "Uhrzeit", 80, false},
        {"BisDatum", "Bis Datum", 80, false},       {"BisUhrzeit", "Uhrzeit", 80, false},
        {"AufwandBez", "Zeitaufwand", 64, false},
    };
}

// Close to the task columns, but led by "Bezeichnung" under the header "Projekt", and with
// "AGesamtZeit" instead of "AGZeitBez" behind "Zeitaufwand".
QVector<GridColumn> defaultFollowUpColumns()
{
    return {
        {"Bezeichnung", "Projekt", 150, false},
        {"ABezeichnung", "Bezeichnung", 168, false},
        {"ADelegiert", "Delegiert", 180, false},
        {"AErledigtP", " ", 64, true},
        {"AVon", "Von", 117, false},
        {"ABis", "Bis", 80, false},
        {"AWV", "Wiedervorlage", 80, false},
        {"AVermerk", "Vermerk", 80, false},
        {"APrioBez", "Priorität", 127, false},
        {"AErledigt", "Erledigt", 80, false},
        {"AGesamtZeit", "Zeitaufwand", 100, false},
    };
}

} // namespace velmora
