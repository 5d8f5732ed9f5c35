/*
 * Builds the task editor and carries values between its fields and the current row of Aufgaben,
 * which TaskCommands has put into edit or insert state before showing it. Remarks and percentage
 * go into the row as the user changes them, while the dates are checked and stored on saving.
 * Saving posts the row in one transaction with the check that its project still exists, then
 * refreshes the follow-up list; cancelling drops the row's changes. m_loading marks the times when
 * code fills the fields, so that this does not count as the user's input.
 */
#include "work/taskeditor.h"

#include "data/tdm.h"
#include "data/values.h"
#include "ui/dialogs.h"
#include "ui/errorreport.h"
#include "work/efforttotals.h"
#include "work/taskmove.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QScopeGuard>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

QLineEdit* textBox(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(320);
    return edit;
}

} // namespace

TForm5::TForm5(Tdm& dm, QWidget* mainWindow, FollowUp followUp)
    : EditorWindow(mainWindow, QStringLiteral("Form5")), m_dm(dm), m_followUp(std::move(followUp)),
      m_bindings(this, dm.Aufgaben, m_loading)
{
    // finishSetUp() is handed ABeschreibung, which exists only once buildUi() has run.
    buildUi();
    finishSetUp(ABeschreibung);
}

// Quotes the project name and doubles the apostrophes in it: O'Neil becomes 'O''Neil'.
QString TForm5::captionFor(const QString& projectName)
{
    QString name = projectName;
    name.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("Aufgabe zu Projekt: ") + QLatin1Char('\'') + name + QLatin1Char('\'');
}

void TForm5::buildUi()
{
    auto* v = new QVBoxLayout(body());
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(8);

    // The task data above.
    PN_Aufgabe = panel(this, "PN_Aufgabe");
    auto* f = new QFormLayout(PN_Aufgabe);
    ABezeichnung = textBox(PN_Aufgabe, "ABezeichnung");
    auto lookup = [this](const LookupConfig& config, const char* name) {
        auto* box = new LookupBox(config, PN_Aufgabe);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(260);
        // A name longer than its field takes stays in the box as it is,
        // marked, and is refused with a message: nothing is cut.
        connect(box, &LookupBox::enterPressed, this, [this] { focusNextChild(); });
        return box;
    };
    APrio = lookup(taskPriorityLookup(m_dm), "APrio");
    ADelegiert = lookup(taskDelegateLookup(m_dm), "ADelegiert");
    AVermerk = textBox(PN_Aufgabe, "AVermerk");
    AVon = datePicker(PN_Aufgabe, "AVon");
    ABis = datePicker(PN_Aufgabe, "ABis");
    AWV = datePicker(PN_Aufgabe, "AWV");
    AerledigtP = new QSpinBox(PN_Aufgabe);
    AerledigtP->setObjectName(QStringLiteral("AerledigtP"));
    AerledigtP->setRange(0, 100);
    AdvProgressBar1 = new QProgressBar(PN_Aufgabe);
    AdvProgressBar1->setObjectName(QStringLiteral("AdvProgressBar1"));
    AdvProgressBar1->setRange(0, 100);
    AdvProgressBar1->setValue(0);
    AdvProgressBar1->setTextVisible(false);
    AErledigt = datePicker(PN_Aufgabe, "AErledigt");
    // A stored time of day shows with its date.
    for (DateEdit* picker : {AVon, ABis, AWV, AErledigt}) {
        // The width is measured from a sample date and time in the picker's own font, so it grows
        // with the font; the 40 pixels come on top.
        picker->setTimeShown(true);
        picker->setFixedWidth(QFontMetrics(picker->font()).horizontalAdvance(QStringLiteral("00.00.00000 00:00:000")) +
                              40);
    }

    f->addRow(QStringLiteral("Bezeichnung:"), ABezeichnung);
    f->addRow(QStringLiteral("Priorität:"), APrio);
    f->addRow(QStringLiteral("Delegiert an:"), ADelegiert);
    f->addRow(QStringLiteral("Vermerk:"), AVermerk);
    f->addRow(QStringLiteral("Von:"), AVon);
    f->addRow(QStringLiteral("Bis:"), ABis);
    f->addRow(QStringLiteral("Wiedervorlage:"), AWV);
    auto* done = new QHBoxLayout;
    done->addWidget(AerledigtP);
    done->addWidget(new QLabel(QStringLiteral("%"), PN_Aufgabe));
    done->addWidget(AdvProgressBar1, 1);
    // The field of this row is a layout, for which QFormLayout sets no buddy by itself, so the
    // label is tied to the percentage box explicitly.
    f->addRow(buddyLabel(PN_Aufgabe, QStringLiteral("Erledigt:"), AerledigtP), done);
    AerledigtP->setAccessibleName(QStringLiteral("Erledigt in Prozent"));
    f->addRow(QStringLiteral("Erledigt am:"), AErledigt);

    // The remarks below.
    PN_Bemerkungen = panel(this, "PN_Bemerkungen");
    auto* b = new QVBoxLayout(PN_Bemerkungen);
    // Made before its label, because buddyLabel() needs the box it belongs to.
    ABeschreibung = new QPlainTextEdit(PN_Bemerkungen);
    b->addWidget(buddyLabel(PN_Bemerkungen, QStringLiteral("Bemerkungen:"), ABeschreibung));
    ABeschreibung->setObjectName(QStringLiteral("ABeschreibung"));
    ABeschreibung->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ABeschreibung->setMinimumHeight(140);
    b->addWidget(ABeschreibung);

    // Save and Cancel at the bottom.
    auto* buttons = saveCancelButtons();

    v->addWidget(PN_Aufgabe);
    v->addWidget(PN_Bemerkungen, 1);
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);

    // Just these two text boxes go through m_bindings. The remarks and the percentage have
    // handlers of their own below, and the dates are stored by storeDate() on saving.
    m_bindings.bind(ABezeichnung, QStringLiteral("ABezeichnung"), QStringLiteral("Bezeichnung"));
    m_bindings.bind(AVermerk, QStringLiteral("AVermerk"), QStringLiteral("Vermerk"));

    connect(ABeschreibung, &QPlainTextEdit::textChanged, this, guard([this] {
                if (m_loading || !isVisible())
                    return;
                // Text set by showRecord() or while the window is hidden must not be written back
                // as an edit. Emptied remarks are stored as null, not as an empty string.
                const QString text = ABeschreibung->toPlainText();
                m_dm.Aufgaben.setValue(QStringLiteral("ABeschreibung"), text.isEmpty() ? QVariant() : QVariant(text));
            }));
    connect(AerledigtP, &QSpinBox::valueChanged, this, guard([this] { AerledigtPChange(); }));

    // Links each widget to the next one, so all twelve must exist by now. A new field needs its
    // place in this list as well as its row in the form.
    const QList<QWidget*> order = {ABezeichnung, APrio,      ADelegiert, AVermerk,      AVon,           ABis,
                                   AWV,          AerledigtP, AErledigt,  ABeschreibung, AdvGlowButton2, AdvGlowButton1};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// ---------------------------------------------------------------- bound fields

void TForm5::showRecord()
{
    const Dataset& a = m_dm.Aufgaben;
    if (!a.isOpen())
        return;
    // Keeps the textChanged handler from writing the loaded remarks back into the row. The scope
    // guard lowers the flag even when a step below throws.
    m_loading = true;
    auto reset = qScopeGuard([this] { m_loading = false; });
    m_bindings.show();
    ABeschreibung->setPlainText(a.value(QStringLiteral("ABeschreibung")).toString());
    for (LookupBox* box : lookupBoxes())
        box->showRecordValue();
}

QString TForm5::fieldLabel(const QString& field) const
{
    // As the editor labels them; the columns it does not show, by what they hold.
    static const QHash<QString, QString> labels = {
        {"Anr", "Nummer"},
        {"ABezeichnung", "Bezeichnung"},
        {"APrioBez", "Priorität"},
        {"APrio", "Priorität (Nummer)"},
        {"ADelegiert", "Delegiert an"},
        {"ADelegiertID", "Delegiert an (Nummer)"},
        {"AVermerk", "Vermerk"},
        {"AVon", "Von"},
        {"ABis", "Bis"},
        {"AWV", "Wiedervorlage"},
        {"AErledigtP", "Erledigt"},
        {"AErledigt", "Erledigt am"},
        {"ABeschreibung", "Bemerkungen"},
        {"AProjectnr", "Projekt (Nummer)"},
        {"AArchiv", "Archiviert"},
        {"AGesamtZeit", "Gesamter Zeitaufwand"},
    };
    // A column without an entry appears under its database name.
    return labels.value(field, field);
}

void TForm5::showEditedRow()
{
    showRecord();
    const Dataset& a = m_dm.Aufgaben;
    // showRecord() has lowered the flag again on returning. Without raising it here, setValue() in
    // a visible editor would run AerledigtPChange() as if the user had changed the percentage.
    m_loading = true;
    auto reset = qScopeGuard([this] { m_loading = false; });
    AVon->setStoredValue(a.value(QStringLiteral("AVon")));
    ABis->setStoredValue(a.value(QStringLiteral("ABis")));
    AWV->setStoredValue(a.value(QStringLiteral("AWV")));
    AErledigt->setStoredValue(a.value(QStringLiteral("AErledigt")));
    // Keeps an odd stored value within the box's range: 130 shows as 100, null as 0.
    AerledigtP->setValue(std::clamp(a.value(QStringLiteral("AErledigtP")).toInt(), 0, 100));
    AdvProgressBar1->setValue(AerledigtP->value());
}

// ---------------------------------------------------------------- handlers

void TForm5::FormShow()
{
    // Starts each showing with no change of the percentage by the user. The dates are deliberately
    // not reloaded here: the commands fill them before show(), and for a new task AVon holds
    // today's date, which the row does not have yet.
    m_percentChanged = false;
    for (LookupBox* box : lookupBoxes())
        box->loadList();
    showRecord();
}

void TForm5::AerledigtPChange()
{
    AdvProgressBar1->setValue(AerledigtP->value());
    // The commands set the box before the editor shows; only the user's
    // own changes go into the record and count as a change.
    if (!m_loading && isVisible()) {
        // Stays set even when the user returns to the old value: 40 to 60 and back to 40 still
        // counts as changed, and saving then calls updateWV.
        m_percentChanged = true;
        m_dm.Aufgaben.setValue(QStringLiteral("AErledigtP"), AerledigtP->value());
    }
}

// An empty field gives nullopt, an unreadable one throws. A caller can therefore take nullopt to
// mean that the user wants no date.
std::optional<QDate> TForm5::pickerDate(const DateEdit* picker, const QString& label)
{
    const QString text = picker->text();
    if (text.isEmpty())
        return std::nullopt;
    const auto date = picker->date();
    if (!date)
        throw DbError(QStringLiteral("„%1“ ist kein gültiges Datum (%2).\n\nDie Aufgabe wurde nicht gespeichert; Ihre "
                                     "Eingaben sind noch da.")
                          .arg(text, label),
                      DbError::Kind::Validation);
    return date;
}

void TForm5::storeDate(const QString& field, const DateEdit* picker, const std::optional<QDate>& date)
{
    Dataset& a = m_dm.Aufgaben;
    // An emptied field clears the column.
    if (!date) {
        a.setValue(field, QVariant());
        return;
    }
    // A text left as it was shown keeps the stored value to the millisecond.
    const QVariant stored = a.value(field);
    // Writing the parsed text back would lose whatever the display leaves out. The date passed in
    // must come from this same picker, or this comparison says nothing about it.
    if (stored.isValid() && picker->text().trimmed() == picker->storedText(stored))
        return;
    // Without a time of day the value is stored as a plain date, not as midnight.
    const std::optional<QTime> time = picker->timeOfDay();
    a.setValue(field, time ? QVariant(QDateTime(*date, *time)) : QVariant(*date));
}

void TForm5::AdvGlowButton2Click()
{
    Dataset& a = m_dm.Aufgaben;
    // The limits come from the current row of Projekte, so the task's project must be the current
    // one. MenuItem3Click() selects it for that reason before opening the editor from the
    // follow-up list.
    const ProjectPeriod period = ProjectPeriod::of(m_dm.Projekte);

    // What is typed counts, whether or not its field was left.
    takeTypedText();

    // 1. Start.
    const auto start = pickerDate(AVon, QStringLiteral("Von"));
    // A refused start ends the save with the editor still open and the focus back in the field.
    if (!acceptTaskStart(this, period, start)) {
        AVon->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Goes into the row before the end is checked. If the end is refused, the start stays there
    // unposted, and the next save goes through it again.
    storeDate(QStringLiteral("AVon"), AVon, start);

    // 2. End.
    const auto end = pickerDate(ABis, QStringLiteral("Bis"));
    if (!acceptTaskEnd(this, period, end)) {
        ABis->setFocus(Qt::OtherFocusReason);
        return;
    }
    storeDate(QStringLiteral("ABis"), ABis, end);

    // 3. and 4. Done on, follow-up.
    storeDate(QStringLiteral("AErledigt"), AErledigt, pickerDate(AErledigt, QStringLiteral("Erledigt am")));
    storeDate(QStringLiteral("AWV"), AWV, pickerDate(AWV, QStringLiteral("Wiedervorlage")));

    // Every bound box must hold what it shows before the row is posted.
    const QString notSaved = QStringLiteral("\n\nDie Aufgabe wurde nicht gespeichert; Ihre Eingaben sind noch da.");
    // A value that cannot be taken must stop the save here, before the transaction begins. The
    // text passed along tells the user that nothing was saved and the input is still there.
    m_bindings.writeAll(notSaved);
    for (LookupBox* box : lookupBoxes())
        box->commit(notSaved);
    // A new task starts at the 0 % its percentage box shows.
    if (a.state() == Dataset::State::Insert && a.isNull(QStringLiteral("AErledigtP")))
        a.setValue(QStringLiteral("AErledigtP"), AerledigtP->value());

    // 5. to 7. The project the task belongs to must still be there when it
    //    is written: checked in the same transaction.
    const bool percentChanged = m_percentChanged;
    // Lets the handler below put the dataset back as it was before the attempt, so the user can
    // correct the input and save again.
    const Dataset::Checkpoint before = a.checkpoint();
    bool conflict = false;
    try {
        Transaction tx(m_dm.ADOConnection1);
        requireOwners(m_dm, a.value(QStringLiteral("AProjectnr")), QVariant());
        a.post();
        tx.commit();
    } catch (const DbError& e) {
        // After a conflict the dataset is left as post() left it, because settleConflict() goes on
        // from there.
        if (e.kind() != DbError::Kind::Conflict)
            a.restore(before);
        if (e.kind() == DbError::Kind::Missing)
            throw DbError(e.message() + notSaved, e.kind());
        // A conflict can be settled only while the row still exists and is being edited; anything
        // else goes on to the caller as an error.
        if (e.kind() != DbError::Kind::Conflict || a.conflictRowGone() || !a.isEditing())
            throw;
        // Only noted here and settled below, once the transaction object is gone and the handler
        // has been left.
        conflict = true;
    }
    if (conflict) {
        settleConflict(a, QStringLiteral("Die Aufgabe"));
        return;
    }
    // showEditor() disabled the main window, so a successful save has to hand it back, as Cancel
    // does.
    giveBackMainWindow();
    // A changed percentage calls updateWV whether or not the panel is visible. After other
    // changes, such as a new Vermerk, the list is read again only while its panel shows. Both
    // callbacks may be unset.
    if (percentChanged) {
        if (m_followUp.updateWV)
            m_followUp.updateWV();
    } else if (m_followUp.panelVisible && m_followUp.panelVisible()) {
        Dataset& awv = m_dm.AWV;
        // Closing and opening runs the query again, so the saved values appear in the list.
        awv.close();
        awv.open();
    }
}

void TForm5::AdvGlowButton1Click()
{
    // Drops the unposted changes, including an appended row, before the main window can be used
    // again; TaskCommands refuses to add or edit while Aufgaben is still being edited.
    m_dm.Aufgaben.cancel();
    m_bindings.clearMarks();
    giveBackMainWindow();
}

} // namespace velmora
