#include "work/timeeditor.h"

#include "data/statements.h"
#include "data/tdm.h"
#include "data/values.h"
#include "ui/dialogs.h"
#include "ui/errorreport.h"
#include "work/efforttotals.h"
#include "work/statenotice.h"
#include "work/stopwatch.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <utility>

namespace velmora {

namespace {

// A period field's date; nothing when it is empty or holds no date.
std::optional<QDate> dateOf(const DateEdit* field)
{
    return field->text().isEmpty() ? std::nullopt : field->date();
}

std::optional<QDate> storedDate(const QVariant& value)
{
    if (!value.isValid())
        return std::nullopt;
    return oledate::toDate(value.toDouble());
}

// A focus change that leaves a field for another control of its window
// (not a drop-down, a message box or another window becoming active).
bool leavesField(const QFocusEvent* event)
{
    switch (event->reason()) {
    case Qt::PopupFocusReason:
    case Qt::ActiveWindowFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::NoFocusReason:
        return false;
    default:
        return true;
    }
}

// A time field of the editor: Tab moves on to the next control, as from
// every other field, instead of stepping from the hours to the minutes. The
// separator typed after the hours ("10:30") steps to the minutes, never out
// of the field, and a click or Home selects the hours, so that a time typed
// next replaces the one shown wherever the click went.
class TimeField : public QTimeEdit {
public:
    explicit TimeField(QWidget* parent) : QTimeEdit(parent) { lineEdit()->installEventFilter(this); }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
            if (tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
                QWidget::focusNextPrevChild(forward);
                return true;
            }
        }
        return QTimeEdit::event(event);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            const bool result = QTimeEdit::eventFilter(watched, event);
            if (!lineEdit()->hasSelectedText())
                selectHours();
            return result;
        }
        return QTimeEdit::eventFilter(watched, event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Home && !(event->modifiers() & ~Qt::KeypadModifier)) {
            selectHours();
            event->accept();
            return;
        }
        QTimeEdit::keyPressEvent(event);
    }

private:
    // A time is typed from its hours on; the separator or Right steps to the minutes.
    void selectHours()
    {
        setCurrentSectionIndex(0);
        setSelectedSection(sectionAt(0));
    }
};

} // namespace

// ---------------------------------------------------------------- the window

TForm6::TForm6(Tdm& dm, QWidget* mainWindow, std::function<void()> showaufgaben)
    : EditorWindow(mainWindow, QStringLiteral("Form6")), m_dm(dm), m_showaufgaben(std::move(showaufgaben))
{
    setWindowTitle(QStringLiteral("Zeiterfassung"));
    buildUi();
    finishSetUp(DBAdvMemo1);

    // The commands fill the row after the editor is shown (and the task
    // command sets the task after that): the bound controls follow it.
    auto follow = [this] {
        if (isVisible())
            guarded([this] { showRecord(); });
    };
    connect(&m_dm.Time, &Dataset::rowChanged, this, follow);
    connect(&m_dm.Time, &Dataset::afterScroll, this, follow);
    connect(&m_dm.Time, &Dataset::stateChanged, this, follow);
    connect(&m_dm.Time, &Dataset::stateChanged, this, [this] {
        const Dataset& t = m_dm.Time;
        if (t.state() == Dataset::State::Edit)
            m_formerTask = t.value(QStringLiteral("AID"));
        else if (t.state() == Dataset::State::Insert)
            m_formerTask = QVariant();
    });
}

void TForm6::buildUi()
{
    auto* v = new QVBoxLayout(body());
    v->setContentsMargins(8, 8, 8, 8);
    auto* form = new QFormLayout;
    v->addLayout(form);

    DBLUEdit1 = new QLineEdit(this);
    DBLUEdit1->setObjectName(QStringLiteral("DBLUEdit1"));
    DBLUEdit1->setMinimumWidth(320);
    form->addRow(QStringLiteral("Bezeichnung:"), DBLUEdit1);

    DBLookupComboBox1 = new QComboBox(this);
    DBLookupComboBox1->setObjectName(QStringLiteral("DBLookupComboBox1"));
    AdvGlowButton3 = new QToolButton(this);
    AdvGlowButton3->setObjectName(QStringLiteral("AdvGlowButton3"));
    AdvGlowButton3->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    AdvGlowButton3->setToolTip(QStringLiteral("Verknüpfung zur Aufgabe entfernen"));
    AdvGlowButton3->setAccessibleName(AdvGlowButton3->toolTip());
    AdvGlowButton3->setAutoRaise(true);
    auto* task = new QHBoxLayout;
    task->addWidget(DBLookupComboBox1, 1);
    task->addWidget(AdvGlowButton3);
    form->addRow(buddyLabel(this, QStringLiteral("Zur Aufgabe:"), DBLookupComboBox1), task);

    Durchgef = new QComboBox(this);
    Durchgef->setObjectName(QStringLiteral("Durchgef"));
    Durchgef->setEditable(true);
    Durchgef->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(QStringLiteral("Durchgeführt von:"), Durchgef);
    GetADelegiert = new QComboBox(this);
    GetADelegiert->setObjectName(QStringLiteral("GetADelegiert"));
    GetADelegiert->hide();

    auto timePicker = [this](const char* name) {
        auto* edit = new TimeField(this);
        edit->setObjectName(QLatin1String(name));
        edit->setDisplayFormat(QStringLiteral("HH:mm"));
        // A typed time counts once it is complete (Enter or leaving),
        // not after every digit.
        edit->setKeyboardTracking(false);
        return edit;
    };
    DatumVon = datePicker(this, "DatumVon");
    AdvDateTimePicker1 = timePicker("AdvDateTimePicker1");
    DatumBis = datePicker(this, "DatumBis");
    AdvDateTimePicker2 = timePicker("AdvDateTimePicker2");
    auto* from = new QHBoxLayout;
    from->addWidget(DatumVon);
    from->addWidget(AdvDateTimePicker1);
    from->addStretch(1);
    form->addRow(buddyLabel(this, QStringLiteral("Von:"), DatumVon), from);
    DatumVon->setAccessibleName(QStringLiteral("Von Datum"));
    AdvDateTimePicker1->setAccessibleName(QStringLiteral("Von Uhrzeit"));
    auto* to = new QHBoxLayout;
    to->addWidget(DatumBis);
    to->addWidget(AdvDateTimePicker2);
    to->addStretch(1);
    form->addRow(buddyLabel(this, QStringLiteral("Bis:"), DatumBis), to);
    DatumBis->setAccessibleName(QStringLiteral("Bis Datum"));
    AdvDateTimePicker2->setAccessibleName(QStringLiteral("Bis Uhrzeit"));

    Label3 = new QLabel(QStringLiteral("00:00"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = Label3->font();
    bold.setBold(true);
    Label3->setFont(bold);
    form->addRow(QStringLiteral("Zeitaufwand:"), Label3);

    DBAdvMemo1 = new QPlainTextEdit(this);
    v->addWidget(buddyLabel(this, QStringLiteral("Bemerkungen:"), DBAdvMemo1));
    DBAdvMemo1->setObjectName(QStringLiteral("DBAdvMemo1"));
    DBAdvMemo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    DBAdvMemo1->setMinimumHeight(120);
    v->addWidget(DBAdvMemo1);

    auto* buttons = saveCancelButtons();
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);

    // Bound controls write into the row as the user types.
    connect(DBLUEdit1, &QLineEdit::textEdited, this,
            [this] { writeText(DBLUEdit1, QStringLiteral("Bezeichnung"), QStringLiteral("Bezeichnung"), true); });
    auto worker = [this] {
        writeText(Durchgef->lineEdit(), QStringLiteral("Bearbeiter"), QStringLiteral("Durchgeführt von"), true);
    };
    // Every change of the box's text counts, a completion to a list entry
    // (which is no edit and no activation) included.
    connect(Durchgef, &QComboBox::editTextChanged, this, worker);
    connect(DBAdvMemo1, &QPlainTextEdit::textChanged, this, guard([this] {
                if (m_quiet || !isVisible() || !m_dm.Time.isEditing())
                    return;
                const QString text = DBAdvMemo1->toPlainText();
                m_dm.Time.setValue(QStringLiteral("Beschreibung"), text.isEmpty() ? QVariant() : QVariant(text));
            }));
    // A task picked from the list or found by typing its first letters.
    connect(DBLookupComboBox1, &QComboBox::currentIndexChanged, this, guard([this](int index) { chooseTask(index); }));
    connect(AdvGlowButton3, &QToolButton::clicked, this, guard([this] { AdvGlowButton3Click(); }));
    // A time changed with the arrows, or typed and confirmed with Enter;
    // leaving a time field is seen in eventFilter().
    for (QTimeEdit* picker : {AdvDateTimePicker1, AdvDateTimePicker2}) {
        connect(picker, &QTimeEdit::timeChanged, this, guard([this] { periodChanged(); }));
        connect(picker, &QTimeEdit::editingFinished, this, guard([this] { periodChanged(); }));
        // While a time is typed the effort shown follows every digit.
        connect(picker->findChild<QLineEdit*>(), &QLineEdit::textEdited, this, [this] { previewEffort(); });
    }
    for (DateEdit* field : {DatumVon, DatumBis})
        connect(field, &QLineEdit::textEdited, this, [this] { previewEffort(); });

    // The fields from top to bottom, the trash button right after its task, then Save and Cancel.
    const QList<QWidget*> order = {DBLUEdit1,  DBLookupComboBox1,  AdvGlowButton3, Durchgef,
                                   DatumVon,   AdvDateTimePicker1, DatumBis,       AdvDateTimePicker2,
                                   DBAdvMemo1, AdvGlowButton2,     AdvGlowButton1};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// ---------------------------------------------------------------- bound controls

void TForm6::writeText(QLineEdit* edit, const QString& field, const QString& label, bool quietly)
{
    if (m_quiet || !m_dm.Time.isEditing())
        return;
    const QString text = edit->text();
    try {
        // Left as it was read, the stored value stays (a null stays null).
        if (text == m_dm.Time.originalValue(field).toString())
            m_dm.Time.resetValue(field);
        else
            m_dm.Time.setValue(field, text.isEmpty() ? QVariant() : QVariant(text));
        markInvalid(edit, QString());
    } catch (const DbError& e) {
        // The entry stays in the box, marked; Save refuses it.
        const QString message = QStringLiteral("Im Feld „%1“: %2").arg(label, e.message());
        markInvalid(edit, message);
        if (!quietly)
            throw DbError(message + QStringLiteral("\n\nDie Zeiterfassung wurde nicht gespeichert; Ihre Eingaben "
                                                   "sind noch da."),
                          e.kind());
    }
}

void TForm6::showRecord()
{
    const Dataset& t = m_dm.Time;
    if (!t.isOpen() || t.recNo() < 0)
        return;
    m_quiet = true;
    auto reset = qScopeGuard([this] { m_quiet = false; });
    // Only what differs is replaced: a box being typed in keeps its cursor,
    // and a refused entry stays where the user can correct it.
    auto show = [](QLineEdit* edit, const QString& value) {
        if (edit->text() != value && !edit->property("invalid").toBool()) {
            edit->setText(value);
            edit->setCursorPosition(0);
        }
    };
    show(DBLUEdit1, t.value(QStringLiteral("Bezeichnung")).toString());
    show(Durchgef->lineEdit(), t.value(QStringLiteral("Bearbeiter")).toString());
    const QString remarks = t.value(QStringLiteral("Beschreibung")).toString();
    if (DBAdvMemo1->toPlainText() != remarks)
        DBAdvMemo1->setPlainText(remarks);
    showTask();
}

void TForm6::showTask()
{
    const QVariant aid =
        m_dm.Time.isOpen() && m_dm.Time.recNo() >= 0 ? m_dm.Time.value(QStringLiteral("AID")) : QVariant();
    const QSignalBlocker block(DBLookupComboBox1);
    DBLookupComboBox1->setCurrentIndex(aid.isValid() ? DBLookupComboBox1->findData(aid.toInt()) : -1);
}

void TForm6::chooseTask(int index)
{
    if (!m_dm.Time.isEditing() || index < 0)
        return;
    m_dm.Time.setValue(QStringLiteral("AID"), DBLookupComboBox1->itemData(index));
}

// ---------------------------------------------------------------- handlers

void TForm6::FormShow()
{
    // The worker box offers the staff as they are now; a name that is not
    // among them is taken as typed.
    Dataset& staff = m_dm.Verantw;
    staff.close();
    staff.open();
    QStringList names;
    const int column = staff.fieldIndex(QStringLiteral("Bezeichnung"));
    for (int row = 0; column >= 0 && row < staff.recordCount(); ++row) {
        const QString name = staff.value(row, column).toString();
        if (!name.isEmpty())
            names << name;
    }
    m_quiet = true;
    auto reset = qScopeGuard([this] { m_quiet = false; });
    GetADelegiert->clear();
    GetADelegiert->addItems(names);
    const QString typed = Durchgef->currentText();
    Durchgef->clear();
    Durchgef->addItems(names);
    Durchgef->setEditText(typed);

    // The task box lists the rows Aufgaben holds now.
    {
        const QSignalBlocker block(DBLookupComboBox1);
        DBLookupComboBox1->clear();
        const Dataset& tasks = m_dm.Aufgaben;
        if (tasks.isOpen()) {
            const int name = tasks.fieldIndex(QStringLiteral("ABezeichnung"));
            const int number = tasks.fieldIndex(QStringLiteral("Anr"));
            for (int row = 0; name >= 0 && number >= 0 && row < tasks.recordCount(); ++row)
                DBLookupComboBox1->addItem(tasks.value(row, name).toString(), tasks.value(row, number).toInt());
        }
    }
    for (QLineEdit* edit : {DBLUEdit1, Durchgef->lineEdit()})
        markInvalid(edit, QString());
    reset.dismiss();
    m_quiet = false;
    showRecord();
}

TForm6::Inputs TForm6::currentInputs() const
{
    return {DatumVon->text(), DatumBis->text(), AdvDateTimePicker1->time(), AdvDateTimePicker2->time()};
}

void TForm6::endStopwatch(int id)
{
    m_stopwatch = id;
    m_stopwatchFrom = DatumVon->text();
    m_stopwatchTo = DatumBis->text();
}

void TForm6::setPeriod(const QString& fromDate, const QTime& fromTime, const QString& toDate, const QTime& toTime)
{
    const QSignalBlocker b1(AdvDateTimePicker1);
    const QSignalBlocker b2(AdvDateTimePicker2);
    DatumVon->setText(fromDate);
    DatumBis->setText(toDate);
    AdvDateTimePicker1->setTime(fromTime.isValid() ? fromTime : QTime(0, 0));
    AdvDateTimePicker2->setTime(toTime.isValid() ? toTime : QTime(0, 0));
    // What the program puts in counts as handled: saving it unchanged keeps
    // the effort the record has.
    m_lastInputs = currentInputs();
    m_computed = true;
}

void TForm6::setEffort(double days)
{
    if (m_dm.Time.isEditing())
        m_dm.Time.setValue(QStringLiteral("Aufwand"), days);
    Label3->setText(showtime(days));
}

bool TForm6::DatumVonExit()
{
    if (m_loadingFlag) {
        // The run that ends loading a record: its effort stays as stored.
        m_loadingFlag = false;
        m_lastInputs = currentInputs();
        m_computed = true;
        m_lastRefused = false;
        return true;
    }
    ++m_computations;
    m_lastInputs = currentInputs();
    m_computed = true;
    m_lastRefused = false;
    m_from = 0;
    m_to = 0;
    if (const auto d = dateOf(DatumVon))
        m_from = oledate::fromDate(*d) + oledate::fromTime(AdvDateTimePicker1->time());
    if (const auto d = dateOf(DatumBis))
        m_to = oledate::fromDate(*d) + oledate::fromTime(AdvDateTimePicker2->time());
    if (m_from == 0 || m_to == 0)
        return true; // the effort keeps its value
    m_difference = m_to - m_from;
    if (m_difference >= 0) {
        setEffort(m_difference);
        return true;
    }
    if (AdvDateTimePicker2->time() == QTime(0, 0)) {
        // No to-time yet: no message, and no negative effort either.
        setEffort(0);
        return true;
    }
    m_lastRefused = true;
    Dialogs::instance().error(this, QStringLiteral("Fehler!"),
                              QStringLiteral("Das Ende des eingegebenen Zeitraums kann nicht vor dem Begin sein!"));
    setEffort(0);
    return false;
}

void TForm6::previewEffort()
{
    if (m_quiet || !isVisible())
        return;
    // The period as it is typed so far; the effort itself is computed (and
    // an end before the start reported) when a field is left or on Save.
    auto typedTime = [](const QTimeEdit* picker) {
        const QTime typed = QTime::fromString(picker->text(), picker->displayFormat());
        return typed.isValid() ? typed : picker->time();
    };
    const auto from = dateOf(DatumVon);
    const auto to = dateOf(DatumBis);
    if (!from || !to)
        return;
    const double difference = (oledate::fromDate(*to) + oledate::fromTime(typedTime(AdvDateTimePicker2))) -
                              (oledate::fromDate(*from) + oledate::fromTime(typedTime(AdvDateTimePicker1)));
    Label3->setText(showtime(difference > 0 ? difference : 0));
}

void TForm6::periodFieldLeft()
{
    // Every leave computes, whether or not anything changed.
    if (isVisible())
        DatumVonExit();
}

void TForm6::periodChanged()
{
    // A change computes when the period differs from the last computation;
    // a time field being left computes once, when it is out.
    if (!isVisible() || m_leavingTimeField || (m_computed && currentInputs() == m_lastInputs))
        return;
    DatumVonExit();
}

void TForm6::saveClicked()
{
    const int computations = m_computations;
    if (!leaveField())
        return;
    // Leaving the field has just reported an end before the start: the
    // user corrects the period before saving.
    if (m_computations != computations && m_lastRefused)
        return;
    AdvGlowButton2Click();
}

void TForm6::AdvGlowButton3Click()
{
    Dataset& t = m_dm.Time;
    if (!t.isEditing())
        return;
    const QVariant aid = t.value(QStringLiteral("AID"));
    // A second click on a record without a task keeps the number remembered.
    if (aid.isValid())
        m_rememberedTask = QString::number(aid.toInt());
    t.setValue(QStringLiteral("AID"), QVariant());
    showTask();
}

void TForm6::AdvGlowButton2Click()
{
    Dataset& t = m_dm.Time;
    if (!t.isEditing()) {
        giveBackMainWindow();
        return;
    }
    // What is typed counts, whether or not its field was left: the time
    // fields take their text without computing (that is done once, below),
    // the task box its choice, the text boxes their text.
    {
        const QSignalBlocker from(AdvDateTimePicker1);
        const QSignalBlocker to(AdvDateTimePicker2);
        takeTypedText();
    }
    chooseTask(DBLookupComboBox1->currentIndex());
    writeText(DBLUEdit1, QStringLiteral("Bezeichnung"), QStringLiteral("Bezeichnung"), false);
    writeText(Durchgef->lineEdit(), QStringLiteral("Bearbeiter"), QStringLiteral("Durchgeführt von"), false);

    // A period typed and saved without leaving its field is computed now,
    // and an end before the start stops the save. One reported already
    // when its field was left is not repeated: the effort stays 0.
    if (!(m_computed && currentInputs() == m_lastInputs) && !DatumVonExit())
        return;

    // Both dates are read before anything is asked or written.
    auto readDate = [](const DateEdit* field, const QString& label) -> std::optional<QDate> {
        if (field->text().isEmpty())
            return std::nullopt;
        const auto date = field->date();
        if (!date)
            throw DbError(QStringLiteral("„%1“ ist kein gültiges Datum (%2).\n\nDie Zeiterfassung wurde nicht "
                                         "gespeichert; Ihre Eingaben sind noch da.")
                              .arg(field->text(), label),
                          DbError::Kind::Validation);
        return date;
    };
    const std::optional<QDate> from = readDate(DatumVon, QStringLiteral("Von"));
    const std::optional<QDate> to = readDate(DatumBis, QStringLiteral("Bis"));

    // A stopwatch left running over a day or more was probably forgotten.
    if (m_stopwatch > 0 && from && to) {
        const double span = (oledate::fromDate(*to) + oledate::fromTime(AdvDateTimePicker2->time())) -
                            (oledate::fromDate(*from) + oledate::fromTime(AdvDateTimePicker1->time()));
        if (span > 1.0 && Dialogs::instance().askNoByDefault(
                              this, QStringLiteral("Zeitnahme beenden"),
                              QStringLiteral("Die Zeitnahme lief länger als 24 Stunden (%1 Stunden). Soll die "
                                             "Zeiterfassung so gespeichert werden?\n\nMit „Nein“ können Sie Beginn "
                                             "und Ende noch berichtigen.")
                                  .arg(showtime(span)),
                              Dialogs::Icon::Question, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes) {
            DatumVon->setFocus(Qt::OtherFocusReason);
            return;
        }
    }

    // 1. The linked task supplies the reference period and its name. One
    //    that the task list does not hold (finished meanwhile) is read by
    //    its number; one that no longer exists leaves the project as the
    //    reference and the name copied last.
    const QVariant aid = t.value(QStringLiteral("AID"));
    bool taskFound = false;
    QVariant taskStart, taskEnd, taskName;
    if (aid.isValid()) {
        Dataset* source = &m_dm.Aufgaben;
        if (!source->isOpen() || !source->locate(QStringLiteral("Anr"), aid.toInt())) {
            source = &m_dm.SumQuery;
            source->close();
            source->clearSql();
            source->addSql(statements::task(QString::number(aid.toInt())));
            source->open();
            source->first();
        }
        if (source->recNo() >= 0) {
            taskFound = true;
            taskStart = source->value(QStringLiteral("AVon"));
            taskEnd = source->value(QStringLiteral("ABis"));
            taskName = source->value(QStringLiteral("ABezeichnung"));
        }
    }
    const Dataset& p = m_dm.Projekte;
    const bool project = p.isOpen() && p.recNo() >= 0;
    const std::optional<QDate> refStart =
        storedDate(taskFound ? taskStart : (project ? p.value(QStringLiteral("Von")) : QVariant()));
    const std::optional<QDate> refEnd =
        storedDate(taskFound ? taskEnd : (project ? p.value(QStringLiteral("Bis")) : QVariant()));

    // 2. and 3. The period against the task's or the project's. A stopwatch
    //    ends at the moment it is ended: one started within the period was
    //    work on the task, however late that is, and only its start counts.
    const bool stopwatchStartedWithin = m_stopwatch > 0 && DatumVon->text() == m_stopwatchFrom &&
                                        DatumBis->text() == m_stopwatchTo && from &&
                                        (!refStart || *from >= *refStart) && (!refEnd || *from <= *refEnd);
    if (from && refStart && *from < *refStart) {
        const QString text =
            taskFound ? QStringLiteral("Die Anfangszeit der Zeiterfassung liegt vor dem Beginn der Aufgabe.\n"
                                       "Soll die Zeit trotzdem übernommen werden?")
                      : QStringLiteral("Die Anfangszeit der Zeiterfassung liegt vor dem Startdatums des Projektes.\n"
                                       "Soll die Zeit trotzdem übernommen werden?");
        if (!Dialogs::instance().confirm(this, QStringLiteral("Projektfehler!"), text)) {
            DatumVon->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (to && refEnd && *to > *refEnd && !stopwatchStartedWithin) {
        const QString text = taskFound ? QStringLiteral("Das Ende der Zeiterfassung liegt nach dem Ende der Aufgabe.\n"
                                                        "Soll die Zeit trotzdem übernommen werden?")
                                       : QStringLiteral("Das Ende der Zeiterfassung liegt nach dem Projektende.\n"
                                                        "Soll die Zeit trotzdem übernommen werden?");
        if (!Dialogs::instance().confirm(this, QStringLiteral("Projektfehler!"), text)) {
            DatumBis->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    t.setValue(QStringLiteral("VonDatum"), from ? QVariant(*from) : QVariant());
    t.setValue(QStringLiteral("BisDatum"), to ? QVariant(*to) : QVariant());

    // 4. Midnight is stored as no time.
    auto timeOf = [](const QTimeEdit* picker) {
        const QTime time = picker->time();
        return time == QTime(0, 0) ? QVariant() : QVariant(oledate::fromTime(time));
    };
    t.setValue(QStringLiteral("VonUhrzeit"), timeOf(AdvDateTimePicker1));
    t.setValue(QStringLiteral("BisUhrzeit"), timeOf(AdvDateTimePicker2));

    // 5. The task's name. The record holds a copy for the lists; a name
    //    longer than that column (written by another program) is copied as
    //    far as it fits, marked as cut, and never stops the save.
    if (!aid.isValid()) {
        t.setValue(QStringLiteral("ABezeichnung"), QVariant());
    } else if (taskFound) {
        QString name = taskName.toString();
        const int limit = t.fieldSize(t.fieldIndex(QStringLiteral("ABezeichnung")));
        if (limit > 1 && name.size() > limit)
            name = name.left(limit - 1) + QChar(0x2026);
        t.setValue(QStringLiteral("ABezeichnung"), taskName.isValid() ? QVariant(name) : QVariant());
    }

    // The task the record belonged to as stored, for a record moved elsewhere.
    const QVariant former = m_formerTask;
    const int projectNumber = t.value(QStringLiteral("PRID")).isValid()
                                  ? t.value(QStringLiteral("PRID")).toInt()
                                  : (project ? p.value(QStringLiteral("Nr")).toInt() : 0);

    // 6.-8. The record, the totals of its task (the one it names now, the
    //    one whose link was removed, the one it was moved away from) and its
    //    project's total: one write. When it fails nothing is stored and the
    //    editor stays open with everything typed.
    QList<int> tasks;
    if (aid.isValid())
        tasks << aid.toInt();
    else if (!m_rememberedTask.isEmpty())
        tasks << m_rememberedTask.toInt();
    if (former.isValid())
        tasks << former.toInt();
    const ProjectState before = storedProjectState(m_dm, projectNumber);
    try {
        EffortTotals totals(m_dm, tasks, projectNumber);
        if (const int id = m_stopwatch; id > 0)
            totals.alsoInside([this, id] { stopwatches::finish(m_dm.ADOConnection1, id); });
        totals.post();
    } catch (const DbError& e) {
        if (e.kind() == DbError::Kind::Conflict && !t.conflictRowGone() && t.isEditing()) {
            settleConflict(t, QStringLiteral("Die Zeiterfassung"));
            return;
        }
        if (e.kind() == DbError::Kind::Conflict) // says so itself
            throw;
        throw DbError(e.message() + (e.kind() == DbError::Kind::Full
                                         ? QStringLiteral("\n\nIhre Eingaben sind noch da.")
                                         : QStringLiteral("\n\nDie Zeiterfassung wurde nicht gespeichert; Ihre "
                                                          "Eingaben sind noch da.")),
                      e.kind());
    }
    // A line the project crossed with this record is told once.
    tellStateCrossed(this,
                     project && p.value(QStringLiteral("Nr")).toInt() == projectNumber
                         ? p.value(QStringLiteral("Bezeichnung")).toString()
                         : QString::number(projectNumber),
                     before, storedProjectState(m_dm, projectNumber));
    const int ended = std::exchange(m_stopwatch, 0);
    auto back = qScopeGuard([this, ended] {
        giveBackMainWindow();
        if (ended > 0)
            emit stopwatchSaved(ended);
    });

    // The task list shows the stored totals (and the open project's tasks again).
    if (!tasks.isEmpty() && m_showaufgaben)
        m_showaufgaben();
}

QString TForm6::effortText(const QVariant& days)
{
    if (!days.isValid())
        return QStringLiteral("00:00");
    // An effort written by another program may be no finite number.
    return std::isfinite(days.toDouble()) ? showtime(days.toDouble()) : QStringLiteral("nicht lesbar");
}

QString TForm6::fieldLabel(const QString& field) const
{
    // As the editor labels them; the columns it does not show, by what they hold.
    static const QHash<QString, QString> labels = {
        {"ID", "Nummer"},
        {"Bezeichnung", "Bezeichnung"},
        {"ABezeichnung", "Zur Aufgabe"},
        {"AID", "Zur Aufgabe (Nummer)"},
        {"Bearbeiter", "Durchgeführt von"},
        {"VonDatum", "Von (Datum)"},
        {"VonUhrzeit", "Von (Uhrzeit)"},
        {"BisDatum", "Bis (Datum)"},
        {"BisUhrzeit", "Bis (Uhrzeit)"},
        {"Aufwand", "Zeitaufwand"},
        {"Beschreibung", "Bemerkungen"},
        {"PRID", "Projekt (Nummer)"},
    };
    return labels.value(field, field);
}

void TForm6::showEditedRow()
{
    showRecord();
    const Dataset& t = m_dm.Time;
    m_formerTask = t.originalValue(QStringLiteral("AID"));
    auto date = [&t](const QString& field) {
        const QVariant v = t.value(field);
        return v.isValid() ? DateEdit::format(oledate::toDate(v.toDouble())) : QString();
    };
    auto time = [&t](const QString& field) {
        const QVariant v = t.value(field);
        return v.isValid() ? oledate::toTime(v.toDouble()) : QTime();
    };
    setPeriod(date(QStringLiteral("VonDatum")), time(QStringLiteral("VonUhrzeit")), date(QStringLiteral("BisDatum")),
              time(QStringLiteral("BisUhrzeit")));
    showEffort(effortText(t.value(QStringLiteral("Aufwand"))));
}

void TForm6::AdvGlowButton1Click()
{
    m_dm.Time.cancel();
    for (QLineEdit* edit : {DBLUEdit1, Durchgef->lineEdit()})
        markInvalid(edit, QString());
    giveBackMainWindow();
    if (const int kept = std::exchange(m_stopwatch, 0); kept > 0)
        emit stopwatchKept(kept);
}

bool TForm6::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a date or time field: a date field runs the date-entry rule
    // first, a time field takes its typed text; then the effort is computed
    // from what they hold afterwards, once.
    const bool periodField =
        watched == DatumVon || watched == DatumBis || watched == AdvDateTimePicker1 || watched == AdvDateTimePicker2;
    if (event->type() == QEvent::FocusOut && periodField) {
        const bool leaving = leavesField(static_cast<QFocusEvent*>(event));
        {
            const QScopedValueRollback leavingTime(m_leavingTimeField, true);
            watched->event(event);
        }
        if (leaving && QApplication::focusWidget() != watched)
            guarded([this] { periodFieldLeft(); });
        return true;
    }
    // Enter in the worker box moves on as Tab does.
    if ((watched == Durchgef || watched == Durchgef->lineEdit()) && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !(key->modifiers() & Qt::ControlModifier)) {
            focusNextChild();
            return true;
        }
    }
    return EditorWindow::eventFilter(watched, event);
}

} // namespace velmora
