#include "schema.h"

#include "dberror.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace velmora {

namespace {

// Kept as one text so that a reader sees the whole database at a glance.
const char* const kSchema = R"SQL(
CREATE TABLE Projects (
    Nr              INTEGER PRIMARY KEY AUTOINCREMENT,
    Bezeichnung     TEXT(255) CHECK (length(Bezeichnung) <= 255),
    Kat             INTEGER CHECK (Kat BETWEEN -2147483648 AND 2147483647),
    KatBez          TEXT(255) CHECK (length(KatBez) <= 255),
    Prio            INTEGER CHECK (Prio BETWEEN -2147483648 AND 2147483647),
    PrioBez         TEXT(255) CHECK (length(PrioBez) <= 255),
    Auftraggeber    TEXT(255) CHECK (length(Auftraggeber) <= 255),
    AuftraggeberID  INTEGER CHECK (AuftraggeberID BETWEEN -2147483648 AND 2147483647),
    Von             DATETIME CHECK (typeof(Von) IN ('real', 'integer', 'null')),
    Bis             DATETIME CHECK (typeof(Bis) IN ('real', 'integer', 'null')),
    Erledigt        DATETIME CHECK (typeof(Erledigt) IN ('real', 'integer', 'null')),
    WV              DATETIME CHECK (typeof(WV) IN ('real', 'integer', 'null')),
    Archiv          INTEGER DEFAULT 0 CHECK (Archiv BETWEEN -2147483648 AND 2147483647),
    Beschreibung    LONGTEXT,
    anzahlaufgaben  INTEGER CHECK (anzahlaufgaben BETWEEN -2147483648 AND 2147483647),
    Verantw         TEXT(255) CHECK (length(Verantw) <= 255),
    VerantwID       INTEGER CHECK (VerantwID BETWEEN -2147483648 AND 2147483647),
    Status          TEXT(255) CHECK (length(Status) <= 255),
    StatusID        INTEGER CHECK (StatusID BETWEEN -2147483648 AND 2147483647),
    Budget          CURRENCY CHECK (typeof(Budget) IN ('integer', 'null')),
    benBudget       CURRENCY CHECK (typeof(benBudget) IN ('integer', 'null')),
    Pojektnummer    TEXT(255) CHECK (length(Pojektnummer) <= 255),
    Gesamtkm        TEXT(50) CHECK (length(Gesamtkm) <= 50),
    GesamtZeit      TEXT(50) CHECK (length(GesamtZeit) <= 50),
    ErledigtP       INTEGER CHECK (ErledigtP BETWEEN -2147483648 AND 2147483647),
    Typ             TEXT(255) CHECK (length(Typ) <= 255),
    TypID           INTEGER CHECK (TypID BETWEEN -2147483648 AND 2147483647),
    Pauschalpreis   CURRENCY CHECK (typeof(Pauschalpreis) IN ('integer', 'null'))
);

CREATE TABLE Aufgaben (
    Anr             INTEGER PRIMARY KEY AUTOINCREMENT,
    ABezeichnung    TEXT(255) CHECK (length(ABezeichnung) <= 255),
    APrio           INTEGER CHECK (APrio BETWEEN -2147483648 AND 2147483647),
    AVon            DATETIME CHECK (typeof(AVon) IN ('real', 'integer', 'null')),
    ABis            DATETIME CHECK (typeof(ABis) IN ('real', 'integer', 'null')),
    AErledigt       DATETIME CHECK (typeof(AErledigt) IN ('real', 'integer', 'null')),
    ABeschreibung   LONGTEXT,
    AProjectnr      INTEGER CHECK (AProjectnr BETWEEN -2147483648 AND 2147483647),
    ADelegiert      TEXT(50) CHECK (length(ADelegiert) <= 50),
    AWV             DATETIME CHECK (typeof(AWV) IN ('real', 'integer', 'null')),
    AArchiv         INTEGER CHECK (AArchiv BETWEEN -2147483648 AND 2147483647),
    AVermerk        TEXT(255) CHECK (length(AVermerk) <= 255),
    APrioBez        TEXT(255) CHECK (length(APrioBez) <= 255),
    ADelegiertID    INTEGER CHECK (ADelegiertID BETWEEN -2147483648 AND 2147483647),
    AErledigtP      INTEGER CHECK (AErledigtP BETWEEN -2147483648 AND 2147483647),
    AGesamtZeit     DATETIME CHECK (typeof(AGesamtZeit) IN ('real', 'integer', 'null'))
);

CREATE TABLE PRZeiten (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    PRID            INTEGER CHECK (PRID BETWEEN -2147483648 AND 2147483647),
    AID             INTEGER CHECK (AID BETWEEN -2147483648 AND 2147483647),
    Bezeichnung     TEXT(255) CHECK (length(Bezeichnung) <= 255),
    Beschreibung    LONGTEXT,
    Bearbeiter      TEXT(255) CHECK (length(Bearbeiter) <= 255),
    VonDatum        DATETIME CHECK (typeof(VonDatum) IN ('real', 'integer', 'null')),
    BisDatum        DATETIME CHECK (typeof(BisDatum) IN ('real', 'integer', 'null')),
    VonUhrzeit      DATETIME CHECK (typeof(VonUhrzeit) IN ('real', 'integer', 'null')),
    BisUhrzeit      DATETIME CHECK (typeof(BisUhrzeit) IN ('real', 'integer', 'null')),
    ABezeichnung    TEXT(255) CHECK (length(ABezeichnung) <= 255),
    Aufwand         DATETIME CHECK (typeof(Aufwand) IN ('real', 'integer', 'null'))
);

CREATE TABLE Typen (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    zuord           INTEGER CHECK (zuord BETWEEN -2147483648 AND 2147483647),
    Bezeichnung     TEXT(255) CHECK (length(Bezeichnung) <= 255),
    Beschreibung    LONGTEXT,
    del             BOOLEAN NOT NULL DEFAULT 0 CHECK (del IN (0, 1))
);

CREATE TABLE Auftraggeber (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    Bezeichnung     TEXT(255) CHECK (length(Bezeichnung) <= 255),
    StrasseNr       TEXT(255) CHECK (length(StrasseNr) <= 255),
    PLZ             TEXT(50) CHECK (length(PLZ) <= 50),
    Ort             TEXT(255) CHECK (length(Ort) <= 255),
    Bemerkungen     LONGTEXT,
    del             BOOLEAN NOT NULL DEFAULT 0 CHECK (del IN (0, 1))
);

CREATE TABLE Kategorien (
    nr              INTEGER PRIMARY KEY AUTOINCREMENT,
    Bezeichnung     TEXT(255) CHECK (length(Bezeichnung) <= 255),
    pos             INTEGER CHECK (pos BETWEEN -2147483648 AND 2147483647),
    Bemerkungen     LONGTEXT,
    del             BOOLEAN NOT NULL DEFAULT 0 CHECK (del IN (0, 1))
);

CREATE TABLE Prio (
    nr              INTEGER PRIMARY KEY AUTOINCREMENT,
    Prio            TEXT(255) CHECK (length(Prio) <= 255),
    pos             INTEGER CHECK (pos BETWEEN -2147483648 AND 2147483647),
    Bemerkungen     LONGTEXT,
    del             BOOLEAN NOT NULL DEFAULT 0 CHECK (del IN (0, 1))
);

CREATE TABLE Status (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    Bezeichnung     TEXT(255) CHECK (length(Bezeichnung) <= 255),
    Bemerkungen     LONGTEXT,
    del             BOOLEAN NOT NULL DEFAULT 0 CHECK (del IN (0, 1))
);

CREATE TABLE HumanResources (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    Bezeichnung     TEXT(255) CHECK (length(Bezeichnung) <= 255),
    StrasseNr       TEXT(255) CHECK (length(StrasseNr) <= 255),
    PLZ             TEXT(50) CHECK (length(PLZ) <= 50),
    Ort             TEXT(255) CHECK (length(Ort) <= 255),
    Email           TEXT(255) CHECK (length(Email) <= 255),
    Telefon         TEXT(255) CHECK (length(Telefon) <= 255),
    Fax             TEXT(255) CHECK (length(Fax) <= 255),
    Bemerkungen     LONGTEXT,
    del             BOOLEAN NOT NULL DEFAULT 0 CHECK (del IN (0, 1))
);

CREATE TABLE Optionen (
    ID              INTEGER PRIMARY KEY AUTOINCREMENT,
    ARefresh        INTEGER CHECK (ARefresh BETWEEN -2147483648 AND 2147483647),
    Tabstop         INTEGER CHECK (Tabstop BETWEEN -2147483648 AND 2147483647),
    FarbSchema      INTEGER CHECK (FarbSchema BETWEEN -2147483648 AND 2147483647)
);

CREATE INDEX Aufgaben_AProjectnr ON Aufgaben (AProjectnr);

CREATE INDEX Aufgaben_AWV ON Aufgaben (AWV);

-- The follow-up list asks for open tasks whose follow-up date has come.
CREATE INDEX Aufgaben_OffeneWV ON Aufgaben (AWV) WHERE AErledigt IS NULL;

CREATE INDEX PRZeiten_PRID ON PRZeiten (PRID);

CREATE INDEX PRZeiten_AID ON PRZeiten (AID);
)SQL";

} // namespace

QString schemaSql()
{
    return QString::fromUtf8(kSchema);
}

QStringList schemaTables()
{
    return {"Projects", "Aufgaben", "PRZeiten", "Typen", "Auftraggeber",
            "Kategorien", "Prio", "Status", "HumanResources", "Optionen"};
}

void createDatabaseFile(const QString& path)
{
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("Die Datei „%1“ gibt es schon; sie wird nicht überschrieben.").arg(path));
    sqlite3* db = nullptr;
    const QByteArray name = path.toUtf8();
    int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    char* message = nullptr;
    if (rc == SQLITE_OK) {
        const QByteArray sql = "BEGIN;\n" + schemaSql().toUtf8() + "\nCOMMIT;";
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message);
    }
    const QString detail = message ? QString::fromUtf8(message) : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close(db);
    if (rc != SQLITE_OK) {
        QFile::remove(path);
        throw DbError(QStringLiteral("Die Datenbank „%1“ konnte nicht angelegt werden.\n\n(%2)").arg(path, detail));
    }
}

} // namespace velmora
