#pragma once

#include "masterdata/mastergrid.h"
#include "masterdata/mastermodel.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

namespace velmora {

class Tdm;

// The master-tables editor: pick one of the six tables of names and edit
// its names in a one-column grid (rename, add, delete). Shown modally; the
// chosen table stays chosen between openings. Only "S&chließen" closes it.
class TForm11 : public QDialog {
    Q_OBJECT
public:
    explicit TForm11(Tdm& dm, QWidget* parent = nullptr);

    // The entries of the choice list, in their order.
    enum Table { Auftraggeber, Kategorien, Mitarbeiter, Prioritaeten, Projektstatus, Projekttypen };

    QLabel* Label1 = nullptr;
    QComboBox* ComboBox1 = nullptr; // "Tabellenbezeichnung:"
    MasterGrid* DBGrid1 = nullptr;
    QPushButton* Button1 = nullptr; // "S&chließen"

    // Binds the grid to the chosen entry's dataset and field.
    void ComboBox1Change();

    // Closing saves the row being edited; a refusal keeps the dialog open.
    void done(int result) override;
    // Esc and the title bar's close: while a row is being edited, its
    // changes are dropped, as in the grid, and the dialog stays; otherwise
    // the dialog closes as by "S&chließen".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Dataset* datasetOf(int entry) const;

    Tdm& dm;
    MasterTableModel m_model;
    int m_chosen = -1;
};

} // namespace velmora
