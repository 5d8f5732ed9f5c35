#include "taskeditor.h"

#include "dialogs.h"
#include "errorreport.h"
#include "tdm.h"
#include "values.h"
#include "windowkeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWindow>

namespace velmora {

namespace {

QFrame* panel(QWidget* parent, const char* name)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

QLineEdit* textBox(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMinimumWidth(320);
    return edit;
}

DateEdit* datePicker(QWidget* parent, const char* name)
{
    auto* edit = new DateEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setFixedWidth(QFontMetrics(edit->font()).horizontalAdvance(QStringLiteral("00.00.00000")) + 40);
    return edit;
}

} // namespace

TForm5::TForm5(Tdm& dm, QWidget* mainWindow, FollowUp followUp)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_dm(dm),
      m_mainWindow(mainWindow),
      m_followUp(std::move(followUp))
{
    // No parent: the main window is disabled while the editor is shown,
    // and a disabled window disables the windows it owns.
    setObjectName(QStringLiteral("Form5"));
    setAttribute(Qt::WA_QuitOnClose, false);
    buildUi();
    m_defaultTabDistance = ABeschreibung->tabStopDistance();
    qApp->installEventFilter(this);
}

TForm5::~TForm5()
{
    qApp->removeEventFilter(this);
}

QString TForm5::captionFor(const QString& projectName)
{
    QString name = projectName;
    name.replace(QLatin1Char('\''), QLatin1String("''"));
    return QStringLiteral("Aufgabe zu Projekt: ") + QLatin1Char('\'') + name + QLatin1Char('\'');
}

void TForm5::buildUi()
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(8, 8, 8, 8);
    v->setSpacing(8);

    // The task data above.
    PN_Aufgabe = panel(this, "PN_Aufgabe");
    auto* f = new QFormLayout(PN_Aufgabe);
    ABezeichnung = textBox(PN_Aufgabe, "ABezeichnung");
    auto lookup = [this](const LookupConfig& config, const char* name, int maxLength) {
        auto* box = new LookupBox(config, PN_Aufgabe);
        box->setObjectName(QLatin1String(name));
        box->setMinimumWidth(260);
        // Longer than the field takes cannot be typed, so nothing typed is thrown away.
        box->lineEdit()->setMaxLength(maxLength);
        connect(box, &LookupBox::enterPressed, this, [this] { focusNextChild(); });
        return box;
    };
    APrio = lookup(taskPriorityLookup(m_dm), "APrio", 255);
    ADelegiert = lookup(taskDelegateLookup(m_dm), "ADelegiert", 50);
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
    f->addRow(QStringLiteral("Erledigt:"), done);
    f->addRow(QStringLiteral("Erledigt am:"), AErledigt);

    // The remarks below.
    PN_Bemerkungen = panel(this, "PN_Bemerkungen");
    auto* b = new QVBoxLayout(PN_Bemerkungen);
    b->addWidget(new QLabel(QStringLiteral("Bemerkungen:"), PN_Bemerkungen));
    ABeschreibung = new QPlainTextEdit(PN_Bemerkungen);
    ABeschreibung->setObjectName(QStringLiteral("ABeschreibung"));
    ABeschreibung->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ABeschreibung->setMinimumHeight(140);
    b->addWidget(ABeschreibung);

    // Save and Cancel at the bottom.
    AdvGlowButton2 = new QPushButton(QStringLiteral("&Speichern"), this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton1 = new QPushButton(QStringLiteral("A&bbrechen"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    // A click runs them without taking the focus from the field being edited.
    for (QPushButton* button : {AdvGlowButton2, AdvGlowButton1})
        button->setFocusPolicy(Qt::TabFocus);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);

    v->addWidget(PN_Aufgabe);
    v->addWidget(PN_Bemerkungen, 1);
    v->addLayout(buttons);
    v->setSizeConstraint(QLayout::SetFixedSize);

    bind(ABezeichnung, QStringLiteral("ABezeichnung"), QStringLiteral("Bezeichnung"));
    bind(AVermerk, QStringLiteral("AVermerk"), QStringLiteral("Vermerk"));

    connect(ABeschreibung, &QPlainTextEdit::textChanged, this, guard([this] {
                if (m_loading || !isVisible())
                    return;
                const QString text = ABeschreibung->toPlainText();
                m_dm.Aufgaben.setValue(QStringLiteral("ABeschreibung"), text.isEmpty() ? QVariant() : QVariant(text));
            }));
    connect(AerledigtP, &QSpinBox::valueChanged, this, guard([this] { AerledigtPChange(); }));
    connect(AdvGlowButton2, &QPushButton::clicked, this, guard([this] { AdvGlowButton2Click(); }));
    connect(AdvGlowButton1, &QPushButton::clicked, this, guard([this] { AdvGlowButton1Click(); }));

    const QList<QWidget*> order = {ABezeichnung, APrio,      ADelegiert,    AVermerk,       AVon,          ABis,
                                   AWV,          AerledigtP, AErledigt,     ABeschreibung,  AdvGlowButton2, AdvGlowButton1};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

// ---------------------------------------------------------------- bound fields

void TForm5::bind(QLineEdit* edit, const QString& field, const QString& label)
{
    m_bindings.push_back({edit, field, label});
    const Binding binding = m_bindings.back();
    connect(edit, &QLineEdit::textEdited, this, [this, binding] {
        if (m_loading)
            return;
        // Written while typing when the field takes it; a text it refuses
        // (too long) stays in the box, marked, and Save refuses it.
        try {
            write(binding);
            markInvalid(binding.edit, QString());
        } catch (const DbError& e) {
            markInvalid(binding.edit, e.message());
        }
    });
}

void TForm5::write(const Binding& b)
{
    const QString text = b.edit->text();
    try {
        m_dm.Aufgaben.setValue(b.field, text.isEmpty() ? QVariant() : QVariant(text));
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Im Feld „%1“: %2").arg(b.label, e.message()), e.kind());
    }
}

void TForm5::markInvalid(QLineEdit* edit, const QString& message)
{
    const bool invalid = !message.isEmpty();
    if (edit->property("invalid").toBool() == invalid && edit->toolTip() == message)
        return;
    edit->setProperty("invalid", invalid);
    edit->setToolTip(message);
    edit->setStyleSheet(invalid ? QStringLiteral("QLineEdit { background-color: #ffe0e0; }") : QString());
}

void TForm5::showRecord()
{
    const Dataset& a = m_dm.Aufgaben;
    if (!a.isOpen())
        return;
    m_loading = true;
    auto reset = qScopeGuard([this] { m_loading = false; });
    for (const Binding& b : std::as_const(m_bindings)) {
        b.edit->setText(a.value(b.field).toString());
        b.edit->setCursorPosition(0);
        markInvalid(b.edit, QString());
    }
    ABeschreibung->setPlainText(a.value(QStringLiteral("ABeschreibung")).toString());
    for (LookupBox* box : lookupBoxes())
        box->showRecordValue();
}

// ---------------------------------------------------------------- handlers

void TForm5::setVisible(bool visible)
{
    if (visible && !isVisible() && m_mainWindow) {
        // Stay above the main window and appear centred on it.
        adjustSize();
        winId();
        if (QWindow* own = windowHandle(); own && m_mainWindow->windowHandle())
            own->setTransientParent(m_mainWindow->windowHandle());
        const QRect outer = m_mainWindow->frameGeometry();
        move(outer.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::setVisible(visible);
}

void TForm5::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TForm5::FormShow()
{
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
        m_percentChanged = true;
        m_dm.Aufgaben.setValue(QStringLiteral("AErledigtP"), AerledigtP->value());
    }
}

std::optional<QDate> TForm5::pickerDate(const DateEdit* picker, const QString& label)
{
    const QString text = picker->text();
    if (text.isEmpty())
        return std::nullopt;
    const auto date = DateEdit::parse(text);
    if (!date)
        throw DbError(QStringLiteral("„%1“ ist kein gültiges Datum (%2).\n\nDie Aufgabe wurde nicht gespeichert; Ihre "
                                     "Eingaben sind noch da.")
                          .arg(text, label),
                      DbError::Kind::Validation);
    return date;
}

void TForm5::storeDate(const QString& field, const std::optional<QDate>& date)
{
    Dataset& a = m_dm.Aufgaben;
    if (!date) {
        a.setValue(field, QVariant());
        return;
    }
    // The pickers show days only: a stored time of day stays while its day is unchanged.
    const QVariant stored = a.value(field);
    if (stored.isValid() && oledate::toDate(stored.toDouble()) == *date)
        return;
    a.setValue(field, *date);
}

void TForm5::AdvGlowButton2Click()
{
    Dataset& a = m_dm.Aufgaben;
    const Dataset& p = m_dm.Projekte;
    const bool project = p.isOpen() && p.recNo() >= 0;
    // An empty project start is day zero, so that no date lies before it.
    const QDate projectStart = project && !p.isNull(QStringLiteral("Von"))
                                   ? oledate::toDate(p.value(QStringLiteral("Von")).toDouble())
                                   : oledate::toDate(0);
    const std::optional<QDate> projectEnd =
        project && !p.isNull(QStringLiteral("Bis"))
            ? std::optional<QDate>(oledate::toDate(p.value(QStringLiteral("Bis")).toDouble()))
            : std::nullopt;
    auto askPeriod = [this](const QString& text) {
        return Dialogs::instance().confirm(this, QStringLiteral("Projektfehler!"), text);
    };

    // 1. Start.
    const auto start = pickerDate(AVon, QStringLiteral("Von"));
    if (start && *start < projectStart &&
        !askPeriod(QStringLiteral("Die Anfangszeit der Aufgabe liegt vor des Startdatums des Projektes.\n"
                                  "Soll die Zeit trotzdem übernommen werden?"))) {
        AVon->setFocus(Qt::OtherFocusReason);
        return;
    }
    storeDate(QStringLiteral("AVon"), start);

    // 2. End.
    const auto end = pickerDate(ABis, QStringLiteral("Bis"));
    if (end && projectEnd && *end > *projectEnd &&
        !askPeriod(QStringLiteral("Das Ende der Aufgabe liegt nach dem Projektende.\n"
                                  "Soll die Zeit trotzdem übernommen werden?"))) {
        ABis->setFocus(Qt::OtherFocusReason);
        return;
    }
    storeDate(QStringLiteral("ABis"), end);

    // 3. and 4. Done on, follow-up.
    storeDate(QStringLiteral("AErledigt"), pickerDate(AErledigt, QStringLiteral("Erledigt am")));
    storeDate(QStringLiteral("AWV"), pickerDate(AWV, QStringLiteral("Wiedervorlage")));

    // Every bound box must hold what it shows before the row is posted.
    for (const Binding& b : std::as_const(m_bindings)) {
        try {
            write(b);
            markInvalid(b.edit, QString());
        } catch (const DbError& e) {
            markInvalid(b.edit, e.message());
            throw DbError(e.message() + QStringLiteral("\n\nDie Aufgabe wurde nicht gespeichert; Ihre Eingaben "
                                                       "sind noch da."),
                          e.kind());
        }
    }

    // 5. to 7.
    const bool percentChanged = m_percentChanged;
    a.post();
    giveBackMainWindow();
    if (percentChanged) {
        if (m_followUp.updateWV)
            m_followUp.updateWV();
    } else if (m_followUp.panelVisible && m_followUp.panelVisible()) {
        Dataset& awv = m_dm.AWV;
        awv.close();
        awv.open();
    }
}

void TForm5::AdvGlowButton1Click()
{
    m_dm.Aufgaben.cancel();
    for (const Binding& b : std::as_const(m_bindings))
        markInvalid(b.edit, QString());
    giveBackMainWindow();
}

void TForm5::giveBackMainWindow()
{
    hide();
    if (m_mainWindow) {
        m_mainWindow->setEnabled(true);
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

void TForm5::setTabWidth(int characters)
{
    if (characters <= 0) {
        ABeschreibung->setTabStopDistance(m_defaultTabDistance);
        return;
    }
    ABeschreibung->setTabStopDistance(characters * QFontMetricsF(ABeschreibung->font()).averageCharWidth());
}

bool TForm5::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    if (!(modifiers & Qt::ControlModifier))
        return false;
    if (key == Qt::Key_S) {
        AdvGlowButton2Click();
        return true;
    }
    if (key == Qt::Key_B) {
        AdvGlowButton1Click();
        return true;
    }
    return false;
}

bool TForm5::eventFilter(QObject* watched, QEvent* event)
{
    const QKeyEvent* key = isVisible() ? keyPressFor(this, watched, event) : nullptr;
    if (!key)
        return false;
    const bool ours = (key->modifiers() & Qt::ControlModifier) && (key->key() == Qt::Key_S || key->key() == Qt::Key_B);
    if (!ours)
        return false;
    guarded([&] { FormKeyDown(key->key(), key->modifiers()); });
    return true;
}

void TForm5::closeEvent(QCloseEvent* event)
{
    // Only Save and Cancel end the editor.
    event->ignore();
}

} // namespace velmora
