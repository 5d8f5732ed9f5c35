#include "projecteditor.h"

#include "errorreport.h"
#include "tdm.h"
#include "values.h"
#include "windowkeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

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

TForm3::TForm3(Tdm& dm, QWidget* mainWindow, QProgressBar* projectPageBar)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_dm(dm),
      m_mainWindow(mainWindow),
      m_projectPageBar(projectPageBar)
{
    // No parent: the main window is disabled while the editor is shown,
    // and a disabled window disables the windows it owns.
    setObjectName(QStringLiteral("Form3"));
    setAttribute(Qt::WA_QuitOnClose, false);
    buildUi();
    m_defaultTabDistance = DBAdvMemo1->tabStopDistance();
    qApp->installEventFilter(this);
}

TForm3::~TForm3()
{
    qApp->removeEventFilter(this);
}

void TForm3::buildUi()
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setSpacing(8);

    // Master data, upper left.
    PN_Stammdaten = panel(this, "PN_Stammdaten");
    auto* f1 = new QFormLayout(PN_Stammdaten);
    PrNummer = textBox(PN_Stammdaten, "PrNummer");
    PRBezeichnung = textBox(PN_Stammdaten, "PRBezeichnung");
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
    b->addWidget(new QLabel(QStringLiteral("Bemerkungen:"), PN_Bemerkungen));
    DBAdvMemo1 = new QPlainTextEdit(PN_Bemerkungen);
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
    f2->addRow(QStringLiteral("Zeitraum:"), period);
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
    f2->addRow(QStringLiteral("Erledigt:"), done);
    PRErledigt = datePicker(PN_Daten, "PRErledigt");
    f2->addRow(QStringLiteral("Erledigt am:"), PRErledigt);
    f2->addRow(QStringLiteral("Pauschalpreis:"), PrPreis);

    // Save and Cancel, bottom right.
    AdvGlowButton2 = new QPushButton(QStringLiteral("&Speichern"), this);
    AdvGlowButton2->setObjectName(QStringLiteral("AdvGlowButton2"));
    AdvGlowButton1 = new QPushButton(QStringLiteral("A&bbrechen"), this);
    AdvGlowButton1->setObjectName(QStringLiteral("AdvGlowButton1"));
    // Reached by Tab, Alt+letter and Ctrl+letter; a click runs them without
    // taking the focus from the field being edited.
    for (QPushButton* button : {AdvGlowButton2, AdvGlowButton1})
        button->setFocusPolicy(Qt::TabFocus);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(AdvGlowButton2);
    buttons->addWidget(AdvGlowButton1);

    grid->addWidget(PN_Stammdaten, 0, 0);
    grid->addWidget(PN_Bemerkungen, 1, 0);
    grid->addWidget(PN_Daten, 0, 1, 2, 1);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setSizeConstraint(QLayout::SetFixedSize);

    bind(PrNummer, QStringLiteral("Pojektnummer"), QStringLiteral("Projektnummer"), false);
    bind(PRBezeichnung, QStringLiteral("Bezeichnung"), QStringLiteral("Projektbezeichnung"), false);
    bind(PrGesamtZeit, QStringLiteral("GesamtZeit"), QStringLiteral("Gesamt. Zeitaufwand"), false);
    bind(PrBudget, QStringLiteral("Budget"), QStringLiteral("Budget"), true);
    bind(PrbenBudget, QStringLiteral("benBudget"), QStringLiteral("verbrauchtes Budget"), true);
    bind(PrKM, QStringLiteral("Gesamtkm"), QStringLiteral("Kilometer Gesamt"), false);
    bind(PrPreis, QStringLiteral("Pauschalpreis"), QStringLiteral("Pauschalpreis"), true);

    connect(DBAdvMemo1, &QPlainTextEdit::textChanged, this, guard([this] {
                if (m_loading || !isVisible())
                    return;
                const QString text = DBAdvMemo1->toPlainText();
                m_dm.Projekte.setValue(QStringLiteral("Beschreibung"), text.isEmpty() ? QVariant() : QVariant(text));
            }));
    connect(PrerledigtP, &QSpinBox::valueChanged, this, guard([this] { PrerledigtPChange(); }));
    connect(AdvGlowButton2, &QPushButton::clicked, this, guard([this] { AdvGlowButton2Click(); }));
    connect(AdvGlowButton1, &QPushButton::clicked, this, guard([this] { AdvGlowButton1Click(); }));

    // Tab order: the buttons, the master data, the right column, the remarks.
    const QList<QWidget*> order = {AdvGlowButton2, AdvGlowButton1, PrNummer,     PRBezeichnung, PrTyp,
                                   PrAuftraggeber, PrKatBez,       PrPrio,       PrStatus,      PrVerantw,
                                   Zeitvon,        ZeitBis,        PrGesamtZeit, PrBudget,      PrbenBudget,
                                   PrKM,           PrerledigtP,    PRErledigt,   PrPreis,       DBAdvMemo1};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

QList<LookupBox*> TForm3::lookupBoxes() const
{
    return {PrTyp, PrAuftraggeber, PrKatBez, PrPrio, PrStatus, PrVerantw};
}

void TForm3::bind(QLineEdit* edit, const QString& field, const QString& label, bool amount)
{
    m_bindings.push_back({edit, field, label, amount});
    const Binding binding = m_bindings.back();
    connect(edit, &QLineEdit::textEdited, this, [this, binding] { userEdited(binding); });
}

// ---------------------------------------------------------------- bound fields

void TForm3::write(const Binding& b)
{
    Dataset& p = m_dm.Projekte;
    const QString text = b.edit->text();
    if (b.amount) {
        if (text.trimmed().isEmpty()) {
            p.setValue(b.field, QVariant());
            return;
        }
        const auto amount = Currency::parse(text);
        if (!amount)
            throw DbError(QStringLiteral("„%1“ ist kein gültiger Betrag für „%2“. Erlaubt sind Beträge wie 1.234,56 "
                                         "mit höchstens vier Nachkommastellen.")
                              .arg(text, b.label),
                          DbError::Kind::Validation);
        p.setValue(b.field, QVariant::fromValue(*amount));
        return;
    }
    try {
        p.setValue(b.field, text.isEmpty() ? QVariant() : QVariant(text));
    } catch (const DbError& e) {
        throw DbError(QStringLiteral("Im Feld „%1“: %2").arg(b.label, e.message()), e.kind());
    }
}

void TForm3::userEdited(const Binding& b)
{
    if (m_loading)
        return;
    // Written while typing when it is valid; an entry that is not (yet) an
    // amount, or too long, stays in the box, marked, and Save refuses it.
    try {
        write(b);
        markInvalid(b.edit, QString());
    } catch (const DbError& e) {
        markInvalid(b.edit, e.message());
    }
}

void TForm3::markInvalid(QLineEdit* edit, const QString& message)
{
    const bool invalid = !message.isEmpty();
    if (edit->property("invalid").toBool() == invalid && edit->toolTip() == message)
        return;
    edit->setProperty("invalid", invalid);
    edit->setToolTip(message);
    edit->setStyleSheet(invalid ? QStringLiteral("QLineEdit { background-color: #ffe0e0; }") : QString());
}

void TForm3::showRecord()
{
    const Dataset& p = m_dm.Projekte;
    if (!p.isOpen())
        return;
    m_loading = true;
    auto reset = qScopeGuard([this] { m_loading = false; });
    for (const Binding& b : std::as_const(m_bindings)) {
        const QVariant v = p.value(b.field);
        if (b.amount)
            b.edit->setText(v.isValid() ? v.value<Currency>().toEditText() : QString());
        else
            b.edit->setText(v.toString());
        b.edit->setCursorPosition(0);
        markInvalid(b.edit, QString());
    }
    DBAdvMemo1->setPlainText(p.value(QStringLiteral("Beschreibung")).toString());
    for (LookupBox* box : lookupBoxes())
        box->showRecordValue();
}

// ---------------------------------------------------------------- handlers

void TForm3::setVisible(bool visible)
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

void TForm3::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        guarded([this] { FormShow(); });
}

void TForm3::FormShow()
{
    for (LookupBox* box : lookupBoxes())
        box->loadList();
    showRecord();
}

void TForm3::PrerledigtPChange()
{
    AdvProgressBar1->setValue(PrerledigtP->value());
    // The commands set the box before the editor shows; only the user's
    // own changes go into the record.
    if (!m_loading && isVisible())
        m_dm.Projekte.setValue(QStringLiteral("ErledigtP"), PrerledigtP->value());
}

void TForm3::writeDate(const DateEdit* picker, const QString& field, const QString& label)
{
    const QString text = picker->text();
    if (text.isEmpty())
        return; // an empty picker leaves the field as it is
    const auto date = DateEdit::parse(text);
    if (!date)
        throw DbError(QStringLiteral("„%1“ ist kein gültiges Datum (%2).").arg(text, label),
                      DbError::Kind::Validation);
    Dataset& p = m_dm.Projekte;
    // A stored value with a time of day keeps it while its day is unchanged.
    const QVariant stored = p.value(field);
    if (stored.isValid() && oledate::toDate(stored.toDouble()) == *date)
        return;
    p.setValue(field, *date);
}

void TForm3::AdvGlowButton2Click()
{
    Dataset& p = m_dm.Projekte;
    writeDate(Zeitvon, QStringLiteral("Von"), QStringLiteral("Zeitraum von"));
    writeDate(ZeitBis, QStringLiteral("Bis"), QStringLiteral("Zeitraum bis"));
    writeDate(PRErledigt, QStringLiteral("Erledigt"), QStringLiteral("Erledigt am"));
    // Every bound box must hold what it shows before the row is posted.
    for (const Binding& b : std::as_const(m_bindings)) {
        try {
            write(b);
            markInvalid(b.edit, QString());
        } catch (const DbError& e) {
            markInvalid(b.edit, e.message());
            throw DbError(e.message() + QStringLiteral("\n\nDas Projekt wurde nicht gespeichert; Ihre Eingaben "
                                                       "sind noch da."),
                          e.kind());
        }
    }
    p.post();
    const QVariant done = p.value(QStringLiteral("ErledigtP"));
    if (done.isValid() && m_projectPageBar)
        m_projectPageBar->setValue(std::clamp(done.toInt(), 0, 100));
    giveBackMainWindow();
}

void TForm3::AdvGlowButton1Click()
{
    m_dm.Projekte.cancel();
    for (const Binding& b : std::as_const(m_bindings))
        markInvalid(b.edit, QString());
    giveBackMainWindow();
}

void TForm3::giveBackMainWindow()
{
    hide();
    if (m_mainWindow) {
        m_mainWindow->setEnabled(true);
        m_mainWindow->raise();
        m_mainWindow->activateWindow();
    }
}

void TForm3::setTabWidth(int characters)
{
    if (characters <= 0) {
        DBAdvMemo1->setTabStopDistance(m_defaultTabDistance);
        return;
    }
    DBAdvMemo1->setTabStopDistance(characters * QFontMetricsF(DBAdvMemo1->font()).averageCharWidth());
}

bool TForm3::FormKeyDown(int key, Qt::KeyboardModifiers modifiers)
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

bool TForm3::eventFilter(QObject* watched, QEvent* event)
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

void TForm3::closeEvent(QCloseEvent* event)
{
    // Only Save and Cancel end the editor.
    event->ignore();
}

} // namespace velmora
