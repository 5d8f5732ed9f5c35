#include "masterdata/masterseditor.h"

#include "data/tdm.h"
#include "ui/errorreport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace velmora {

TForm11::TForm11(Tdm& dm, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), dm(dm)
{
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("Stammtabellen bearbeiten"));
    setModal(true);

    Label1 = new QLabel(QStringLiteral("Tabellenbezeichnung:"), this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setEditable(false);
    ComboBox1->addItems({QStringLiteral("Auftraggeber"), QStringLiteral("Kategorien"), QStringLiteral("Mitarbeiter"),
                         QStringLiteral("Prioritäten"), QStringLiteral("Projektstatus"),
                         QStringLiteral("Projekttypen")});
    ComboBox1->setCurrentIndex(-1); // nothing chosen: the grid stays empty
    ComboBox1->setMinimumWidth(180);
    Label1->setBuddy(ComboBox1);

    DBGrid1 = new MasterGrid(m_model, this);
    DBGrid1->setAccessibleName(QStringLiteral("Einträge der Stammtabelle"));
    Button1 = new QPushButton(QStringLiteral("S&chließen"), this);
    // Enter belongs to the grid and the choice list; only the button's own
    // click or its mnemonic closes the dialog.
    Button1->setAutoDefault(false);
    Button1->setDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(Label1);
    top->addWidget(ComboBox1);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(Button1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(DBGrid1, 1);
    layout->addLayout(bottom);

    setTabOrder(ComboBox1, DBGrid1);
    setTabOrder(DBGrid1, Button1);

    const int gridWidth = 310 + 2 * DBGrid1->frameWidth() + 24 /* row marker */ + 20 /* scroll bar */;
    DBGrid1->setMinimumWidth(gridWidth);
    // As wide as the grid needs; lower than 420 on a small or scaled screen, where the grid scrolls.
    resize(gridWidth + layout->contentsMargins().left() + layout->contentsMargins().right(), 420);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, guard([this] { ComboBox1Change(); }));
    connect(Button1, &QPushButton::clicked, this, guard([this] { accept(); }));
}

Dataset* TForm11::datasetOf(int entry) const
{
    switch (entry) {
    case Auftraggeber:
        return &dm.Auftraggeber;
    case Kategorien:
        return &dm.Kategorien;
    case Mitarbeiter:
        return &dm.Verantw;
    case Prioritaeten:
        return &dm.Prioquery;
    case Projektstatus:
        return &dm.Status;
    case Projekttypen:
        return &dm.Typen;
    default:
        return nullptr;
    }
}

void TForm11::ComboBox1Change()
{
    const int entry = ComboBox1->currentIndex();
    if (entry == m_chosen)
        return;
    // The row being edited in the table shown so far is saved first; when
    // that is refused, the old table stays chosen with the typed text.
    if (!DBGrid1->finishEditing()) {
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(m_chosen);
        return;
    }
    m_chosen = entry;
    m_model.setSource(datasetOf(entry), entry == Prioritaeten ? QStringLiteral("Prio") : QStringLiteral("Bezeichnung"));
    DBGrid1->setAccessibleName(ComboBox1->currentText());
    DBGrid1->setColumnWidth(0, 310);
    DBGrid1->syncCurrentRow();
}

void TForm11::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    DBGrid1->syncCurrentRow();
}

void TForm11::reject()
{
    if (DBGrid1->isEditing()) {
        DBGrid1->cancelEditing();
        return;
    }
    done(QDialog::Rejected);
}

void TForm11::done(int result)
{
    if (!DBGrid1->finishEditing())
        return;
    QDialog::done(result);
}

} // namespace velmora
