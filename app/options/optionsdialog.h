#pragma once

#include <QColor>
#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace velmora {

class TTMSForm1;
class OfficeDetailsPage;

// The seven colour schemes, in the order of the options dialog's list.
namespace colourschemes {
int count();
QString name(int index);
// Background of the main window's content panel.
QColor content(int index);
// Styles every window of the program at once: the application's palette
// and style sheet, which each window has from its creation on.
void apply(int index);
// The look of the options button under a scheme.
QString configButtonSheet(int index);
// The style sheet of the four lists: the same selection colours in every scheme.
QString listSheet();
} // namespace colourschemes

// "Optionen": refresh interval, tab width of the remarks fields and colour
// scheme. Created once, hidden, and shown modally from the configuration menu.
class TForm12 : public QDialog {
    Q_OBJECT
public:
    explicit TForm12(TTMSForm1& mainWindow);

    QLineEdit* ARefresh = nullptr;      // minutes between automatic refreshes
    QLineEdit* Tabstop = nullptr;       // tab width
    QComboBox* FarbSchema = nullptr;    // colour scheme
    QPushButton* BTN_Save = nullptr;    // "&Speichern"
    QPushButton* BTN_Cancel = nullptr;  // "A&bbrechen"
    OfficeDetailsPage* Buero = nullptr; // the second tab, "Büro"

    // Fills the fields from the main window's current values.
    void prepare();
    // "Einstellungen": fills the fields, centres the dialog and shows it modally.
    void FormOpen();

    void FarbSchemaChange(int index);
    void BTN_SaveClick();
    void BTN_CancelClick();

    // Escape cancels, as "A&bbrechen" does.
    void reject() override;

private:
    TTMSForm1& m_main;
};

} // namespace velmora
