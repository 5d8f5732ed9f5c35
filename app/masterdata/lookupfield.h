#pragma once

#include "data/dataset.h"

#include <QComboBox>
#include <QStringList>

namespace velmora {

// How one lookup field is wired: the record's name field, the master
// dataset whose names it offers, and how a new name is added there.
struct LookupConfig {
    enum class Reopen {
        Statement,   // close, give the master dataset `reopenStatement`, open
        CloseOpen,   // close and open again with the statement it has
        OpenIfClosed // open it when it is not open; no reload
    };

    Dataset* record = nullptr; // Projekte or Aufgaben: the row being edited
    QString nameField;         // e.g. "Typ", "PrioBez", "ADelegiert"
    QString label;             // the field's label in messages, e.g. "Delegiert an"
    Dataset* master = nullptr; // e.g. &dm.Typen
    QString nameColumn;        // "Bezeichnung", or "Prio" for priorities
    QString extraColumn;       // set on an addition as well ("zuord" for types), or empty
    QVariant extraValue;       // its value (1 for types)
    Reopen reopen = Reopen::CloseOpen;
    QStringList reopenStatement; // for Reopen::Statement
};

// An editable combo box bound to a name field of the record being edited,
// offering the names of a master table with type-ahead completion, and
// asking to add a name that is not in its list when the focus leaves it.
class LookupBox : public QComboBox {
    Q_OBJECT
public:
    LookupBox(const LookupConfig& config, QWidget* parent = nullptr);

    const LookupConfig& config() const { return m_config; }

    // Reloads the list source from the master dataset as it stands (every
    // non-empty name once, letter case folded, first kept, dataset order,
    // the master's current row restored) and replaces the item list by it.
    // Called by an editor each time it is shown.
    void loadList();

    // The names the box offers now (the list source plus names added since).
    QStringList items() const;

    // Shows the bound field's value of the record's current row.
    void showRecordValue();

    // The exit check: run when the focus leaves the box (also callable
    // directly). Asks through the dialog seam; on Yes adds the name to the
    // master table; on Cancel puts the focus back into the box. A text the
    // record refused (too long for its field) is not offered for adding:
    // it is reported, and the focus goes back into the box.
    void exitCheck();

    // Why the record refused the box's text (too long for its field), or
    // empty when it holds it.
    QString refusal() const { return m_refusal; }
    // For Save: writes the box's text into the record once more; a text the
    // record refuses stops Save with the message and `notSaved` after it.
    void commit(const QString& notSaved);

signals:
    // Enter was pressed: the editor moves the focus on as Tab does.
    void enterPressed();

private:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // True when the box may be left; on false the caller puts the focus back.
    bool check();
    void writeField(const QString& text);
    void setRefusal(const QString& message);
    void replaceItems(const QStringList& names);
    void complete();
    void enterAction();
    void addToMaster(const QString& name);
    void reopenMaster();

    LookupConfig m_config;
    QStringList m_source;    // the names as last loaded from the master dataset
    QString m_refusal;       // the record's refusal of the text shown
    bool m_quiet = false;    // text set by the program: not written into the record
    bool m_writing = false;  // the record changes because this box writes into it
    bool m_checking = false; // the exit check is running
};

// The six lookup fields of the project editor and the two of the task
// editor, configured as the program uses them.
class Tdm;
LookupConfig projectTypeLookup(Tdm& dm);        // PrTyp: Typ, Typen, zuord 1
LookupConfig projectClientLookup(Tdm& dm);      // PrAuftraggeber
LookupConfig projectCategoryLookup(Tdm& dm);    // PrKatBez
LookupConfig projectPriorityLookup(Tdm& dm);    // PrPrio
LookupConfig projectStatusLookup(Tdm& dm);      // PrStatus
LookupConfig projectResponsibleLookup(Tdm& dm); // PrVerantw
LookupConfig taskPriorityLookup(Tdm& dm);       // APrio
LookupConfig taskDelegateLookup(Tdm& dm);       // ADelegiert

} // namespace velmora
