#pragma once

#include "dateedit.h"
#include "lookupfield.h"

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
class TForm3 : public QWidget {
    Q_OBJECT
public:
    // The main window is the one the editor centres on and gives back;
    // projectPageBar is the "Erledigt:" bar of its project page.
    TForm3(Tdm& dm, QWidget* mainWindow, QProgressBar* projectPageBar);
    ~TForm3() override;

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
    // Buttons
    QPushButton* AdvGlowButton2 = nullptr; // "&Speichern"
    QPushButton* AdvGlowButton1 = nullptr; // "A&bbrechen"

    // Handlers.
    void FormShow();
    void AdvGlowButton2Click(); // Save
    void AdvGlowButton1Click(); // Cancel
    void PrerledigtPChange();
    // Ctrl+S and Ctrl+B; true when the key was one of them.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // The tab width of the remarks, in characters; 0 or less keeps the default.
    void setTabWidth(int characters);

    QList<LookupBox*> lookupBoxes() const;

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A text box bound to a column of the current project.
    struct Binding {
        QLineEdit* edit;
        QString field;
        QString label;
        bool amount;
    };

    void buildUi();
    void bind(QLineEdit* edit, const QString& field, const QString& label, bool amount);
    void userEdited(const Binding& b);
    void write(const Binding& b);
    void markInvalid(QLineEdit* edit, const QString& message);
    void showRecord();
    void writeDate(const DateEdit* picker, const QString& field, const QString& label);
    void giveBackMainWindow();

    Tdm& m_dm;
    QWidget* m_mainWindow;
    QProgressBar* m_projectPageBar;
    QList<Binding> m_bindings;
    qreal m_defaultTabDistance = 80;
    bool m_loading = false;
};

} // namespace velmora
