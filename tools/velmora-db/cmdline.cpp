/*
 * Turns the argument list of velmora-db into one Invocation and builds the German help text. The
 * parser works in two stages: a loop sorts the arguments into positional words and options and
 * checks each option's own value, then the command word decides which of the collected options and
 * how many words are allowed. Local flags remember which options were given, because a stored
 * value such as a count of 0 does not show that. The first problem found ends the parsing and is
 * reported as a German sentence in Invocation::error, so callers look at that before they use the
 * other fields.
 */
#include "cmdline.h"

#include "data/dberror.h"

#include <QLocale>
#include <QRegularExpression>

namespace velmora::dbgen {

namespace {

// Stricter than Qt's own number parsing, which also takes signs and surrounding blanks: "+5",
// "-1", " 7" and the empty string all fail here. It says nothing about size, so callers still need
// the ok flag of the conversion to catch a number with too many digits.
bool isDigits(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// Groups thousands with a dot whatever the locale of the machine, to fit the German messages:
// 20000 becomes "20.000".
QString germanNumber(qint64 value)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(value);
}

} // namespace

// The limits are filled in from the same constants that parseArguments checks against, so help and
// parser can't drift apart on them. The two-argument form of arg() replaces all markers in one
// pass, and %2 stands in the text twice because tasks and time records share one limit. A new
// limit needs its own marker and a further argument at the end.
QString usageText()
{
    return QStringLiteral(
               "velmora-db – legt Velmora-Datenbanken an, kopiert sie zwischen Datei und Server, sichert sie\n"
               "und stellt sie wieder her\n"
               "\n"
               "Aufruf:\n"
               "  velmora-db create ORDNER             leere Datenbank ORDNER/VelmoraData.mdb\n"
               "  velmora-db create ORDNER --demo      mit Beispieldaten eines kleinen Büros\n"
               "  velmora-db create ORDNER --projects N [--tasks N] [--times N] [--seed S]\n"
               "                                       mit erzeugten Projekten, Aufgaben und Zeiteinträgen\n"
               "  velmora-db create --server \"VERBINDUNG\" ORDNER [--demo | --projects N …]\n"
               "                                       legt die Tabellen in einer leeren Datenbank auf einem\n"
               "                                       PostgreSQL-Server an (mit denselben Daten wie oben) und\n"
               "                                       die Verbindungsdatei ORDNER/VelmoraServer.conf\n"
               "  velmora-db copy ORDNER --to-server \"VERBINDUNG\"\n"
               "                                       kopiert ORDNER/VelmoraData.mdb auf den Server; danach\n"
               "                                       arbeitet der Ordner mit dem Server, die Datei wird\n"
               "                                       umbenannt und nicht mehr benutzt\n"
               "  velmora-db copy ORDNER --to-folder ZIELORDNER\n"
               "                                       kopiert die Datenbank des Ordners (Datei oder Server)\n"
               "                                       in die neue Datei ZIELORDNER/VelmoraData.mdb\n"
               "  velmora-db backup ORDNER DATEI [--ersetzen]\n"
               "                                       geprüfte Sicherung von ORDNER/VelmoraData.mdb nach\n"
               "                                       DATEI, auch während andere damit arbeiten\n"
               "  velmora-db restore DATEI ORDNER      prüft die Sicherung DATEI und macht sie zur Datenbank\n"
               "                                       ORDNER/VelmoraData.mdb; die bisherige bleibt als\n"
               "                                       „VelmoraData vor Wiederherstellung …“ daneben liegen\n"
               "  velmora-db import-jet JETDATEI ORDNER [--server \"VERBINDUNG\"] [--trotzdem]\n"
               "                                       übernimmt eine alte Datenbank im Format Jet 4.0 in eine\n"
               "                                       neue Datenbank ORDNER/VelmoraData.mdb (oder auf den\n"
               "                                       Server); die alte Datei bleibt unverändert erhalten\n"
               "  velmora-db --help                    diese Hilfe\n"
               "\n"
               "Optionen:\n"
               "  --demo             Stammdaten, etwa 30 Projekte (einige archiviert), Aufgaben mit\n"
               "                     Wiedervorlagen und Zeiteinträge\n"
               "  --projects N       Anzahl der Projekte (0 bis %1)\n"
               "  --tasks N          Anzahl der Aufgaben (0 bis %2), zufällig auf die Projekte verteilt\n"
               "  --times N          Anzahl der Zeiteinträge (0 bis %2), zufällig auf Projekte und\n"
               "                     Aufgaben verteilt\n"
               "  --seed S           Startwert des Zufallsgenerators (ganze Zahl); gleicher Startwert und\n"
               "                     gleicher Stichtag ergeben dieselben Daten\n"
               "  --stichtag DATUM   das „Heute“ der Daten als JJJJ-MM-TT (Vorgabe: das heutige Datum)\n"
               "  --ersetzen         backup: eine vorhandene DATEI durch die neue Sicherung ersetzen\n"
               "  --server, --to-server \"VERBINDUNG\"\n"
               "                     die Datenbank auf dem Server als Verbindungsangabe von PostgreSQL,\n"
               "                     etwa \"host=db.buero.local dbname=velmora user=verwaltung\" oder\n"
               "                     \"postgresql://verwaltung@db.buero.local/velmora\"; ohne Passwort: das\n"
               "                     steht in der Datei ~/.pgpass dessen, der den Befehl aufruft\n"
               "  --office-role ROLLE\n"
               "                     create --server, copy --to-server: die Rolle, mit der das Büro arbeitet;\n"
               "                     sie bekommt nur die Zeilen der Tabellen (lesen, schreiben, löschen),\n"
               "                     nie das Recht, im Schema etwas anzulegen, und die Verbindungsdatei\n"
               "                     nennt sie als „user“. VERBINDUNG meldet dann die Verwaltungsrolle an,\n"
               "                     der das Schema gehört (siehe docs/database-location.md)\n"
               "  --to-folder ZIELORDNER\n"
               "                     der Ordner der neuen Datenbankdatei; ist es der Ordner selbst und\n"
               "                     arbeitet er mit einem Server, wird seine Verbindungsdatei danach\n"
               "                     beiseitegelegt, sodass er wieder mit der Datei arbeitet\n"
               "  --trotzdem         import-jet: auch übernehmen, wenn Zeilen nicht passen (sie bleiben\n"
               "                     nur in der alten Datei und werden aufgelistet)\n"
               "  --gesamtzeiten-neu import-jet: Gesamtzeiten, die nicht der Summe ihrer Zeiteinträge\n"
               "                     entsprechen, nach der Übernahme neu berechnen\n"
               "  -h, --help         diese Hilfe\n"
               "\n"
               "create: Fehlt der Ordner, legt velmora-db ihn an. Eine vorhandene Datenbank wird nie\n"
               "überschrieben. Gesamtzeiten der Aufgaben und Projekte stimmen mit den Zeiteinträgen überein.\n"
               "copy: Kopiert wird in einem Zug: ganz oder gar nicht, mit denselben Schlüsseln und Werten.\n"
               "Vor dem Abschluss werden Zeilenzahlen, Summen und Inhalt jeder Tabelle mit der Quelle\n"
               "verglichen. Das Ziel muss leer sein; eine vorhandene Datei oder Daten auf dem Server werden\n"
               "nie überschrieben. Während des Kopierens wartet, wer in der Quelle speichern will.\n"
               "backup: Die Sicherung entsteht unter einem vorläufigen Namen und heißt erst DATEI, wenn sie\n"
               "vollständig und geprüft ist.\n"
               "import-jet: Liegt JETDATEI als VelmoraData.mdb in ORDNER, heißt sie danach „VelmoraData vor\n"
               "Übernahme JJJJ-MM-TT HHMMSS.mdb“. Die Zusammenfassung steht auch in „Übernahme … .txt“ im ORDNER.\n"
               "\n"
               "Rückgabewert: 0 erledigt; 1 gescheitert, nichts geändert; 2 falscher Aufruf;\n"
               "3 (restore) DATEI ist keine intakte Velmora-Datenbank; 4 (import-jet) Zeilen passen nicht,\n"
               "nichts übernommen (mit --trotzdem wird der Rest übernommen).\n")
        .arg(germanNumber(kMaxProjects), germanNumber(kMaxRows));
}

// Reads everything into result and returns it at the first error or once a command's rules are
// met. An error result can be half filled: "backup ORDNER" fails for want of the file but already
// carries the command Backup. Callers therefore have to test help and ok() first.
Invocation parseArguments(const QStringList& arguments)
{
    Invocation result;
    QStringList positional;
    // Option names without their values, so "--seed=1 --seed 2" is recognised as the same option
    // given twice.
    QStringList seen;
    bool demo = false;
    // Set by any of --projects, --tasks and --times, even with the value 0. "create ORDNER
    // --projects 0" thus asks for generated content with no projects, which is not the same as an
    // empty database.
    bool counts = false;
    bool seed = false;
    bool today = false;
    bool toFolder = false;
    // Both spellings fill the same server fields, yet each belongs to different commands. This
    // keeps the one that was used, so the checks per command can tell them apart.
    QString serverOption; // --server or --to-server, as given

    // Returns a copy of result with the message set, which lets each check below be a single
    // return statement.
    auto failWith = [&result](const QString& message) {
        result.error = message;
        return result;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        // Help wins over whatever was read before it, and a fresh Invocation drops those values.
        // Its error is empty, so ok() is true while the command is still the default Create and
        // the folder is empty; help has to be looked at before the command. The loop stops at the
        // first error, so a mistake further left is reported instead, and in "--seed -h" the "-h"
        // is taken as the value of --seed.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            Invocation help;
            help.help = true;
            return help;
        }
        // A lone "-" counts as a positional word. Positional words and options may be mixed in any
        // order; only the order among the positional words matters.
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            positional << argument;
            continue;
        }
        // Both "--option value" and "--option=value".
        QString value;
        bool inlineValue = false;
        // Splits at the first "=" only, since a connection string has more of them:
        // "--server=host=db user=x" gives the option "--server" and the value "host=db user=x".
        // Arguments with a single dash are not split.
        if (const qsizetype eq = argument.indexOf(QLatin1Char('='));
            argument.startsWith(QLatin1String("--")) && eq > 0) {
            value = argument.mid(eq + 1);
            argument.truncate(eq);
            inlineValue = true;
        }
        // The list is the gate for the branches below, whose last one treats whatever is left as a
        // count. A new option needs an entry here and a branch of its own, or it would be read
        // like --times.
        static const QStringList known = {QStringLiteral("--demo"),
                                          QStringLiteral("--projects"),
                                          QStringLiteral("--tasks"),
                                          QStringLiteral("--times"),
                                          QStringLiteral("--seed"),
                                          QStringLiteral("--stichtag"),
                                          QStringLiteral("--ersetzen"),
                                          QStringLiteral("--server"),
                                          QStringLiteral("--to-server"),
                                          QStringLiteral("--to-folder"),
                                          QStringLiteral("--office-role"),
                                          QStringLiteral("--trotzdem"),
                                          QStringLiteral("--gesamtzeiten-neu")};
        // The message quotes arguments[i] rather than argument, so the user sees the text as
        // typed, including a part after "=".
        if (!known.contains(argument))
            return failWith(QStringLiteral("Unbekannte Option „%1“.").arg(arguments[i]));
        if (seen.contains(argument))
            return failWith(QStringLiteral("Die Option %1 ist mehrfach angegeben.").arg(argument));
        seen << argument;

        // The options without a value. They leave the loop through continue, before the code that
        // would take the next argument as their value; otherwise "create --demo ORDNER" would lose
        // its folder.
        if (argument == QLatin1String("--demo") || argument == QLatin1String("--ersetzen") ||
            argument == QLatin1String("--trotzdem") || argument == QLatin1String("--gesamtzeiten-neu")) {
            // Tests the flag, not the text, so "--demo=" with nothing after the sign is refused as
            // well.
            if (inlineValue)
                return failWith(QStringLiteral("Die Option %1 nimmt keinen Wert.").arg(argument));
            if (argument == QLatin1String("--demo"))
                demo = true;
            else if (argument == QLatin1String("--trotzdem"))
                result.regardless = true;
            else if (argument == QLatin1String("--gesamtzeiten-neu"))
                result.recomputeTotals = true;
            else
                result.replace = true;
            continue;
        }
        // The next argument is taken whatever it looks like, even if it starts with a dash:
        // "--seed -5" reaches the seed check with "-5" and fails there with a fitting message.
        // Advancing i keeps the loop from reading the value again as a positional word.
        if (!inlineValue) {
            if (i + 1 >= arguments.size())
                return failWith(QStringLiteral("Bei %1 fehlt der Wert.").arg(argument));
            value = arguments[++i];
        }
        if (argument == QLatin1String("--server") || argument == QLatin1String("--to-server")) {
            // The same spelling twice was caught by the list of seen options, so a filled
            // serverOption means that the other one came first.
            if (!serverOption.isEmpty())
                return failWith(QStringLiteral("--server und --to-server schließen einander aus."));
            serverOption = argument;
            // A connection string that is refused arrives as a DbError. It is turned into an
            // ordinary error result here, so callers handle it like any other wrong argument.
            try {
                result.server = ServerConfig::fromConnectionString(value);
            } catch (const DbError& error) {
                return failWith(error.message());
            }
            result.onServer = true;
        } else if (argument == QLatin1String("--office-role")) {
            // One leading character and up to 62 more make 63, the length PostgreSQL keeps of a
            // name by default. Lower case only, because PostgreSQL folds unquoted names to lower
            // case. The pattern also refuses an empty value, which is why a non-empty officeRole
            // later proves that the option was given.
            static const QRegularExpression name(QStringLiteral("^[a-z_][a-z0-9_]{0,62}$"));
            if (!name.match(value).hasMatch())
                return failWith(QStringLiteral("„%1“ ist kein Rollenname für --office-role (kleine Buchstaben, "
                                               "Ziffern und „_“, vorn keine Ziffer).")
                                    .arg(value));
            result.officeRole = value;
        } else if (argument == QLatin1String("--to-folder")) {
            if (value.trimmed().isEmpty())
                return failWith(QStringLiteral("Bei --to-folder fehlt der Zielordner."));
            // The target folder of a copy shares the field that holds a file for the other
            // commands. That works because the copy branch below sets only folder, while commands
            // that fill file from a positional word refuse --to-folder.
            result.file = value;
            toFolder = true;
        } else if (argument == QLatin1String("--seed")) {
            bool ok = false;
            // Without digits ok stays false, so the 0 is not used as a seed. With digits
            // toULongLong decides: 18446744073709551615 is the largest value that fits, one more
            // clears ok and gives the same message.
            result.options.seed = isDigits(value) ? value.toULongLong(&ok) : 0;
            if (!ok)
                return failWith(
                    QStringLiteral("„%1“ ist kein gültiger Startwert für --seed (eine ganze Zahl ab 0).").arg(value));
            seed = true;
        } else if (argument == QLatin1String("--stichtag")) {
            result.options.today = QDate::fromString(value, Qt::ISODate);
            // The length check insists on exactly ten characters, as in 2024-03-01, so that text
            // following a readable date is refused too.
            if (!result.options.today.isValid() || value.size() != 10)
                return failWith(QStringLiteral("„%1“ ist kein gültiges Datum für --stichtag (JJJJ-MM-TT).").arg(value));
            today = true;
        } else {
            bool ok = false;
            // Only --projects, --tasks and --times can get here. Projects have their own limit,
            // the other two share kMaxRows.
            const qint64 limit = argument == QLatin1String("--projects") ? kMaxProjects : kMaxRows;
            const qint64 count = isDigits(value) ? value.toLongLong(&ok) : -1;
            // The placeholder -1 comes with ok still false, so it cannot slip through as a count.
            // A number too long for 64 bits clears ok in toLongLong, and one that fits is compared
            // with the limit. 0 is accepted.
            if (!ok || count > limit)
                return failWith(QStringLiteral("„%1“ ist keine gültige Anzahl für %2 (ganze Zahl von 0 bis %3).")
                                    .arg(value, argument, germanNumber(limit)));
            if (argument == QLatin1String("--projects"))
                result.options.projects = count;
            else if (argument == QLatin1String("--tasks"))
                result.options.tasks = count;
            else
                result.options.times = count;
            counts = true;
        }
    }

    // From here on all arguments are known, so rules that tie several of them together can be
    // checked regardless of the order they were typed in.
    if (positional.isEmpty())
        return failWith(QStringLiteral("Es fehlt der Befehl, etwa „create ORDNER“."));
    // Tested before the command is looked at, since the rule is the same for each command that
    // takes a server.
    if (!result.officeRole.isEmpty() && !result.onServer)
        return failWith(QStringLiteral("--office-role gilt nur mit --server oder --to-server."));
    const QString command = positional.first();
    const bool createOptions = demo || counts || seed || today;
    // Settled here for all other commands at once, so the branches for copy, backup, restore and
    // create need not look at these two flags.
    if ((result.regardless || result.recomputeTotals) && command != QLatin1String("import-jet"))
        return failWith(QStringLiteral("--trotzdem und --gesamtzeiten-neu gelten nur für „import-jet“."));
    if (command == QLatin1String("import-jet")) {
        // Of the two server spellings only --server fits, as the new database is created and not
        // copied. The role was already tied to a server above.
        if (createOptions || result.replace || toFolder || serverOption == QLatin1String("--to-server"))
            return failWith(QStringLiteral("„import-jet“ nimmt nur --server, --office-role, --trotzdem und "
                                           "--gesamtzeiten-neu."));
        // The size is tested first, so the indexes 1 and 2 are not read from a list that is too
        // short. Words made of blanks count as missing, which a quoted empty shell variable can
        // cause. The same pattern returns in the other commands.
        if (positional.size() < 3 || positional[1].trimmed().isEmpty() || positional[2].trimmed().isEmpty())
            return failWith(QStringLiteral("„import-jet“ braucht die alte Datei und den Ordner der neuen Datenbank: "
                                           "import-jet JETDATEI ORDNER."));
        if (positional.size() > 3)
            return failWith(QStringLiteral("Zu viele Angaben: „%1“.").arg(positional.mid(3).join(QLatin1Char(' '))));
        result.command = Invocation::Command::ImportJet;
        result.file = positional[1];
        result.folder = positional[2];
        return result;
    }
    if (command == QLatin1String("copy")) {
        if (createOptions || result.replace || serverOption == QLatin1String("--server"))
            return failWith(QStringLiteral("„copy“ nimmt nur --to-server oder --to-folder."));
        // Equal flags mean either both targets or none, and both cases are wrong. --server was
        // refused just above, so onServer can only stem from --to-server here.
        if (result.onServer == toFolder)
            return failWith(QStringLiteral("„copy“ braucht ein Ziel: entweder --to-server \"VERBINDUNG\" oder "
                                           "--to-folder ZIELORDNER."));
        if (positional.size() < 2 || positional[1].trimmed().isEmpty())
            return failWith(QStringLiteral("Es fehlt der Ordner, dessen Datenbank kopiert werden soll."));
        if (positional.size() > 2)
            return failWith(QStringLiteral("Zu viele Angaben: „%1“.").arg(positional.mid(2).join(QLatin1Char(' '))));
        result.command = toFolder ? Invocation::Command::CopyToFolder : Invocation::Command::CopyToServer;
        result.folder = positional[1];
        return result;
    }
    // Reached by each command except import-jet and copy. With this out of the way, onServer means
    // --server in the code below.
    if (toFolder || serverOption == QLatin1String("--to-server"))
        return failWith(QStringLiteral("%1 gilt nur für „copy“.")
                            .arg(toFolder ? QStringLiteral("--to-folder") : QStringLiteral("--to-server")));
    if (command == QLatin1String("backup") || command == QLatin1String("restore")) {
        const bool backup = command == QLatin1String("backup");
        result.command = backup ? Invocation::Command::Backup : Invocation::Command::Restore;
        if (createOptions || result.onServer)
            return failWith(QStringLiteral("„%1“ nimmt keine der Optionen von „create“.").arg(command));
        if (result.replace && !backup)
            return failWith(QStringLiteral("--ersetzen gilt nur für „backup“; „restore“ legt die bisherige "
                                           "Datenbank ohnehin beiseite."));
        if (positional.size() < 3 || positional[1].trimmed().isEmpty() || positional[2].trimmed().isEmpty())
            return failWith(backup ? QStringLiteral("„backup“ braucht den Datenbankordner und die Sicherungsdatei: "
                                                    "backup ORDNER DATEI.")
                                   : QStringLiteral("„restore“ braucht die Sicherungsdatei und den Datenbankordner: "
                                                    "restore DATEI ORDNER."));
        if (positional.size() > 3)
            return failWith(QStringLiteral("Zu viele Angaben: „%1“.").arg(positional.mid(3).join(QLatin1Char(' '))));
        // The two commands take their words in opposite order, source first: "backup ORDNER DATEI"
        // but "restore DATEI ORDNER". After the swap folder is the database folder and file the
        // backup in both cases.
        result.folder = backup ? positional[1] : positional[2];
        result.file = backup ? positional[2] : positional[1];
        return result;
    }
    // What remains must be create. Its branch doesn't assign command, because Create is the
    // default in Invocation; changing that default would break it.
    if (command != QLatin1String("create"))
        return failWith(QStringLiteral("Unbekannter Befehl „%1“; velmora-db kennt „create“, „copy“, „backup“, "
                                       "„restore“ und „import-jet“.")
                            .arg(command));
    if (result.replace)
        return failWith(QStringLiteral("--ersetzen gilt nur für „backup“; „create“ überschreibt nie."));
    if (positional.size() < 2 || positional[1].trimmed().isEmpty())
        return failWith(QStringLiteral("Es fehlt der Ordner, in dem die Datenbank angelegt werden soll."));
    if (positional.size() > 2)
        return failWith(QStringLiteral("Zu viele Angaben: „%1“.").arg(positional.mid(2).join(QLatin1Char(' '))));
    result.folder = positional[1];

    if (demo && counts)
        return failWith(QStringLiteral("--demo lässt sich nicht mit --projects, --tasks oder --times verbinden."));
    // Seed and key date only influence rows that are made up, so for an empty database they are
    // refused instead of being ignored. If both were given, the message names --seed.
    if ((seed || today) && !demo && !counts)
        return failWith(QStringLiteral("%1 wirkt nur zusammen mit --demo oder --projects, --tasks, --times.")
                            .arg(seed ? QStringLiteral("--seed") : QStringLiteral("--stichtag")));
    // Each task and time record belongs to a project, so "--projects 0 --tasks 5" can't be met.
    // validate() in dbgen.cpp has the same rule for callers that fill Options themselves.
    if (counts && result.options.projects == 0 && (result.options.tasks > 0 || result.options.times > 0))
        return failWith(QStringLiteral("Aufgaben und Zeiteinträge brauchen Projekte: bitte --projects mit "
                                       "mindestens 1 angeben."));
    // demo and counts exclude each other by now, so the order of the two tests doesn't matter.
    result.options.content = demo ? Content::Demo : counts ? Content::Generated : Content::Empty;
    return result;
}

} // namespace velmora::dbgen
