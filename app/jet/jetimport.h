#pragma once

#include "data/serverconfig.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

namespace velmora {

class Database;

// Taking over an old office's database file (Jet 4.0, the same ten tables)
// into a new Velmora database. The old file is only ever read: it keeps
// every byte, whatever happens, and a takeover that is cancelled or fails
// leaves nothing new behind.
//
// It goes in two steps. analyseJetFile reads the whole old file and lists
// what does not fit: rows whose values the schema cannot hold (a text
// longer than its column, a number out of range), rows without a usable
// key, tasks whose project does not exist, tables and columns Velmora does
// not know, and effort totals that differ from the sums of their records.
// takeOverJetFile then writes every row that fits, keys as they are, in
// one transaction, compares the number of rows and the sums of every
// number, date and text length of each table with the old file, and only
// then gives the new database its name.
namespace jet {

enum class Stage { Reading, Writing, Checking };
// Rows done and rows in all of the stage; false cancels.
using Progress = std::function<bool(Stage stage, qint64 done, qint64 total)>;

// A row that is left in the old file, or a column that does not fit.
struct Problem {
    QString table; // the Velmora name
    QString key;   // "Nr 17", or "Zeile 5" where the row has no key
    QString column;
    QString text; // what is wrong, German
};

// A stored effort total that differs from the sum of its time records.
struct TotalMismatch {
    bool project = false; // Projects.GesamtZeit, else Aufgaben.AGesamtZeit
    int key = 0;
    QString stored;   // as shown ("30:00", or "leer")
    QString computed; // the sum of the records, shown the same way
    double days = 0;  // that sum in days
};

struct TableSummary {
    QString name;    // the Velmora name
    QString oldName; // as the old file spells it; empty when missing there
    qint64 rows = 0; // rows in the old file
    qint64 taken = 0;
};

// Where the new database will be: a server cannot store a NUL character
// in a text, a file can.
enum class Destination { File, Server };

struct Analysis {
    QString file; // the old file
    Destination destination = Destination::File;
    // The old file carries a database password; the new database has none
    // (the folder's rights, or the server's login, protect it).
    bool password = false;
    QVector<TableSummary> tables; // in schema order
    QStringList notes;            // tables and columns that are not taken over, and why
    QVector<Problem> problems;    // rows left in the old file
    QVector<TotalMismatch> totals;
    qint64 rows = 0;  // rows of the ten tables in the old file
    qint64 taken = 0; // of them, rows that will be taken over
    // Per table in schema order: the rows left out, by their place in the
    // old file's order (which reading the unchanged file again repeats).
    QVector<QSet<qint64>> leftOut;
    // The old file as it was read: a file changed since is read anew.
    qint64 fileSize = 0;
    QDateTime fileModified;
};

// The database folder's lock file of an old database ("VelmoraData.ldb"
// beside "VelmoraData.mdb").
QString lockFileOf(const QString& jetFile);
// Throws DbError naming the lock file while another program has the old
// database open: its lock file is held, or lists users.
void refuseWhileInUse(const QString& jetFile);

// Reads the whole old file and lists what does not fit into a database of
// `destination`; takeOverToServer wants an analysis for the server.
Analysis analyseJetFile(const QString& jetFile, const Progress& progress = {},
                        Destination destination = Destination::File);

struct Result {
    QString database;    // the new VelmoraData.mdb (a file target)
    QString keptFile;    // the old file's new name, when it was renamed
    QString summaryFile; // the summary beside the database
    qint64 rows = 0;
};

// Takes the old file over into folder/VelmoraData.mdb. When the old file
// is that very file, it is renamed „VelmoraData vor Übernahme JJJJ-MM-TT
// HHMMSS.mdb“ first and the new database takes its name only once it has
// passed the check. Otherwise nothing may be at that name. Throws DbError
// (German) on failure and when cancelled; nothing new is left then.
Result takeOverToFile(const Analysis& analysis, const QString& folder, const Progress& progress = {});

// Takes the old file over into an empty database on a server (its tables
// made first when missing); the caller writes the connection file. The
// rows pass through a checked file in a temporary folder first.
Result takeOverToServer(const Analysis& analysis, const QString& folder, const ServerConfig& server,
                        const QString& officeRole, const Progress& progress = {});

// Renames the old file „VelmoraData vor Übernahme …“ (when it is the
// folder's VelmoraData.mdb); returns the new name, or empty.
QString setOldFileAside(const QString& jetFile, const QString& folder);

// Writes the effort totals as the sums of their records, in one
// transaction.
void recomputeTotals(Database& db, const QVector<TotalMismatch>& totals);

// The summary in German, as shown and as written beside the database.
QString summaryText(const Analysis& analysis, const Result* result = nullptr);

// Writes the summary as a text file beside the database; returns its path.
QString writeSummary(const QString& folder, const QString& text);

// The name the old file gets: „VelmoraData vor Übernahme JJJJ-MM-TT HHMMSS.mdb“.
QString keptFileName(const QDateTime& when);

} // namespace jet
} // namespace velmora
