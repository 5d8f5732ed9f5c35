/*
 * Fills the settings dialog from the shared Options object and writes the edited values back.
 * FormOpen refills the fields through prepare before it shows the dialog, so edits left from a
 * cancelled run do not come back. A colour scheme is previewed as soon as it is picked, and
 * cancelling previews the current one again; the other fields wait for the save button. Saving
 * goes in a fixed order: the office page, then the project state limits, then the refresh
 * interval, tab width and scheme together.
 */
#include "options/optionsdialog.h"

#include "data/dberror.h"
#include "data/tdm.h"
#include "options/colourschemes.h"
#include "options/officedetailspage.h"
#include "options/options.h"
#include "ui/errorreport.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

QLineEdit* numberField(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAlignment(Qt::AlignRight);
    // The pattern admits an empty field and any number of digits, so BTN_SaveClick has to deal
    // with empty text and toWholeNumber with numbers too large for an int. The field owns the
    // validator.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    // The constructor repeats this width when it centres ARefresh in its sentence, so the two must
    // change together.
    edit->setFixedWidth(41);
    return edit;
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The layout's own spacing is only 2, so this bottom margin is what sets a field and its note
    // apart from the next field.
    label->setContentsMargins(0, 0, 0, 6);
    return label;
}

// A whole number from a field's text; anything else ends the save with a message.
int toWholeNumber(const QString& text)
{
    bool ok = false;
    // toInt clears ok for empty text and for values beyond int, such as "3000000000", which the
    // digits-only validator lets through.
    const int value = text.toInt(&ok);
    if (!ok)
        throw DbError(QStringLiteral("'%1' ist keine gültige ganze Zahl.").arg(text), DbError::Kind::Validation);
    return value;
}

} // namespace

// With only the title hint set, the title bar carries no close button; the dialog is left through
// its two buttons or Escape.
TForm12::TForm12(Options& options, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_options(options)
{
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    setModal(true);

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(12, 12, 12, 12);
    v->setSpacing(2);

    // The refresh field sits in the gap of its sentence, before "Minuten.".
    const QString prefix = QStringLiteral("Automatische Aktualisierung der Tabellen  alle ");
    // The spaces hold room open in the label's text. The field is a child of the label and in no
    // layout, so its place has to be worked out by hand from the font's widths.
    const QString gap = QString(19, QLatin1Char(' '));
    auto* sentence = new QLabel(prefix + gap + QStringLiteral("Minuten."), this);
    sentence->setObjectName(QStringLiteral("Label1"));
    ARefresh = numberField(sentence, "ARefresh");
    ARefresh->setAccessibleName(QStringLiteral("Automatische Aktualisierung der Tabellen alle … Minuten"));
    const QFontMetrics fm(sentence->font());
    const int gapWidth = fm.horizontalAdvance(gap + QLatin1Char(' '));
    const int height = std::max(ARefresh->sizeHint().height(), fm.height());
    sentence->setFixedHeight(height);
    sentence->setMinimumWidth(fm.horizontalAdvance(sentence->text()) + 4);
    sentence->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ARefresh->setFixedHeight(height);
    // Centres the field in the gap, then shifts it 2 pixels left. With a gap of 81 pixels it
    // starts (81 - 41) / 2 - 2 = 18 pixels after the prefix. A gap narrower than the field counts
    // as no room to spare, not as a negative offset.
    ARefresh->move(fm.horizontalAdvance(prefix) + std::max(0, (gapWidth - 41) / 2) - 2, 0);
    v->addWidget(sentence);
    v->addWidget(
        note(QStringLiteral("(Bei Eingabe von 0 wird keine automatische Aktualisierung durchgeführt.)"), this));

    auto* tabRow = new QHBoxLayout;
    auto* tabLabel = new QLabel(QStringLiteral("&Tabstops bei Bemerkungsfeldern:"), this);
    tabRow->addWidget(tabLabel);
    Tabstop = numberField(this, "Tabstop");
    tabLabel->setBuddy(Tabstop);
    tabRow->addWidget(Tabstop);
    tabRow->addStretch(1);
    v->addLayout(tabRow);
    v->addWidget(note(QStringLiteral("(Niedrigster möglicher Wert ist 2.)"), this));

    auto* schemeRow = new QHBoxLayout;
    auto* schemeLabel = new QLabel(QStringLiteral("&Farbschema"), this);
    schemeRow->addWidget(schemeLabel);
    FarbSchema = new QComboBox(this);
    FarbSchema->setObjectName(QStringLiteral("FarbSchema"));
    FarbSchema->setEditable(false);
    for (int i = 0; i < colourschemes::count(); ++i)
        FarbSchema->addItem(colourschemes::name(i));
    schemeLabel->setBuddy(FarbSchema);
    schemeRow->addWidget(FarbSchema);
    schemeRow->addStretch(1);
    v->addLayout(schemeRow);
    v->addSpacing(8);

    // The limits of the project states in the overview's "Stand" column.
    auto* limits = new QGroupBox(QStringLiteral("Projektstand"), this);
    limits->setObjectName(QStringLiteral("GB_Projektstand"));
    auto* lf = new QFormLayout(limits);
    auto limitBox = [limits](const char* name, const QString& suffix) {
        auto* box = new QSpinBox(limits);
        box->setObjectName(QLatin1String(name));
        // The range comes from StateThresholds, so the values read back on saving lie within its
        // limits without a further check.
        box->setRange(StateThresholds::minimum, StateThresholds::maximum);
        box->setSuffix(suffix);
        return box;
    };
    BudgetKnapp = limitBox("BudgetKnapp", QStringLiteral(" %"));
    Verzug = limitBox("Verzug", QStringLiteral(" Punkte"));
    lf->addRow(QStringLiteral("Budget &knapp ab verbrauchtem Anteil:"), BudgetKnapp);
    lf->addRow(QStringLiteral("&Hinter Plan, wenn die Zeit dem Erledigten voraus ist um mehr als:"), Verzug);
    v->addWidget(limits);
    v->addSpacing(12);
    Buero = OfficeDetailsPage::addAsTab(*v, m_options.dm().ADOConnection1, this);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    BTN_Save = new QPushButton(QStringLiteral("&Speichern"), this);
    BTN_Save->setObjectName(QStringLiteral("BTN_Save"));
    BTN_Save->setDefault(true);
    BTN_Save->setAutoDefault(true);
    BTN_Cancel = new QPushButton(QStringLiteral("A&bbrechen"), this);
    BTN_Cancel->setObjectName(QStringLiteral("BTN_Cancel"));
    // Without this, the button would become the default while it has the focus, and Enter would
    // cancel instead of save.
    BTN_Cancel->setAutoDefault(false);
    buttons->addWidget(BTN_Save);
    buttons->addWidget(BTN_Cancel);
    v->addLayout(buttons);
    // Ties the window to the layout's size hint, so the user cannot resize it.
    v->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ARefresh, Tabstop);
    setTabOrder(Tabstop, FarbSchema);
    setTabOrder(FarbSchema, BudgetKnapp);
    setTabOrder(BudgetKnapp, Verzug);
    setTabOrder(Verzug, BTN_Save);
    setTabOrder(BTN_Save, BTN_Cancel);

    // Connected after the list is filled: the first addItem makes entry 0 current, which would
    // otherwise preview that scheme during construction.
    connect(FarbSchema, &QComboBox::currentIndexChanged, this, guard([this](int index) { FarbSchemaChange(index); }));
    connect(BTN_Save, &QPushButton::clicked, this, guard([this] { BTN_SaveClick(); }));
    connect(BTN_Cancel, &QPushButton::clicked, this, guard([this] { BTN_CancelClick(); }));
}

void TForm12::prepare()
{
    ARefresh->setText(QString::number(m_options.aRefresh()));
    Tabstop->setText(QString::number(m_options.tabstop()));
    const QSignalBlocker block(FarbSchema); // the current scheme is already shown
    FarbSchema->setCurrentIndex(m_options.farbSchema());
    BudgetKnapp->setValue(m_options.stateLimits().tightPercent);
    Verzug->setValue(m_options.stateLimits().behindPoints);
    Buero->load();
}

void TForm12::FormOpen()
{
    // The fields are filled and the size adjusted before the move, because centring uses the
    // dialog's final rect.
    prepare();
    adjustSize();
    const QRect frame = parentWidget() ? parentWidget()->window()->frameGeometry() : frameGeometry();
    move(frame.center() - rect().center());
    ARefresh->setFocus();
    exec();
}

void TForm12::FarbSchemaChange(int index)
{
    // The index becomes the current scheme only in BTN_SaveClick.
    m_options.preview(index);
}

void TForm12::BTN_CancelClick()
{
    m_options.preview(m_options.farbSchema());
    // Calls the base class directly, because the override of reject leads back to this method and
    // would recurse without end.
    QDialog::reject();
}

void TForm12::reject()
{
    // Escape reaches this virtual method without passing through the guarded connections, so the
    // call is guarded here.
    guarded([this] { BTN_CancelClick(); });
}

void TForm12::BTN_SaveClick()
{
    // When the office page reports false, the dialog stays open and none of the later steps run.
    if (!Buero->save())
        return;
    StateThresholds limits;
    limits.tightPercent = BudgetKnapp->value();
    limits.behindPoints = Verzug->value();
    m_options.saveStateLimits(limits);
    if (ARefresh->text().isEmpty())
        ARefresh->setText(QStringLiteral("0"));
    const QString tab = Tabstop->text();
    // Raises an empty field, 0 or 1 to the minimum of 2. If the stored width is 0, the field opens
    // with "0", becomes "2" here and then counts as changed, so 2 is written.
    if (tab.isEmpty() || tab == QLatin1String("0") || tab == QLatin1String("1"))
        Tabstop->setText(QStringLiteral("2"));

    // Compares texts, not numbers: "05" against a stored 5 counts as a change and writes 5 again.
    const bool refreshChanged = ARefresh->text() != QString::number(m_options.aRefresh());
    const bool tabChanged = Tabstop->text() != QString::number(m_options.tabstop());
    const int scheme = FarbSchema->currentIndex();
    const bool schemeChanged = scheme != m_options.farbSchema();
    if (!refreshChanged && !tabChanged && !schemeChanged) {
        accept();
        return;
    }
    // Both texts are converted before the table is touched, so a refused
    // one leaves the row and the current values as they were.
    const int minutes = refreshChanged ? toWholeNumber(ARefresh->text()) : m_options.aRefresh();
    const int width = tabChanged ? toWholeNumber(Tabstop->text()) : m_options.tabstop();
    Options::Settings which;
    which.setFlag(Options::Refresh, refreshChanged);
    which.setFlag(Options::Tabstop, tabChanged);
    which.setFlag(Options::Scheme, schemeChanged);
    // A failed write throws, so accept is not reached and the dialog stays open with the user's
    // entries.
    m_options.save(which, minutes, width, scheme);
    accept();
}

} // namespace velmora
