/*
 * Keeps running time measurements as rows of Stoppuhren and turns them into Stopwatch values and
 * German texts. Each reading goes through read() and fromRow(), which join in the current names
 * and also recognise a stopwatch whose project or task has vanished. A row is inserted by start()
 * and then either removed by finish() or discard(), or turned into a notice by endWith() when its
 * project or task is deleted. The clock behind now() is the one piece of state held in memory; the
 * rest lives in the database, where other workstations can change it between two calls.
 */
#include "work/stopwatch.h"

#include "data/database.h"
#include "data/values.h"

#include <QLocale>
#include <QSysInfo>

#include <algorithm>

namespace velmora {

namespace {

// Holds the replacement clock shared by now() and setClock(). As a local static it is constructed
// on first use, so it does not depend on the order in which globals are initialised.
std::function<QDateTime()>& clock()
{
    static std::function<QDateTime()> c;
    return c;
}

const QString kTable = QStringLiteral("Stoppuhren");

// The stopwatch with its project's and task's names as they are now; a
// missing name means the row is gone.
const QString kSelect =
    QStringLiteral("SELECT s.ID, s.Person, s.Bearbeiter, s.PRID, s.AID, s.Beginn, s.Arbeitsplatz, s.Hinweis, "
                   "p.Nr, p.Bezeichnung, a.Anr, a.ABezeichnung "
                   "FROM Stoppuhren s LEFT JOIN Projects p ON p.Nr = s.PRID LEFT JOIN Aufgaben a ON a.Anr = s.AID");

QString dateTimeText(const QDateTime& moment)
{
    return QLocale().toString(moment, shortDateFormat() + QStringLiteral(" HH:mm"));
}

QString quoted(const QString& name)
{
    return QStringLiteral("„%1“").arg(name);
}

// Why a stopwatch ended without a record, for its person.
QString noticeText(const Stopwatch& s, const QString& why)
{
    return QStringLiteral("Die Zeitnahme von %1 für %2, gestartet am %3, wurde beendet, weil %4. Es wurde keine "
                          "Zeiterfassung gespeichert; die gemessene Zeit betrug %5.")
        .arg(s.personName, s.subject(), dateTimeText(s.start), why, s.elapsedText(stopwatches::now()));
}

// Reads by position, so the indexes must follow the column order of kSelect: 8 and 10 are the
// joined keys p.Nr and a.Anr, which are empty when the row they belong to is gone. The project is
// tested before the task, so if both are missing the notice names the project. Such a derived
// notice exists only in the returned value; the row itself is not changed here.
Stopwatch fromRow(const QVariantList& row)
{
    Stopwatch s;
    s.id = row.value(0).toInt();
    s.person = row.value(1).toInt();
    s.personName = row.value(2).toString();
    s.project = row.value(3).toInt();
    s.task = row.value(4).toInt();
    // Without a stored beginning, start stays invalid and elapsedText() gives 0:00:00.
    if (row.value(5).isValid())
        s.start = oledate::toDateTime(row.value(5).toDouble());
    s.workstation = row.value(6).toString();
    s.notice = row.value(7).toString();
    s.projectName = row.value(9).toString();
    s.taskName = row.value(11).toString();
    // Deleted by a program that does not end stopwatches: read as ended.
    if (!s.ended() && !row.value(8).isValid())
        s.notice = noticeText(s, QStringLiteral("das Projekt gelöscht wurde"));
    else if (!s.ended() && s.task > 0 && !row.value(10).isValid())
        s.notice = noticeText(s, QStringLiteral("die Aufgabe gelöscht wurde"));
    return s;
}

// The condition is appended to kSelect as it stands, so it must start with a blank and WHERE, or
// be empty to read every row.
QVector<Stopwatch> read(Database& db, const QString& where, const QVariantList& values)
{
    QVector<Stopwatch> list;
    for (const QVariantList& row : db.select(kSelect + where, values))
        list << fromRow(row);
    return list;
}

// Ends the running stopwatches that `where` finds, with the reason.
void endWith(Database& db, const QString& where, const QVariantList& values, const QString& why)
{
    if (!stopwatches::available(db))
        return;
    // Appending AND needs a `where` that already holds a condition. Rows with a stored notice are
    // left out, so a later deletion does not overwrite the first reason.
    for (const Stopwatch& s : read(db, where + QStringLiteral(" AND s.Hinweis IS NULL"), values)) {
        // A row can count as ended here although its Hinweis is NULL, when fromRow() found its
        // project or task already gone. That reason is then stored instead of the caller's.
        const QString text = s.ended() ? s.notice : noticeText(s, why);
        // The names are already part of the text, so the references can be cleared and the row no
        // longer points at what is being deleted.
        db.exec(QStringLiteral("UPDATE Stoppuhren SET Hinweis = ?, PRID = NULL, AID = NULL WHERE ID = ?"),
                {text, s.id});
    }
}

} // namespace

QString Stopwatch::subject() const
{
    // An empty name gives way to the number, so a stopwatch on a vanished project 12 still reads
    // as "Projekt 12".
    const QString ofProject = projectName.isEmpty() ? QStringLiteral("Projekt %1").arg(project)
                                                    : QStringLiteral("Projekt %1").arg(quoted(projectName));
    if (task <= 0)
        return ofProject;
    return QStringLiteral("%1 (%2)").arg(taskName.isEmpty() ? QStringLiteral("Aufgabe %1").arg(task) : quoted(taskName),
                                         ofProject);
}

QString Stopwatch::elapsedText(const QDateTime& now) const
{
    // A start that lies ahead of `now`, as with differing workstation clocks, counts as 0 instead
    // of giving negative parts.
    const qint64 seconds = start.isValid() ? std::max<qint64>(0, start.secsTo(now)) : 0;
    // Hours are neither padded nor wrapped at a day: 90000 seconds give 25:00:00, and 3723 give
    // 1:02:03 (3723 / 60 = 62, 62 % 60 = 2).
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

namespace stopwatches {

bool available(Database& db)
{
    return db.table(kTable) != nullptr;
}

QString unavailableText()
{
    return QStringLiteral("Diese Datenbank kennt noch keine Zeitnahme. Sie wird beim Öffnen eingerichtet, sobald "
                          "Velmora mit dem Recht geöffnet wird, Tabellen anzulegen (auf einem Server: als "
                          "Verwalter der Datenbank).");
}

QVector<Stopwatch> all(Database& db)
{
    if (!available(db))
        return {};
    QVector<Stopwatch> list = read(db, QString(), {});
    // People of the same name are ordered by id, because std::sort gives no fixed order to
    // elements that compare equal.
    std::sort(list.begin(), list.end(), [](const Stopwatch& a, const Stopwatch& b) {
        const int order = QString::localeAwareCompare(a.personName, b.personName);
        return order != 0 ? order < 0 : a.id < b.id;
    });
    return list;
}

// The result may be a notice as well as a running stopwatch, so callers must test ended().
std::optional<Stopwatch> ofPerson(Database& db, int person)
{
    if (!available(db))
        return std::nullopt;
    const QVector<Stopwatch> list = read(db, QStringLiteral(" WHERE s.Person = ?"), {person});
    return list.isEmpty() ? std::nullopt : std::optional<Stopwatch>(list.first());
}

std::optional<Stopwatch> byId(Database& db, int id)
{
    if (!available(db))
        return std::nullopt;
    const QVector<Stopwatch> list = read(db, QStringLiteral(" WHERE s.ID = ?"), {id});
    return list.isEmpty() ? std::nullopt : std::optional<Stopwatch>(list.first());
}

QString runningText(const Stopwatch& s)
{
    QString text = QStringLiteral("Für %1 läuft schon eine Zeitnahme: %2, seit %3")
                       .arg(s.personName, s.subject(), dateTimeText(s.start));
    if (!s.workstation.isEmpty())
        text += QStringLiteral(" (gestartet an %1)").arg(quoted(s.workstation));
    return text + QLatin1Char('.');
}

int start(Database& db, int person, const QString& personName, int project, int task, const QDateTime& start,
          const QString& workstation)
{
    if (!available(db))
        throw DbError(unavailableText(), DbError::Kind::ReadOnly);
    try {
        // The checks, the removal of an old notice and the insertion belong to one transaction, so
        // a failed insertion does not cost the person the notice.
        Transaction tx(db);
        // An ended stopwatch does not block a new one, even if its end was only derived by
        // fromRow() from a missing project or task.
        if (const auto running = ofPerson(db, person); running && !running->ended())
            throw DbError(runningText(*running), DbError::Kind::Conflict);
        if (db.selectValue(QStringLiteral("SELECT count(*) FROM Projects WHERE Nr = ?"), {project}).toInt() == 0)
            throw DbError(QStringLiteral("Das Projekt wurde inzwischen an einem anderen Arbeitsplatz gelöscht."),
                          DbError::Kind::Missing);
        if (task > 0 &&
            db.selectValue(QStringLiteral("SELECT count(*) FROM Aufgaben WHERE Anr = ?"), {task}).toInt() == 0)
            throw DbError(QStringLiteral("Die Aufgabe wurde inzwischen an einem anderen Arbeitsplatz gelöscht."),
                          DbError::Kind::Missing);
        // A notice the person has seen makes room.
        db.exec(QStringLiteral("DELETE FROM Stoppuhren WHERE Person = ?"), {person});
        // A task of 0 is stored as NULL, which fromRow() reads back as 0: the project itself.
        db.exec(QStringLiteral("INSERT INTO Stoppuhren (Person, Bearbeiter, PRID, AID, Beginn, Arbeitsplatz) "
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {person, personName.left(255), project, task > 0 ? QVariant(task) : QVariant(),
                 oledate::fromDateTime(start), workstation.left(255)});
        // Person is unique in this table, so it finds the new row without relying on a
        // last-inserted id.
        const int id = db.selectValue(QStringLiteral("SELECT ID FROM Stoppuhren WHERE Person = ?"), {person}).toInt();
        tx.commit();
        return id;
    } catch (const DbError& e) {
        // The unique key refused the row: another workstation was quicker.
        if (e.kind() == DbError::Kind::Validation) {
            // By now tx has been destroyed by stack unwinding, so this lookup runs after the
            // failed transaction. If it finds no running stopwatch, the original error is passed
            // on.
            if (const auto running = ofPerson(db, person); running && !running->ended())
                throw DbError(runningText(*running), DbError::Kind::Conflict);
        }
        throw;
    }
}

void discard(Database& db, int id)
{
    if (available(db))
        db.exec(QStringLiteral("DELETE FROM Stoppuhren WHERE ID = ?"), {id});
}

void finish(Database& db, int id)
{
    // The number of deleted rows is the test: 0 means the row is gone or has become a notice. The
    // exception must leave the caller's transaction, or the time record would be kept without its
    // stopwatch.
    if (db.exec(QStringLiteral("DELETE FROM Stoppuhren WHERE ID = ? AND Hinweis IS NULL"), {id}) == 0)
        throw DbError(QStringLiteral("Die Zeitnahme wurde inzwischen an einem anderen Arbeitsplatz beendet oder "
                                     "verworfen; ihre Zeit wird nicht ein zweites Mal erfasst."),
                      DbError::Kind::Missing);
}

void endForDeletedTask(Database& db, int task)
{
    // The rows are found through AID, and the names through the joins, so this has to run while
    // the task still exists.
    endWith(db, QStringLiteral(" WHERE s.AID = ?"), {task}, QStringLiteral("die Aufgabe gelöscht wurde"));
}

void endForDeletedProject(Database& db, int project)
{
    endWith(db, QStringLiteral(" WHERE s.PRID = ?"), {project}, QStringLiteral("das Projekt gelöscht wurde"));
}

QDateTime now()
{
    // An empty function converts to false, which is how setClock({}) brings back the system's
    // time.
    return clock() ? clock()() : QDateTime::currentDateTime();
}

void setClock(std::function<QDateTime()> c)
{
    clock() = std::move(c);
}

QString workstationName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("unbekannt") : name;
}

} // namespace stopwatches

} // namespace velmora
