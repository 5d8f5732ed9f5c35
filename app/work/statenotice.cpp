/*
 * Turns a project's stored figures into a state and puts into words which warnings a save has
 * brought about. The states from before and after the save go to tellStateCrossed, which shows the
 * sentence built by stateCrossedText or stays silent when that is empty. Only the flags decide
 * whether there is news; the reasons quoted come from the later state.
 */
#include "work/statenotice.h"

#include "data/tdm.h"
#include "ui/dialogs.h"

namespace velmora {

ProjectState storedProjectState(Tdm& dm, const QVariant& nr)
{
    if (!nr.isValid() || nr.isNull() || !dm.ADOConnection1.isOpen())
        return {};
    const QVector<QVariantList> rows = dm.ADOConnection1.select(
        QStringLiteral("SELECT Budget, benBudget, Von, Bis, Erledigt, ErledigtP FROM Projects WHERE Nr = ?"),
        {nr.toLongLong()});
    if (rows.isEmpty())
        return {};
    const QVariantList& r = rows.first();
    // A NULL column leaves its field in facts at the default instead of writing a 0 that would
    // look like a stored value.
    auto present = [&r](int i) { return r.value(i).isValid() && !r.value(i).isNull(); };
    ProjectFacts facts;
    if (present(0))
        facts.budget = r.value(0).toLongLong();
    if (present(1))
        facts.used = r.value(1).toLongLong();
    if (present(2))
        facts.start = r.value(2).toDouble();
    if (present(3))
        facts.end = r.value(3).toDouble();
    if (present(4))
        facts.done = r.value(4).toDouble();
    facts.percent = r.value(5).toInt();
    return projectState(facts, QDate::currentDate(), stateLimitsOf(dm.Projekte));
}

QString stateCrossedText(const QString& project, const ProjectState& before, const ProjectState& after)
{
    // Keeps the bits set now but not before: from 1 to 3 gives 2, so only the new state is told;
    // from 3 to 1 gives 0 and no text.
    const int added = after.flags & ~before.flags;
    if (added == 0)
        return {};
    QStringList words, reasons;
    const struct {
        ProjectState::Flag flag;
        const char* words;
        const char* reason; // how its reason begins
    } lines[] = {
        {ProjectState::OverBudget, "über Budget", "Über Budget"},
        {ProjectState::BudgetTight, "knapp am Budget", "Budget knapp"},
        {ProjectState::BehindPlan, "hinter Plan", "Hinter Plan"},
    };
    for (const auto& line : lines) {
        if (!(added & line.flag))
            continue;
        words << QString::fromUtf8(line.words);
        for (const QString& reason : after.reasons) {
            if (reason.startsWith(QString::fromUtf8(line.reason)))
                reasons << reason;
        }
    }
    // The three-string arg() fills its places in one pass, so a "%1" inside a project name stays
    // as it is. Without a matching reason, trimmed() removes the blank left at the end.
    return QStringLiteral("Das Projekt „%1“ ist jetzt %2. %3")
        .arg(project, words.join(QStringLiteral(" und ")), reasons.join(QLatin1Char(' ')))
        .trimmed();
}

void tellStateCrossed(QWidget* owner, const QString& project, const ProjectState& before, const ProjectState& after)
{
    const QString text = stateCrossedText(project, before, after);
    if (!text.isEmpty())
        Dialogs::instance().information(owner, QStringLiteral("Projektstand"), text);
}

} // namespace velmora
