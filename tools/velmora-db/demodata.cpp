/*
 * Holds the fixed German sample texts as constant arrays and hands each one out through an
 * accessor that returns a std::span over it. The arrays stay private to this unit, so callers see
 * only the spans, whose lengths follow the arrays when rows are added or removed. Nothing is
 * copied or allocated, and the data lives as long as the program, so a span may be kept. Some rows
 * refer to others by position: projects point at clients by index, and the enums in the header
 * name positions in the categories and states. Row order is therefore part of the interface.
 */
#include "demodata.h"

namespace velmora::dbgen::demo {

namespace {

// Positions matter because ProjectIdea::client indexes this array: inserting a row anywhere but at
// the end shifts the later clients and silently moves their projects. Postcodes are strings so
// that a leading zero survives, as in "01067".
const Client kClients[] = {
    {"Bäckerei Hofmann GmbH", "Lindenstraße 12", "79098", "Freiburg im Breisgau",
     "Ansprechpartnerin: Frau Hofmann, vormittags erreichbar.", false},
    {"Stadtwerke Altmühltal", "Am Wasserturm 3", "85072", "Eichstätt", nullptr, false},
    {"Autohaus Brenner KG", "Industriestraße 45", "70565", "Stuttgart",
     "Rechnungen bitte an die Buchhaltung, nicht an den Verkauf.", false},
    {"Praxis Dr. Weißmüller", "Königsallee 88", "40212", "Düsseldorf", nullptr, false},
    {"Tischlerei Sauer & Söhne", "Mühlweg 7", "34117", "Kassel", nullptr, false},
    {"Gemeinde Oberweiler", "Rathausplatz 1", "54439", "Oberweiler",
     "Aufträge nur nach Ratsbeschluss; Vergabenummer auf jeder Rechnung angeben.", false},
    {"Hotel Seeblick", "Uferpromenade 21", "88131", "Lindau (Bodensee)", nullptr, false},
    {"Verlag Kranich & Partner", "Hafenstraße 5", "20457", "Hamburg", nullptr, false},
    {"Elektro Jansen e.K.", "Gewerbepark 14", "48143", "Münster", nullptr, false},
    {"Kanzlei Roth Schäfer", "Schloßstraße 2", "01067", "Dresden",
     "Verschwiegenheitserklärung liegt unterschrieben vor.", false},
    {"Modehaus Kerber", "Marktstraße 30", "93047", "Regensburg", "Geschäft aufgegeben.", true},
};

// Initialisers are positional and eight neighbouring fields share the type const char*, so swapped
// values still compile. The order at the end is phone, fax, remarks: a row with a single nullptr
// after the phone number has no fax, one with nullptr after two numbers has no remarks. The
// 50-character limit on names counts characters, not bytes; an umlaut takes two bytes in UTF-8.
// Mail addresses use the reserved .example domain, so they reach no real mailbox.
const Person kStaff[] = {
    {"Anna Berger", "Talstraße 4", "79102", "Freiburg im Breisgau", "anna.berger@buero-velmora.example",
     "0761 5550-101", "0761 5550-199", "Projektleitung, Ansprechpartnerin für Kunden", false},
    {"Jonas Keller", "Wiesenweg 18", "79111", "Freiburg im Breisgau", "jonas.keller@buero-velmora.example",
     "0761 5550-102", "0761 5550-199", nullptr, false},
    {"Miriam Özdemir", "Kaiser-Joseph-Straße 210", "79098", "Freiburg im Breisgau",
     "miriam.oezdemir@buero-velmora.example", "0761 5550-103", "0761 5550-199", "Datenbanken und Schnittstellen",
     false},
    {"Thomas Wagner", "Im Grün 9", "79183", "Waldkirch", "thomas.wagner@buero-velmora.example", "0761 5550-104",
     nullptr, nullptr, false},
    {"Lena Schröder", "Bahnhofstraße 27", "79206", "Breisach am Rhein", "lena.schroeder@buero-velmora.example",
     "0761 5550-105", nullptr, "Teilzeit, dienstags und donnerstags", false},
    {"Felix Hartmann", "Eschholzstraße 61", "79106", "Freiburg im Breisgau", "felix.hartmann@buero-velmora.example",
     "0761 5550-106", "0761 5550-199", nullptr, false},
    {"Sabine Krüger", "Schwarzwaldstraße 140", "79117", "Freiburg im Breisgau", "sabine.krueger@buero-velmora.example",
     "0761 5550-107", nullptr, "Buchhaltung und Rechnungen", false},
    {"Peter Lorenz", "Hauptstraße 3", "79280", "Au", "peter.lorenz@buero-velmora.example", "0761 5550-108", nullptr,
     "Ausgeschieden zum Jahresende", true},
};

// No enum names these positions, unlike those of the categories and states. The last row is marked
// deleted, so code that wants only current types has to check the flag.
const Entry kTypes[] = {
    {"Webprojekt", "Websites, Onlineshops und Portale", false},
    {"Softwareentwicklung", nullptr, false},
    {"Beratung", nullptr, false},
    {"Wartung", "Laufende Betreuung mit Wartungsvertrag", false},
    {"Schulung", nullptr, false},
    {"Infrastruktur", "Netzwerk, Server, Telefonanlagen", false},
    {"Messeauftritt", "Wird nicht mehr angeboten", true},
};

// The first five rows must stay in the order of CategoryIndex: CategoryInternal is 3 and has to
// land on "Intern". The deleted sixth row has no enumerator, and a new row placed before it needs
// one only if code must find it by meaning.
const Entry kCategories[] = {
    {"Kundenauftrag", nullptr, false},   {"Festpreisauftrag", nullptr, false},
    {"Wartungsvertrag", nullptr, false}, {"Intern", "Eigene Vorhaben des Büros, nicht abrechenbar", false},
    {"Angebotsphase", nullptr, false},   {"Sonstiges (alt)", nullptr, true},
};

const Entry kPriorities[] = {
    {"Sehr hoch", "Innerhalb eines Tages bearbeiten", false},
    {"Hoch", nullptr, false},
    {"Normal", nullptr, false},
    {"Niedrig", nullptr, false},
    {"Sofort", "Durch „Sehr hoch“ ersetzt", true},
};

// Must match StateIndex row for row: StateOffer is 0 ("Angebot") and StateBilled is 5
// ("Abgerechnet"). Swapping two rows would still compile but give projects the wrong state. The
// deleted row at index 6 lies outside the enum.
const Entry kStates[] = {
    {"Angebot", nullptr, false},
    {"In Planung", nullptr, false},
    {"In Arbeit", nullptr, false},
    {"Wartet auf Kunde", nullptr, false},
    {"Abgeschlossen", nullptr, false},
    {"Abgerechnet", nullptr, false},
    {"Storniert", "Nicht mehr verwenden", true},
};

// The second value runs from 0 to 10, or is -1 for the office's own project, which has no client;
// test for -1 before indexing clients(). Index 10 is the deleted client, and its only project is
// archived.
const ProjectIdea kProjectIdeas[] = {
    {"Relaunch Website", 0, true},
    {"Onlineshop Brötchenbestellung", 0, false},
    {"Zählerdaten-Schnittstelle", 1, false},
    {"Kundenportal Störungsmeldungen", 1, false},
    {"Werkstattplanung digital", 2, false},
    {"Fahrzeugbörse auf der Website", 2, true},
    {"Online-Terminbuchung", 3, false},
    {"Datenübernahme Praxisverwaltung", 3, true},
    {"Auftragsverwaltung Tischlerei", 4, false},
    {"Netzwerk und Server erneuern", 4, false},
    {"Bürgerinformationssystem", 5, false},
    {"Schulung Ratsinformationssystem", 5, true},
    {"Barrierefreiheit der Gemeindeseiten", 5, false},
    {"Zimmerbuchung und Kasse", 6, false},
    {"WLAN für Gäste", 6, true},
    {"Umstellung Redaktionssystem", 7, false},
    {"E-Book-Herstellung", 7, false},
    {"Druckvorlagen Verlagsprogramm", 7, true},
    {"Lagerverwaltung", 8, false},
    {"Angebotsrechner Photovoltaik", 8, false},
    {"Aktenverwaltung Kanzlei", 9, false},
    {"Datenschutz-Prüfung", 9, false},
    {"Telefonanlage ersetzen", 9, false},
    {"Kassensystem Filialen", 0, false},
    {"Jahreswartung Server", 4, false},
    {"Newsletter-Versand", 6, false},
    {"Sicherungskonzept", 2, false},
    {"Eigene Zeiterfassung einführen", -1, false},
    {"Schulung Tabellenkalkulation", 3, false},
    {"Ausverkauf Onlineshop", 10, true},
};

// Unlike the remarks fields of the structs, the entries of this and the following text lists are
// never null.
const char* const kProjectRemarks[] = {
    "Abrechnung nach Aufwand, monatlich.",
    "Festpreis laut Angebot; Mehraufwand nur nach schriftlicher Freigabe.",
    "Kunde wünscht wöchentlichen Statusbericht per E-Mail.",
    "Zugangsdaten liegen im Projektordner.",
    "Ansprechpartner beim Kunden wechselt im Sommer.",
    "Abnahme durch den Geschäftsführer persönlich.",
};

// The second const makes the pointers themselves constant, matching the element type of the
// returned span. Reordering or resizing a list changes which text a given index yields.
const char* const kTaskNames[] = {
    "Anforderungen aufnehmen",
    "Angebot erstellen",
    "Auftaktbesprechung",
    "Konzept schreiben",
    "Entwurf abstimmen",
    "Datenmodell entwerfen",
    "Umsetzung",
    "Schnittstelle anbinden",
    "Daten übernehmen",
    "Test mit dem Kunden",
    "Fehler beheben",
    "Dokumentation",
    "Schulung der Mitarbeiter",
    "Abnahme",
    "Rechnung stellen",
    "Inbetriebnahme",
    "Hardware bestellen",
    "Installation vor Ort",
    "Nachbesprechung",
    "Wartungsvertrag vorbereiten",
};

const char* const kTaskNotes[] = {
    "Rückruf erbeten",    "wartet auf Zuarbeit des Kunden", "Termin steht", "Unterlagen angefordert", "Freigabe fehlt",
    "mit Chef abstimmen",
};

const char* const kTaskRemarks[] = {
    "Checkliste im Projektordner beachten.",
    "Kunde stellt Testdaten bis Monatsende bereit.",
    "Vorher Rücksprache mit der Buchhaltung.",
    "Ergebnisse im Protokoll festhalten.",
};

const char* const kWorkTitles[] = {
    "Besprechung",
    "Telefonat mit dem Kunden",
    "Programmierung",
    "Recherche",
    "Vor-Ort-Termin",
    "Dokumentation",
    "Test",
    "Fahrt",
    "Abstimmung im Büro",
    "Schulung",
    "Fehlersuche",
    "Angebot",
};

const char* const kWorkRemarks[] = {
    "Protokoll an alle Beteiligten verschickt.",
    "Offene Punkte in der Aufgabe vermerkt.",
    "Kunde war nicht erreichbar, neuer Termin vereinbart.",
    "Zwischenstand gesichert.",
};

} // namespace

// Includes the deleted row, as do the other accessors whose rows carry that flag; filtering is
// left to the caller.
std::span<const Client> clients()
{
    return kClients;
}
std::span<const Person> staff()
{
    return kStaff;
}
std::span<const Entry> types()
{
    return kTypes;
}
// Index with CategoryIndex, for example categories()[CategoryFixedPrice] for "Festpreisauftrag".
std::span<const Entry> categories()
{
    return kCategories;
}
std::span<const Entry> priorities()
{
    return kPriorities;
}
std::span<const Entry> states()
{
    return kStates;
}
// Each client value is to be looked up in clients(), after ruling out -1.
std::span<const ProjectIdea> projectIdeas()
{
    return kProjectIdeas;
}
std::span<const char* const> projectRemarks()
{
    return kProjectRemarks;
}
std::span<const char* const> taskNames()
{
    return kTaskNames;
}
std::span<const char* const> taskNotes()
{
    return kTaskNotes;
}
std::span<const char* const> taskRemarks()
{
    return kTaskRemarks;
}
std::span<const char* const> workTitles()
{
    return kWorkTitles;
}
// A valid index is below size(), here 0 to 3; take the bound from the span, since the text lists
// differ in length.
std::span<const char* const> workRemarks()
{
    return kWorkRemarks;
}

} // namespace velmora::dbgen::demo
