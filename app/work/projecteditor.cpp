/*
 * Fills an editor window from the current row of Projekte and carries the user's changes back into
 * that row, which must already be in insert or edit state. The remarks and the percentage go into
 * the row as they change, while the three dates wait for the save. m_loading is raised while
 * controls are being filled, so that their change signals do not write the same values back.
 * Saving writes everything still pending, posts the row and then releases the main window;
 * cancelling drops the edits and does the same. A failure before or during the post leaves the
 * editor open.
 */
#include "work/projecteditor.h"

#include "data/tdm.h"
#include "data/values.h"
#include "ui/errorreport.h"
#include "work/statenotice.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// The parent panel owns the box, so the pointer kept in the form is never deleted by hand.
QLineEdit* textBox(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

// m_loading is declared ahead of m_bindings in the class, so it is already false when handed over
// here; swapping the two would pass it on uninitialised. finishSetUp has to follow buildUi,
// because DBAdvMemo1 is null until then.
TForm3::TForm3(Tdm& dm, QWidget* mainWindow, QProgressBar* projectPageBar)
    : EditorWindow(mainWindow, QStringLiteral("Form3")), m_dm(dm), m_projectPageBar(projectPageBar),
      m_bindings(this, dm.Projekte, m_loading)
{
    buildUi();
    finishSetUp(DBAdvMemo1);
}

// Runs once, from the constructor. The controls come first, then their bindings and signals, then
// the tab order, since the later steps need the pointers set by the earlier ones.
void TForm3::buildUi()
{
    auto* grid = new QGridLayout(body());
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);

    // Master data, upper left.
    PN_Stammdaten = panel(this, "PN_Stammdaten");
    auto* f1 = new QFormLayout(PN_Stammdaten);
    PrNummer = textBox(PN_Stammdaten, "PrNummer");
    PRBezeichnung = textBox(PN_Stammdaten, "PRBezeichnung");
    // Creates one lookup box in the master data panel. Enter moves the focus on as Tab would,
    // following the order set at the end of this method.
    auto lookup = [this](const LookupConfig& config, const char* name) {
        auto* box = new LookupBox(config, PN_Stammdaten);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(260);
        connect(box, &LookupBox::enterPressed, this, [this] { focusNextChild(); });
        return box;
    };
    PrTyp = lookup(projectTypeLookup(m_dm), "PrTyp");
    PrAuftraggeber = lookup(projectClientLookup(m_dm), "PrAuftraggeber");
    PrKatBez = lookup(projectCategoryLookup(m_dm), "PrKatBez");
    PrPrio = lookup(projectPriorityLookup(m_dm), "PrPrio");
    PrStatus = lookup(projectStatusLookup(m_dm), "PrStatus");
    PrVerantw = lookup(projectResponsibleLookup(m_dm), "PrVerantw");
    f1->addRow(QStringLiteral("Projektnummer:"), PrNummer);
    f1->addRow(QStringLiteral("Projektbezeichnung:"), PRBezeichnung);
    f1->addRow(QStringLiteral("Projekttyp:"), PrTyp);
    f1->addRow(QStringLiteral("Auftraggeber:"), PrAuftraggeber);
    f1->addRow(QStringLiteral("Kategorie:"), PrKatBez);
    f1->addRow(QStringLiteral("Priorität:"), PrPrio);
    f1->addRow(QStringLiteral("Status:"), PrStatus);
    f1->addRow(QStringLiteral("Verantwortlicher:"), PrVerantw);

    // Remarks, below the master data.
    PN_Bemerkungen = panel(this, "PN_Bemerkungen");
    auto* b = new QVBoxLayout(PN_Bemerkungen);
    DBAdvMemo1 = new QPlainTextEdit(PN_Bemerkungen);
    b->addWidget(buddyLabel(PN_Bemerkungen, QStringLiteral("Bemerkungen:"), DBAdvMemo1));
    DBAdvMemo1->setObjectName(QStringLiteral("DBAdvMemo1"));
    DBAdvMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    DBAdvMemo1->setMinimumHeight(140);
    b->addWidget(DBAdvMemo1);

    // Dates and figures, the narrow column at the right.
    PN_Daten = panel(this, "PN_Daten");
    auto* f2 = new QFormLayout(PN_Daten);
    Zeitvon = datePicker(PN_Daten, "Zeitvon");
    ZeitBis = datePicker(PN_Daten, "ZeitBis");
    auto* period = new QHBoxLayout;
    period->addWidget(Zeitvon);
    period->addWidget(ZeitBis);
    f2->addRow(buddyLabel(PN_Daten, QStringLiteral("Zeitraum:"), Zeitvon), period);
    Zeitvon->setAccessibleName(QStringLiteral("Zeitraum von"));
    ZeitBis->setAccessibleName(QStringLiteral("Zeitraum bis"));
    PrGesamtZeit = textBox(PN_Daten, "PrGesamtZeit");
    PrBudget = textBox(PN_Daten, "PrBudget");
    PrbenBudget = textBox(PN_Daten, "PrbenBudget");
    PrKM = textBox(PN_Daten, "PrKM");
    PrPreis = textBox(PN_Daten, "PrPreis");
    for (QLineEdit* amount : {PrBudget, PrbenBudget, PrPreis})
        amount->setAlignment(Qt::AlignRight);
    f2->addRow(QStringLiteral("Gesamt. Zeitaufwand:"), PrGesamtZeit);
    f2->addRow(QStringLiteral("Budget:"), PrBudget);
    f2->addRow(QStringLiteral("verbrauchtes Budget:"), PrbenBudget);
    f2->addRow(QStringLiteral("Kilometer Gesamt:"), PrKM);
    PrerledigtP = new QSpinBox(PN_Daten);
    PrerledigtP->setObjectName(QStringLiteral("PrerledigtP"));
    PrerledigtP->setRange(0, 100);
    AdvProgressBar1 = new QProgressBar(PN_Daten);
    AdvProgressBar1->setObjectName(QStringLiteral("AdvProgressBar1"));
    AdvProgressBar1->setRange(0, 100);
    AdvProgressBar1->setValue(0);
    AdvProgressBar1->setTextVisible(true);
    AdvProgressBar1->setFormat(QStringLiteral("%p%"));
    auto* done = new QHBoxLayout;
    done->addWidget(PrerledigtP);
    done->addWidget(AdvProgressBar1, 1);
    f2->addRow(buddyLabel(PN_Daten, QStringLiteral("Erledigt:"), PrerledigtP), done);
    PrerledigtP->setAccessibleName(QStringLiteral("Erledigt in Prozent"));
    PRErledigt = datePicker(PN_Daten, "PRErledigt");
    f2->addRow(QStringLiteral("Erledigt am:"), PRErledigt);
    f2->addRow(QStringLiteral("Pauschalpreis:"), PrPreis);

    // Save and Cancel, bottom right.
    auto* buttons = saveCancelButtons();

    grid->addWidget(PN_Stammdaten, 0, 0);
    grid->addWidget(PN_Bemerkungen, 1, 0);
    grid->addWidget(PN_Daten, 0, 1, 2, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // The body stays at the size its layout asks for: it cannot be resized by hand, but still
    // adapts when a control needs more room.
    grid->setSizeConstraint(QLayout::SetFixedSize);

    // The second argument must match the column name exactly, including the spelling
    // "Pojektnummer", which fieldLabel and the project page use as well. The final true is given
    // for the same three amounts that are right-aligned above.
    m_bindings.bind(PrNummer, QStringLiteral("Pojektnummer"), QStringLiteral("Projektnummer"));
    m_bindings.bind(PRBezeichnung, QStringLiteral("Bezeichnung"), QStringLiteral("Projektbezeichnung"));
    m_bindings.bind(PrGesamtZeit, QStringLiteral("GesamtZeit"), QStringLiteral("Gesamt. Zeitaufwand"));
    m_bindings.bind(PrBudget, QStringLiteral("Budget"), QStringLiteral("Budget"), true);
    m_bindings.bind(PrbenBudget, QStringLiteral("benBudget"), QStringLiteral("verbrauchtes Budget"), true);
    m_bindings.bind(PrKM, QStringLiteral("Gesamtkm"), QStringLiteral("Kilometer Gesamt"));
    m_bindings.bind(PrPreis, QStringLiteral("Pauschalpreis"), QStringLiteral("Pauschalpreis"), true);

    // The signal also fires when showRecord fills the memo, hence the m_loading test. An emptied
    // memo is stored as null, not as an empty string.
    connect(DBAdvMemo1, &QPlainTextEdit::textChanged, this, guard([this] {
                if (m_loading || !isVisible())
                    return;
                const QString text = DBAdvMemo1->toPlainText();
                m_dm.Projekte.setValue(QStringLiteral("Beschreibung"), text.isEmpty() ? QVariant() : QVariant(text));
            }));
    // valueChanged fires only when the number really changes. Box and bar both start at 0 and move
    // together from then on, so reopening at an unchanged 40 raises no signal and the bar already
    // stands at 40.
    connect(PrerledigtP, &QSpinBox::valueChanged, this, guard([this] { PrerledigtPChange(); }));

    // Tab order: the buttons, the master data, the right column, the remarks.
    const QList<QWidget*> order = {AdvGlowButton2, AdvGlowButton1, PrNummer,     PRBezeichnung, PrTyp,
                                   PrAuftraggeber, PrKatBez,       PrPrio,       PrStatus,      PrVerantw,
                                   Zeitvon,        ZeitBis,        PrGesamtZeit, PrBudget,      PrbenBudget,
                                   PrKM,           PrerledigtP,    PRErledigt,   PrPreis,       DBAdvMemo1};
    // Each call links one neighbouring pair, so the 20 controls need 19 calls, made from front to
    // back; the bound i + 1 stops before the last one, which has no successor.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// Loading, showing and committing all loop over this list. A lookup box left out of it would stay
// without its list and its value, and would not be committed on save.
QList<LookupBox*> TForm3::lookupBoxes() const
{
    return {PrTyp, PrAuftraggeber, PrKatBez, PrPrio, PrStatus, PrVerantw};
}

// ---------------------------------------------------------------- bound fields

void TForm3::showRecord()
{
    // With the dataset closed the controls keep what they hold. Dates and percentage are not
    // filled here: the new and edit commands set them before showing the window, and showEditedRow
    // sets them itself.
    const Dataset& p = m_dm.Projekte;
    if (!p.isOpen())
        return;
    // Filling the controls raises their change signals. The guard lowers the flag even if reading
    // a value throws; a flag left up would keep later typing in the memo out of the row.
    m_loading = true;
    auto reset = qScopeGuard([this] { m_loading = false; });
    m_bindings.show();
    DBAdvMemo1->setPlainText(p.value(QStringLiteral("Beschreibung")).toString());
    for (LookupBox* box : lookupBoxes())
        box->showRecordValue();
}

// The table is built on the first call and kept. A column without an entry is returned under its
// own name, so the caller gets a usable text either way: "Typ" gives "Projekttyp", an unlisted "X"
// gives "X". The lookup is case-sensitive.
QString TForm3::fieldLabel(const QString& field) const
{
    // As the editor labels them; the columns it does not show, by what they hold.
    static const QHash<QString, QString> labels = {
        {"Nr", "Nummer"},
        {"Pojektnummer", "Projektnummer"},
        {"Bezeichnung", "Projektbezeichnung"},
        {"Typ", "Projekttyp"},
        {"TypID", "Projekttyp (Nummer)"},
        {"Auftraggeber", "Auftraggeber"},
        {"AuftraggeberID", "Auftraggeber (Nummer)"},
        {"KatBez", "Kategorie"},
        {"Kat", "Kategorie (Nummer)"},
        {"PrioBez", "Priorität"},
        {"Prio", "Priorität (Nummer)"},
        {"Status", "Status"},
        {"StatusID", "Status (Nummer)"},
        {"Verantw", "Verantwortlicher"},
        {"VerantwID", "Verantwortlicher (Nummer)"},
        {"Beschreibung", "Bemerkungen"},
        {"Von", "Zeitraum von"},
        {"Bis", "Zeitraum bis"},
        {"GesamtZeit", "Gesamt. Zeitaufwand"},
        {"Budget", "Budget"},
        {"benBudget", "verbrauchtes Budget"},
        {"Gesamtkm", "Kilometer Gesamt"},
        {"ErledigtP", "Erledigt"},
        {"Erledigt", "Erledigt am"},
        {"Pauschalpreis", "Pauschalpreis"},
        {"WV", "Wiedervorlage"},
        {"Archiv", "Archiviert"},
        {"anzahlaufgaben", "Anzahl der Aufgaben"},
    };
    return labels.value(field, field);
}

// Refills the whole window from the row, dates and percentage included, while it may already be
// visible. showRecord lowers m_loading when it returns, so the flag is raised again here;
// otherwise setting the percentage would write it straight back into the row.
void TForm3::showEditedRow()
{
    showRecord();
    const Dataset& p = m_dm.Projekte;
    m_loading = true;
    auto reset = qScopeGuard([this] { m_loading = false; });
    // A null date becomes an empty text, which clears whatever the picker showed before.
    auto date = [&p](const QString& field) {
        const QVariant v = p.value(field);
        return v.isValid() ? DateEdit::format(oledate::toDate(v.toDouble())) : QString();
    };
    Zeitvon->setText(date(QStringLiteral("Von")));
    ZeitBis->setText(date(QStringLiteral("Bis")));
    PRErledigt->setText(date(QStringLiteral("Erledigt")));
    PrerledigtP->setValue(std::clamp(p.value(QStringLiteral("ErledigtP")).toInt(), 0, 100));
}

// ---------------------------------------------------------------- handlers

void TForm3::FormShow()
{
    for (LookupBox* box : lookupBoxes())
        box->loadList();
    showRecord();
}

// The bar follows the box in every case, also while loading; only the write to the row is
// conditional.
void TForm3::PrerledigtPChange()
{
    AdvProgressBar1->setValue(PrerledigtP->value());
    // The commands set the box before the editor shows; only the user's
    // own changes go into the record.
    if (!m_loading && isVisible())
        m_dm.Projekte.setValue(QStringLiteral("ErledigtP"), PrerledigtP->value());
}

// Takes one picker's text into the row. Text that is no date throws before anything is posted, so
// the save stops with the row still being edited.
void TForm3::writeDate(const DateEdit* picker, const QString& field, const QString& label)
{
    const QString text = picker->text();
    if (text.isEmpty())
        return; // an empty picker leaves the field as it is
    const auto date = DateEdit::parse(text);
    // Both values are passed in one arg call, so a "%2" typed by the user is not mistaken for the
    // label's placeholder.
    if (!date)
        throw DbError(QStringLiteral("„%1“ ist kein gültiges Datum (%2).").arg(text, label), DbError::Kind::Validation);
    Dataset& p = m_dm.Projekte;
    // A stored value with a time of day keeps it while its day is unchanged.
    const QVariant stored = p.value(field);
    // With 45000.75 stored and the same day in the picker, this returns early and the fraction
    // .75, the time of day, survives.
    if (stored.isValid() && oledate::toDate(stored.toDouble()) == *date)
        return;
    p.setValue(field, *date);
}

// The order matters: pending input goes into the row first, then the stored state is read, because
// the post overwrites what it is compared with. An exception from any step before the post leaves
// the row unposted and the window open.
void TForm3::AdvGlowButton2Click()
{
    Dataset& p = m_dm.Projekte;
    const QString notSaved = QStringLiteral("\n\nDas Projekt wurde nicht gespeichert; Ihre Eingaben sind noch da.");
    // What is typed counts, whether or not its field was left.
    takeTypedText();
    writeDate(Zeitvon, QStringLiteral("Von"), QStringLiteral("Zeitraum von"));
    writeDate(ZeitBis, QStringLiteral("Bis"), QStringLiteral("Zeitraum bis"));
    writeDate(PRErledigt, QStringLiteral("Erledigt"), QStringLiteral("Erledigt am"));
    // Every bound box must hold what it shows before the row is posted.
    m_bindings.writeAll(notSaved);
    for (LookupBox* box : lookupBoxes())
        box->commit(notSaved);
    // A new project starts at the 0 % its percentage box shows.
    if (p.state() == Dataset::State::Insert && p.isNull(QStringLiteral("ErledigtP")))
        p.setValue(QStringLiteral("ErledigtP"), PrerledigtP->value());
    // The state as stored before, to tell of a line this save crosses.
    const ProjectState before =
        p.state() == Dataset::State::Edit ? storedProjectState(m_dm, p.value(QStringLiteral("Nr"))) : ProjectState{};
    try {
        p.post();
    } catch (const DbError& e) {
        // Only a conflict whose row still exists and is still being edited can be settled here;
        // every other error goes on to the caller.
        if (e.kind() != DbError::Kind::Conflict || p.conflictRowGone() || !p.isEditing())
            throw;
        // Returning here skips the page bar, the notice and the release of the main window, none
        // of which apply to a row that has not been posted.
        settleConflict(p, QStringLiteral("Das Projekt"));
        return;
    }
    // The project page updates its bar only on entering, not when the row changes, so it is set
    // from here. A null percentage leaves it alone, and clamping matters because QProgressBar
    // ignores values outside its range.
    const QVariant done = p.value(QStringLiteral("ErledigtP"));
    if (done.isValid() && m_projectPageBar)
        m_projectPageBar->setValue(std::clamp(done.toInt(), 0, 100));
    // For a new project, before is a default ProjectState. The notice belongs to this window, so
    // it comes before the window is given up.
    tellStateCrossed(this, p.value(QStringLiteral("Bezeichnung")).toString(), before,
                     storedProjectState(m_dm, p.value(QStringLiteral("Nr"))));
    giveBackMainWindow();
}

// Discards what was already written into the row. The marks are cleared because the window is
// reused and would otherwise carry them over to the next project.
void TForm3::AdvGlowButton1Click()
{
    m_dm.Projekte.cancel();
    m_bindings.clearMarks();
    giveBackMainWindow();
}

} // namespace velmora
