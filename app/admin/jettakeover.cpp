/*
 * Leads the user through turning a Jet 4.0 file into a Velmora database, while the jet functions
 * do the reading and writing. The file is first sorted by kind and version, then analysed, and
 * only after the user has agreed is the analysis handed on to be written into the same folder.
 * Recomputing deviating totals and writing the summary file come afterwards; if they fail, the
 * takeover still counts and the closing message carries a note. Each exit maps to an Outcome that
 * tells the caller whether to go on with the folder.
 */
#include "admin/jettakeover.h"

#include "data/backup.h"
#include "data/database.h"
#include "data/dberror.h"
#include "data/serverconfig.h"
#include "jet/jetfile.h"
#include "jet/jetimport.h"
#include "ui/dialogs.h"
#include "ui/help.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLocale>
#include <QProgressDialog>
#include <QUuid>

#include <algorithm>

namespace velmora {

namespace {

const QString kTitle = QStringLiteral("Übernahme der Datenbank");
// What a window frame puts beside the title: its icon and three buttons,
// with room between them.
constexpr int kFrameButtons = 200;

// Long lists are shown in part; the summary file holds all of it.
QString shortened(const QString& text, int maxLines = 40)
{
    // With the default limit, a text of 100 lines keeps its first 40 and ends with "… und 60
    // weitere Zeilen."
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= maxLines)
        return text;
    return lines.mid(0, maxLines).join(QLatin1Char('\n')) +
           QStringLiteral("\n… und %1 weitere Zeilen.")
               .arg(QLocale(QLocale::German, QLocale::Germany).toString(lines.size() - maxLines));
}

QString laterHint(const QString& databaseFile)
{
    // Both paths go into one arg call, so a "%2" that happens to be part of the first path is not
    // replaced by the second.
    return QStringLiteral("Übernehmen lässt sich die Datenbank später beim nächsten Start von Velmora auf diesem "
                          "Ordner, über „Datenbankpfad festlegen“ oder als Administrator mit\n\n"
                          "velmora-db import-jet \"%1\" \"%2\"")
               .arg(QDir::toNativeSeparators(databaseFile),
                    QDir::toNativeSeparators(QFileInfo(databaseFile).absolutePath())) +
           seeManual(QStringLiteral("Umstieg von einer Jet-Datenbank"));
}

// The progress window, shown after a moment, answering and cancellable in
// every stage.
class ProgressWindow {
public:
    explicit ProgressWindow(QWidget* owner)
        : m_dialog(QStringLiteral("Die alte Datenbank wird gelesen …"), QStringLiteral("Abbrechen"), 0, 1000, owner)
    {
        m_dialog.setObjectName(QStringLiteral("JetTakeoverProgress"));
        m_dialog.setWindowTitle(kTitle);
        // The window is as wide as its title needs: the title bar's (bold)
        // text beside the icon and the buttons of the window frame.
        QFont titleFont = m_dialog.font();
        titleFont.setBold(true);
        // sizeHint covers the contents but not the title, so the larger of the two widths wins.
        m_dialog.setMinimumWidth(
            std::max(m_dialog.sizeHint().width(), QFontMetrics(titleFont).horizontalAdvance(kTitle) + kFrameButtons));
        m_dialog.setWindowModality(Qt::WindowModal);
        m_dialog.setMinimumDuration(300);
        // The bar can fill up at the end of one stage while another is still to come, so a full
        // bar must neither reset nor close the window.
        m_dialog.setAutoReset(false);
        m_dialog.setAutoClose(false);
        m_running.start();
        m_sinceEvents.start();
    }

    // The returned function holds a pointer to this object, so it must not be called after the
    // ProgressWindow is gone.
    jet::Progress callback()
    {
        return [this](jet::Stage stage, qint64 done, qint64 total) {
            // Indexed by the value of jet::Stage: the order here must match the enumerators, and a
            // new stage needs its label too, or the index runs past the array.
            static const QString labels[] = {QStringLiteral("Die alte Datenbank wird gelesen …"),
                                             QStringLiteral("Die Daten werden übernommen …"),
                                             QStringLiteral("Die neue Datenbank wird geprüft …")};
            const QString& label = labels[static_cast<int>(stage)];
            if (m_dialog.labelText() != label)
                m_dialog.setLabelText(label);
            // The bar counts in thousandths: 300 of 1200 gives 250. A count beyond the total stays
            // at 1000, and an unknown total of 0 shows an empty bar instead of dividing by zero.
            m_dialog.setValue(total > 0 ? static_cast<int>(std::min<qint64>(done, total) * 1000 / total) : 0);
            if (!m_dialog.isVisible() && m_running.elapsed() >= m_dialog.minimumDuration())
                m_dialog.show();
            // Events are handled at most every 20 ms, so that many small steps do not spend their
            // time in the event loop.
            if (m_sinceEvents.elapsed() >= 20) {
                QCoreApplication::processEvents();
                m_sinceEvents.restart();
            }
            return !m_dialog.wasCanceled();
        };
    }
    void close() { m_dialog.close(); }

private:
    QProgressDialog m_dialog;
    // Runs from construction and decides when the window is due to appear.
    QElapsedTimer m_running;
    // Time since events were last let through.
    QElapsedTimer m_sinceEvents;
};

} // namespace

// Returns NotJet also for a Jet file in a folder with a connection file. A caller such as
// changeDatabaseFolder goes on after NotJet and TakenOver, and leaves its folder as it was after
// Declined and Failed.
JetTakeover::Outcome JetTakeover::offer(QWidget* owner, const QString& databaseFile, bool atStart)
{
    // A connection file beside it takes precedence: the folder works with a server.
    if (!jet::isJetFile(databaseFile) || ServerConfig::presentIn(QFileInfo(databaseFile).absolutePath()))
        return Outcome::NotJet;
    Dialogs& dialogs = Dialogs::instance();
    // Empty unless at start, so the messages below can insert it unconditionally.
    const QString ending = atStart ? QStringLiteral("Velmora wird jetzt beendet.\n\n") : QString();
    // A Jet 3.0 file (or one of a later engine) is named for what it is:
    // there is nothing to take over.
    if (jet::versionOf(databaseFile) != jet::Version::Jet4) {
        // Every version other than Jet3 and Jet4 is described as newer.
        const QString format =
            jet::versionOf(databaseFile) == jet::Version::Jet3
                ? QStringLiteral("im älteren Format Jet 3.0 vor. Jet 3.0 wird nicht übernommen")
                : QStringLiteral("in einem neueren Format als Jet 4.0 vor. Es wird nicht übernommen");
        QString text = QStringLiteral("Diese Datenbank liegt %1, nur Jet 4.0: wandeln Sie die Datei zuerst in "
                                      "das Format Jet 4.0 um, dann übernimmt Velmora sie. Die alte Datei ist "
                                      "unverändert.")
                           .arg(format);
        if (atStart)
            text += QStringLiteral("\n\nVelmora wird jetzt beendet.");
        dialogs.error(owner, kTitle, text);
        return Outcome::Failed;
    }
    // Shared by both questions that can end the takeover, the first one and the one about rows
    // that do not fit.
    const auto declined = [&]() {
        dialogs.information(owner, kTitle,
                            QStringLiteral("Die Datenbank wurde nicht übernommen; die alte Datei ist unverändert. ") +
                                ending + laterHint(databaseFile));
        return Outcome::Declined;
    };
    const auto failed = [&](const DbError& error) {
        dialogs.error(owner, kTitle, error.message() + QStringLiteral("\n\n") + ending + laterHint(databaseFile));
        return Outcome::Failed;
    };
    // Only an explicit yes goes on; any other answer counts as declined.
    if (dialogs.ask(owner, kTitle,
                    QStringLiteral("Diese Datenbank liegt im älteren Format Jet 4.0 vor. Soll Velmora sie jetzt "
                                   "übernehmen? Die alte Datei bleibt unverändert erhalten."),
                    Dialogs::Icon::Question, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return declined();

    const QString folder = QFileInfo(databaseFile).absolutePath();
    jet::Analysis analysis;
    jet::Result result;
    {
        // The inner block ends the window's life before the questions and the summary that follow.
        ProgressWindow progress(owner);
        try {
            // Analysing before writing lets the user see which rows would be left behind while a
            // no is still possible.
            analysis = jet::analyseJetFile(databaseFile, progress.callback());
            if (!analysis.problems.isEmpty()) {
                progress.close();
                const QString text =
                    QStringLiteral("Einige Zeilen der alten Datenbank passen nicht zu Velmora. Sie werden nicht "
                                   "übernommen und bleiben in der alten Datei:\n\n") +
                    shortened(jet::summaryText(analysis)) + QStringLiteral("\nSoll Velmora den Rest jetzt übernehmen?");
                // No is the default here, because going on means leaving rows out of the new
                // database.
                if (dialogs.askNoByDefault(owner, kTitle, text, Dialogs::Icon::Warning, Dialogs::Buttons::YesNo) !=
                    Dialogs::Answer::Yes)
                    return declined();
            }
            // Reached only when every row fits or the user accepted the losses.
            result = jet::takeOverToFile(analysis, folder, progress.callback());
        } catch (const CopyCancelled& cancelled) {
            progress.close();
            dialogs.information(owner, kTitle,
                                cancelled.message() + QStringLiteral("\n\n") + ending + laterHint(databaseFile));
            // A cancel is reported as information rather than as an error, yet it shares Failed
            // with real errors, since either way there is no new database to go on with.
            return Outcome::Failed;
        } catch (const DbError& error) {
            progress.close();
            return failed(error);
        }
        progress.close();
    }

    QString summary = jet::summaryText(analysis, &result);
    QString note;
    // The totals were taken over as stored, so a no here needs no further work.
    if (!analysis.totals.isEmpty() &&
        dialogs.ask(owner, kTitle,
                    QStringLiteral("%1 gespeicherte Gesamtzeiten entsprechen nicht der Summe ihrer Zeiteinträge "
                                   "(sie wurden übernommen, wie sie gespeichert waren). Sollen sie jetzt aus den "
                                   "Zeiteinträgen neu berechnet werden?")
                        .arg(analysis.totals.size()),
                    Dialogs::Icon::Question, Dialogs::Buttons::YesNo) == Dialogs::Answer::Yes) {
        try {
            // A fresh UUID in the name keeps this connection apart from any other. It lives only
            // inside this try block.
            Database db(QStringLiteral("velmora-jet-%1").arg(QUuid::createUuid().toString(QUuid::Id128)));
            db.open(result.database);
            jet::recomputeTotals(db, analysis.totals);
            summary += QStringLiteral("Die abweichenden Gesamtzeiten wurden aus den Zeiteinträgen neu berechnet.\n");
        } catch (const DbError& error) {
            // Only noted, since the takeover itself is already complete.
            note = QStringLiteral("\nDie Gesamtzeiten wurden nicht neu berechnet: %1").arg(error.message());
        }
    }
    try {
        // Written before the sentence naming the file is added, so the file does not contain its
        // own path.
        const QString file = jet::writeSummary(folder, summary);
        summary += QStringLiteral("Diese Zusammenfassung steht auch in „%1“.\n").arg(QDir::toNativeSeparators(file));
    } catch (const DbError& error) {
        note += QStringLiteral("\n") + error.message();
    }
    // The note is added after shortening, so a failure message is never cut off with a long list.
    dialogs.information(owner, kTitle, shortened(summary) + note);
    return Outcome::TakenOver;
}

} // namespace velmora
