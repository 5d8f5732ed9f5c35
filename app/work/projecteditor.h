#pragma once

#include "masterdata/lookupfield.h"
#include "ui/dateedit.h"
#include "work/editorwindow.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

namespace velmora {

class Tdm;

// The project editor: one row of Projects, always the current row of the
// Projekte dataset, which the new and edit commands put into insert or
// edit state before they show the window. Save posts the row, Cancel
// discards it; both hide the window and give the main window back.
//
// The window is created once and reused. It has no caption buttons and a
// fixed size, is not modal, and expects the main window to be disabled
// while it is shown. Ctrl+S saves and Ctrl+B cancels wherever the focus is.
class TForm3 : public EditorWindow {
    Q_OBJECT
public:
    // The main window is the one the editor centres on and gives back;
    // projectPageBar is the "Erledigt:" bar of its project page.
    TForm3(Tdm& dm, QWidget* mainWindow, QProgressBar* projectPageBar);

    // Master data
    QFrame* PN_Stammdaten = nullptr;
    QLineEdit* PrNummer = nullptr;
    QLineEdit* PRBezeichnung = nullptr;
    LookupBox* PrTyp = nullptr;
    LookupBox* PrAuftraggeber = nullptr;
    LookupBox* PrKatBez = nullptr;
    LookupBox* PrPrio = nullptr;
    LookupBox* PrStatus = nullptr;
    LookupBox* PrVerantw = nullptr;
    // Remarks
    QFrame* PN_Bemerkungen = nullptr;
    QPlainTextEdit* DBAdvMemo1 = nullptr;
    // Dates and figures
    QFrame* PN_Daten = nullptr;
    DateEdit* Zeitvon = nullptr;
    DateEdit* ZeitBis = nullptr;
    QLineEdit* PrGesamtZeit = nullptr;
    QLineEdit* PrBudget = nullptr;
    QLineEdit* PrbenBudget = nullptr;
    QLineEdit* PrKM = nullptr;
    QSpinBox* PrerledigtP = nullptr;
    QProgressBar* AdvProgressBar1 = nullptr;
    DateEdit* PRErledigt = nullptr;
    QLineEdit* PrPreis = nullptr;

    // Handlers.
    void FormShow() override;
    void AdvGlowButton2Click() override; // Save
    void AdvGlowButton1Click() override; // Cancel
    void PrerledigtPChange();
    void showEditedRow() override;
    QString fieldLabel(const QString& field) const override;

    QList<LookupBox*> lookupBoxes() const;

private:
    void buildUi();
    void showRecord();
    void writeDate(const DateEdit* picker, const QString& field, const QString& label);

    Tdm& m_dm;
    QProgressBar* m_projectPageBar;
    bool m_loading = false;
    BoundLineEdits m_bindings; // the text boxes bound to columns of the current project
};

} // namespace velmora
