#include "cmdline.h"

#include <QLocale>
#include <QRegularExpression>

namespace velmora::dbgen {

namespace {

bool isDigits(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

QString germanNumber(qint64 value)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(value);
}

} // namespace

QString usageText()
{
    return QStringLiteral(
               "velmora-db – legt eine Velmora-Datenbank an\n"
               "\n"
               "Aufruf:\n"
               "  velmora-db create ORDNER             leere Datenbank ORDNER/VelmoraData.mdb\n"
               "  velmora-db create ORDNER --demo      mit Beispieldaten eines kleinen Büros\n"
               "  velmora-db create ORDNER --projects N [--tasks N] [--times N] [--seed S]\n"
               "                                       mit erzeugten Projekten, Aufgaben und Zeiteinträgen\n"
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
               "  -h, --help         diese Hilfe\n"
               "\n"
               "Fehlt der Ordner, legt velmora-db ihn an. Eine vorhandene Datenbank wird nie überschrieben.\n"
               "Gesamtzeiten der Aufgaben und Projekte stimmen mit den Zeiteinträgen überein.\n"
               "\n"
               "Rückgabewert: 0 angelegt, 1 Datenbank nicht angelegt, 2 falscher Aufruf.\n")
        .arg(germanNumber(kMaxProjects), germanNumber(kMaxRows));
}

Invocation parseArguments(const QStringList& arguments)
{
    Invocation result;
    QStringList positional;
    QStringList seen;
    bool demo = false;
    bool counts = false;
    bool seed = false;
    bool today = false;

    auto failWith = [&result](const QString& message) {
        result.error = message;
        return result;
    };

    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments[i];
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            Invocation help;
            help.help = true;
            return help;
        }
        if (!argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            positional << argument;
            continue;
        }
        // Both "--option value" and "--option=value".
        QString value;
        bool inlineValue = false;
        if (const qsizetype eq = argument.indexOf(QLatin1Char('='));
            argument.startsWith(QLatin1String("--")) && eq > 0) {
            value = argument.mid(eq + 1);
            argument.truncate(eq);
            inlineValue = true;
        }
        static const QStringList known = {QStringLiteral("--demo"),  QStringLiteral("--projects"),
                                          QStringLiteral("--tasks"), QStringLiteral("--times"),
                                          QStringLiteral("--seed"),  QStringLiteral("--stichtag")};
        if (!known.contains(argument))
            return failWith(QStringLiteral("Unbekannte Option „%1“.").arg(arguments[i]));
        if (seen.contains(argument))
            return failWith(QStringLiteral("Die Option %1 ist mehrfach angegeben.").arg(argument));
        seen << argument;

        if (argument == QLatin1String("--demo")) {
            if (inlineValue)
                return failWith(QStringLiteral("Die Option --demo nimmt keinen Wert."));
            demo = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= arguments.size())
                return failWith(QStringLiteral("Bei %1 fehlt der Wert.").arg(argument));
            value = arguments[++i];
        }
        if (argument == QLatin1String("--seed")) {
            bool ok = false;
            result.options.seed = isDigits(value) ? value.toULongLong(&ok) : 0;
            if (!ok)
                return failWith(
                    QStringLiteral("„%1“ ist kein gültiger Startwert für --seed (eine ganze Zahl ab 0).")
                        .arg(value));
            seed = true;
        } else if (argument == QLatin1String("--stichtag")) {
            result.options.today = QDate::fromString(value, Qt::ISODate);
            if (!result.options.today.isValid() || value.size() != 10)
                return failWith(
                    QStringLiteral("„%1“ ist kein gültiges Datum für --stichtag (JJJJ-MM-TT).").arg(value));
            today = true;
        } else {
            bool ok = false;
            const qint64 limit = argument == QLatin1String("--projects") ? kMaxProjects : kMaxRows;
            const qint64 count = isDigits(value) ? value.toLongLong(&ok) : -1;
            if (!ok || count > limit)
                return failWith(
                    QStringLiteral("„%1“ ist keine gültige Anzahl für %2 (ganze Zahl von 0 bis %3).")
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

    if (positional.isEmpty())
        return failWith(QStringLiteral("Es fehlt der Befehl, etwa „create ORDNER“."));
    if (positional.first() != QLatin1String("create"))
        return failWith(QStringLiteral("Unbekannter Befehl „%1“; velmora-db kennt nur „create“.")
                            .arg(positional.first()));
    if (positional.size() < 2 || positional[1].trimmed().isEmpty())
        return failWith(QStringLiteral("Es fehlt der Ordner, in dem die Datenbank angelegt werden soll."));
    if (positional.size() > 2)
        return failWith(
            QStringLiteral("Zu viele Angaben: „%1“.").arg(positional.mid(2).join(QLatin1Char(' '))));
    result.folder = positional[1];

    if (demo && counts)
        return failWith(
            QStringLiteral("--demo lässt sich nicht mit --projects, --tasks oder --times verbinden."));
    if ((seed || today) && !demo && !counts)
        return failWith(QStringLiteral("%1 wirkt nur zusammen mit --demo oder --projects, --tasks, --times.")
                            .arg(seed ? QStringLiteral("--seed") : QStringLiteral("--stichtag")));
    if (counts && result.options.projects == 0 && (result.options.tasks > 0 || result.options.times > 0))
        return failWith(QStringLiteral("Aufgaben und Zeiteinträge brauchen Projekte: bitte --projects mit "
                                       "mindestens 1 angeben."));
    result.options.content = demo ? Content::Demo : counts ? Content::Generated : Content::Empty;
    return result;
}

} // namespace velmora::dbgen
