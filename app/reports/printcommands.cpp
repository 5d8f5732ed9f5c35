#include "reports/printcommands.h"

#include "data/values.h"
#include "lists/worklists.h"
#include "platform/registry.h"
#include "ui/dialogs.h"

#include <QDate>

namespace velmora {

namespace {

// A description field's text as the report receives it: lines joined by
// carriage return and line feed.
std::function<QString()> withCrLf(std::function<QString()> text)
{
    return [text = std::move(text)] {
        QString s = text ? text() : QString();
        s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        s.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
        return s;
    };
}

} // namespace

PrintCommands::PrintCommands(PrintCommandContext context) : m_context(std::move(context))
{
    Tdm& dm = *m_context.dm;
    RVProjekte =
        std::make_unique<ReportConnection>(QStringLiteral("RVProjekte"), dm.Projekte, QStringLiteral("TestBezeichnung"),
                                           withCrLf(m_context.projectDescription));
    RVAufgaben =
        std::make_unique<ReportConnection>(QStringLiteral("RVAufgaben"), dm.Aufgaben,
                                           QStringLiteral("AufgabenBezeichnung"), withCrLf(m_context.taskDescription));
    RVTime = std::make_unique<ReportConnection>(QStringLiteral("RVTime"), dm.Time, QStringLiteral("TimeBeschreibung"),
                                                withCrLf(m_context.timeDescription));
    RVAWS = std::make_unique<ReportConnection>(QStringLiteral("RVAWS"), dm.AWV);
    m_project = std::make_unique<ReportProject>(dm.reportProjectFile(), m_context.mainWindow);
    // The two parameters the reports may name, known before the first command sets them.
    m_project->setParameter(QStringLiteral("Projekt"), QString());
    m_project->setParameter(QStringLiteral("Aufgabe"), QString());
    m_project->setParameter(QStringLiteral("Zeitraum"), QString());
    m_project->setOfficeSource([this] { return OfficeDetails::load(m_context.dm->ADOConnection1); });
    for (ReportConnection* c : {RVProjekte.get(), RVAufgaben.get(), RVTime.get(), RVAWS.get()})
        m_project->addConnection(c);
}

PrintCommands::~PrintCommands() = default;

QString PrintCommands::projectName() const
{
    const Dataset& p = m_context.dm->Projekte;
    if (!p.isOpen() || p.recNo() < 0)
        return {};
    return p.value(QStringLiteral("Bezeichnung")).toString();
}

bool PrintCommands::tasksPresent()
{
    const Dataset& tasks = m_context.dm->Aufgaben;
    if (tasks.isOpen() && !tasks.isEmpty())
        return true;
    Dialogs::instance().information(m_context.mainWindow, QStringLiteral("Velmora"),
                                    QStringLiteral("Es liegen keine Aufgaben vor"));
    return false;
}

void PrintCommands::printProjectList()
{
    // The project list's dataset as the list shows it: its rows, its order.
    m_project->execute(QStringLiteral("PRListe"));
}

void PrintCommands::printProject()
{
    m_project->execute(QStringLiteral("PRDetails"));
}

void PrintCommands::printTaskList()
{
    if (m_context.overviewActive && m_context.overviewActive() && m_context.lists)
        m_context.lists->loadOverviewTasks();
    if (!tasksPresent())
        return;
    m_project->setParameter(QStringLiteral("Projekt"), projectName());
    m_project->execute(QStringLiteral("Aufgabenliste"));
}

void PrintCommands::printTask()
{
    if (!tasksPresent())
        return;
    m_project->setParameter(QStringLiteral("Projekt"), projectName());
    m_project->execute(QStringLiteral("ADetails"));
}

void PrintCommands::printFollowUpTask()
{
    Tdm& dm = *m_context.dm;
    Dataset& awv = dm.AWV;
    if (!awv.isOpen() || awv.recNo() < 0)
        return;
    const QVariant projectNr = awv.value(QStringLiteral("AProjectnr"));
    const QVariant taskNr = awv.value(QStringLiteral("Anr"));
    // The project list moves straight to the task's project. A project it
    // does not show (archived while archived projects are hidden) leaves
    // the list where it is; the sheet names the task's own project all the same.
    QString project = awv.value(QStringLiteral("Bezeichnung")).toString();
    if (dm.Projekte.isOpen() && dm.Projekte.locate(QStringLiteral("Nr"), projectNr))
        project = projectName();

    dm.Aufgaben.close();
    dm.Aufgaben.setSql({QStringLiteral("Select * From Aufgaben where Anr=") + QString::number(taskNr.toInt())});
    dm.Aufgaben.open();
    dm.Aufgaben.first();

    m_project->setParameter(QStringLiteral("Projekt"), project);
    m_project->execute(QStringLiteral("ADetails"));
}

bool PrintCommands::askPeriod(QDate& from, QDate& to)
{
    // The period last chosen, by this user on this computer.
    RegistryKey user(RegistryKey::Scope::User, QStringLiteral("Zeitnachweis"));
    from = QDate::fromString(user.readString(QStringLiteral("Von")), Qt::ISODate);
    to = QDate::fromString(user.readString(QStringLiteral("Bis")), Qt::ISODate);
    if (!Dialogs::instance().askDateRange(m_context.mainWindow, QStringLiteral("Zeitraum"),
                                          QStringLiteral("Zeiterfassungen drucken im Zeitraum (leer = alle):"), from,
                                          to))
        return false;
    user.write(QStringLiteral("Von"), from.isValid() ? from.toString(Qt::ISODate) : QString());
    user.write(QStringLiteral("Bis"), to.isValid() ? to.toString(Qt::ISODate) : QString());
    user.sync();
    return true;
}

QString PrintCommands::periodText(const QDate& from, const QDate& to)
{
    const QString f = from.toString(shortDateFormat());
    const QString t = to.toString(shortDateFormat());
    if (from.isValid() && to.isValid())
        return QStringLiteral("Zeitraum: %1 bis %2").arg(f, t);
    if (from.isValid())
        return QStringLiteral("Zeitraum: ab %1").arg(f);
    if (to.isValid())
        return QStringLiteral("Zeitraum: bis %1").arg(t);
    return {};
}

void PrintCommands::printTimeList()
{
    Tdm& dm = *m_context.dm;
    QDate from, to;
    if (!askPeriod(from, to))
        return;
    const int nr =
        dm.Projekte.isOpen() && dm.Projekte.recNo() >= 0 ? dm.Projekte.value(QStringLiteral("Nr")).toInt() : 0;
    // The records by the day and time they began, with their task's period
    // (which tells two tasks of one name apart); dates are whole days since
    // 1899-12-30, the limits numbers the program computed itself.
    const QString all = QStringLiteral("Select * From PRZeiten where PRID=") + QString::number(nr);
    QString sql = QStringLiteral("Select PRZeiten.*, Aufgaben.AVon, Aufgaben.ABis From PRZeiten left join Aufgaben "
                                 "on Aufgaben.Anr = PRZeiten.AID where PRZeiten.PRID=") +
                  QString::number(nr);
    if (from.isValid())
        sql += QStringLiteral(" and PRZeiten.VonDatum >= %1").arg(oledate::fromDate(from), 0, 'f', 0);
    if (to.isValid())
        sql += QStringLiteral(" and PRZeiten.VonDatum < %1").arg(oledate::fromDate(to.addDays(1)), 0, 'f', 0);
    sql += QStringLiteral(" order by PRZeiten.VonDatum, PRZeiten.VonUhrzeit, PRZeiten.ID");
    auto load = [&dm](const QString& statement) {
        dm.Time.close();
        dm.Time.setSql({statement});
        dm.Time.open();
        dm.Time.first();
    };
    // Afterwards, also when the report fails, the time list shows all the
    // project's records in the database's order until its next reload.
    auto restore = [&] {
        m_project->setParameter(QStringLiteral("Zeitraum"), QString());
        load(all);
    };
    try {
        load(sql);
        m_project->setParameter(QStringLiteral("Projekt"), projectName());
        m_project->setParameter(QStringLiteral("Zeitraum"), periodText(from, to));
        m_project->execute(QStringLiteral("Zeitliste"));
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void PrintCommands::printTimeRecord()
{
    Tdm& dm = *m_context.dm;
    // The task name the time-record editor shows for this record.
    QString task;
    if (dm.Time.isOpen() && dm.Time.recNo() >= 0 && dm.Aufgaben.isOpen()) {
        const QVariant aid = dm.Time.value(QStringLiteral("AID"));
        const int anr = dm.Aufgaben.fieldIndex(QStringLiteral("Anr"));
        const int name = dm.Aufgaben.fieldIndex(QStringLiteral("ABezeichnung"));
        for (int row = 0; aid.isValid() && row < dm.Aufgaben.recordCount(); ++row) {
            if (dm.Aufgaben.value(row, anr).toInt() == aid.toInt()) {
                task = dm.Aufgaben.value(row, name).toString();
                break;
            }
        }
    }
    m_project->setParameter(QStringLiteral("Projekt"), projectName());
    m_project->setParameter(QStringLiteral("Aufgabe"), task);
    m_project->execute(QStringLiteral("Zeitnahme"));
}

void PrintCommands::printFollowUpList()
{
    m_project->execute(QStringLiteral("Wiedervorlagen"));
}

} // namespace velmora
