/*
 * Shows the current project in read-only boxes that follow the dataset. The constructor files each
 * box under a column name, and showFields later walks that table whenever the dataset reports a
 * scroll, a changed row or a reset. The percentage bar stands apart from this: it is set on
 * entering the page, or by code that obtained it through progressBar().
 */
#include "work/projectpage.h"

#include "data/dataset.h"
#include "lists/listpage.h"

#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

// Reads no data: the boxes stay empty until the first dataset signal. The page is the context
// object of the connections, so they end with it.
ProjectPage::ProjectPage(Dataset& projects, QWidget* parent) : Page(parent), m_projects(projects)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(12);

    // The name serves as object name, as key in m_fields and as the column that showFields asks
    // for, so a new box needs no further code to be filled. Names must be unique: a second box
    // under the same name would replace the first in the table, and the first would no longer be
    // updated.
    auto field = [this](QWidget* panel, const QString& name) {
        auto* edit = new QLineEdit(panel);
        edit->setReadOnly(true);
        edit->setObjectName(name);
        m_fields.insert(name, edit);
        return edit;
    };
    auto panel = [this](const QString& name) {
        auto* frame = new QFrame(this);
        frame->setObjectName(name);
        frame->setFrameShape(QFrame::StyledPanel);
        return frame;
    };

    QFrame* data1 = panel(QStringLiteral("PN_PRData1"));
    auto* f1 = new QFormLayout(data1);
    f1->addRow(QStringLiteral("Projektnummer:"), field(data1, QStringLiteral("Pojektnummer")));
    f1->addRow(QStringLiteral("Projektbezeichnung:"), field(data1, QStringLiteral("Bezeichnung")));
    f1->addRow(QStringLiteral("Projekttyp:"), field(data1, QStringLiteral("Typ")));
    f1->addRow(QStringLiteral("Auftraggeber:"), field(data1, QStringLiteral("Auftraggeber")));
    f1->addRow(QStringLiteral("Kategorie:"), field(data1, QStringLiteral("KatBez")));
    f1->addRow(QStringLiteral("Priorität:"), field(data1, QStringLiteral("PrioBez")));
    f1->addRow(QStringLiteral("Status:"), field(data1, QStringLiteral("Status")));
    f1->addRow(QStringLiteral("Verantwortlicher:"), field(data1, QStringLiteral("Verantw")));

    QFrame* data2 = panel(QStringLiteral("PN_PRData2"));
    auto* f2 = new QFormLayout(data2);
    auto* period = new QHBoxLayout;
    QLineEdit* from = field(data2, QStringLiteral("Von"));
    QLineEdit* to = field(data2, QStringLiteral("Bis"));
    from->setAccessibleName(QStringLiteral("Zeitraum von"));
    to->setAccessibleName(QStringLiteral("Zeitraum bis"));
    period->addWidget(from);
    period->addWidget(new QLabel(QStringLiteral("–"), data2));
    period->addWidget(to);
    // A form row that holds a layout gets no buddy for its label by itself, so the label is made
    // by hand and tied to the first box. The accessible names tell the two boxes apart, as they
    // share this one label.
    auto* periodLabel = new QLabel(QStringLiteral("Zeitraum:"), data2);
    periodLabel->setBuddy(from);
    f2->addRow(periodLabel, period);
    f2->addRow(QStringLiteral("Gesamt. Zeitaufwand:"), field(data2, QStringLiteral("GesamtZeit")));
    f2->addRow(QStringLiteral("Budget:"), field(data2, QStringLiteral("Budget")));
    f2->addRow(QStringLiteral("verbrauchtes Budget:"), field(data2, QStringLiteral("benBudget")));
    f2->addRow(QStringLiteral("Kilometer Gesamt:"), field(data2, QStringLiteral("Gesamtkm")));
    m_done = new QProgressBar(data2);
    m_done->setObjectName(QStringLiteral("PRErledigtBar"));
    m_done->setRange(0, 100);
    m_done->setValue(0);
    f2->addRow(QStringLiteral("Erledigt:"), m_done);
    f2->addRow(QStringLiteral("Erledigt am:"), field(data2, QStringLiteral("Erledigt")));
    f2->addRow(QStringLiteral("Pauschalpreis:"), field(data2, QStringLiteral("Pauschalpreis")));

    QFrame* remarks = panel(QStringLiteral("PN_PRBemerkungen"));
    auto* b = new QVBoxLayout(remarks);
    // The remarks' caption shares its line with the project's state and its
    // reasons ("Budget knapp: …"), which so take no room of their own.
    auto* caption = new QHBoxLayout;
    // Its buddy is set further down, once the remarks box exists.
    auto* remarksLabel = new QLabel(QStringLiteral("Bemerkungen:"), remarks);
    caption->addWidget(remarksLabel);
    caption->addStretch(1);
    QLineEdit* state = field(remarks, QStringLiteral("StandGruende"));
    auto* stateLabel = new QLabel(QStringLiteral("Stand:"), remarks);
    stateLabel->setBuddy(state);
    state->setMinimumWidth(320);
    caption->addWidget(stateLabel);
    caption->addWidget(state, 2);
    b->addLayout(caption);
    m_remarks = new QPlainTextEdit(remarks);
    remarksLabel->setBuddy(m_remarks);
    m_remarks->setObjectName(QStringLiteral("Beschreibung"));
    m_remarks->setReadOnly(true);
    b->addWidget(m_remarks);

    grid->addWidget(data1, 0, 0);
    grid->addWidget(data2, 0, 1);
    // The remarks span both columns until addBesideRemarks narrows them to the left one.
    grid->addWidget(remarks, 1, 0, 1, 2);
    m_remarksPanel = remarks;
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    // Spare height goes to the remarks row, spare width to the columns at 3 to 2.
    grid->setRowStretch(1, 1);

    // The lambda takes no arguments, so it can serve all three signals whatever they carry.
    auto show = [this] { showFields(); };
    connect(&projects, &Dataset::afterScroll, this, show);
    connect(&projects, &Dataset::rowChanged, this, show);
    connect(&projects, &Dataset::rowsReset, this, show);
}

// Refreshes every box on each signal; the table's order is arbitrary, which does not matter as no
// box depends on another. The bar is left untouched.
void ProjectPage::showFields()
{
    for (auto it = m_fields.cbegin(); it != m_fields.cend(); ++it) {
        it.value()->setText(ListPage::currentText(m_projects, it.key()));
        // The tooltip gives the full text where the box is too narrow for it; an empty text shows
        // no tooltip.
        it.value()->setToolTip(it.value()->text());
        it.value()->setCursorPosition(0); // a long text shows its beginning
    }
    m_remarks->setPlainText(ListPage::currentText(m_projects, QStringLiteral("Beschreibung")));
}

QWidget* ProjectPage::focusTarget() const
{
    return m_fields.value(QStringLiteral("Pojektnummer"));
}

// The cast relies on the grid installed by the constructor. The remarks are taken out and added
// again because that is how their span shrinks from two columns to one; removeWidget neither hides
// nor deletes them. The page becomes the parent of the given panel. The cell has room for one
// panel, so this is meant to be called once.
void ProjectPage::addBesideRemarks(QWidget* panel)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    grid->removeWidget(m_remarksPanel);
    grid->addWidget(m_remarksPanel, 1, 0);
    grid->addWidget(panel, 1, 1);
}

// A missing percentage counts as 0 and 130 as 100. Without the clamp QProgressBar would ignore the
// 130 and go on showing the previous project's value.
void ProjectPage::enter()
{
    m_done->setValue(std::clamp(m_projects.value(QStringLiteral("ErledigtP")).toInt(), 0, 100));
}

} // namespace velmora
