#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace velmora {

class OfficeDetailsPage;
class Options;

// "Einstellungen": refresh interval, tab width of the remarks fields and colour
// scheme. Created once, hidden, and shown modally from the configuration menu.
class TForm12 : public QDialog {
    Q_OBJECT
public:
    // The dialog shows and saves `options`; `owner` is the window it is centred on.
    TForm12(Options& options, QWidget* owner);

    QLineEdit* ARefresh = nullptr;      // minutes between automatic refreshes
    QLineEdit* Tabstop = nullptr;       // tab width
    QComboBox* FarbSchema = nullptr;    // colour scheme
    QSpinBox* BudgetKnapp = nullptr;    // budget tight from this share used, in percent
    QSpinBox* Verzug = nullptr;         // behind plan from this lead of time over work, in points
    QPushButton* BTN_Save = nullptr;    // "&Speichern"
    QPushButton* BTN_Cancel = nullptr;  // "A&bbrechen"
    OfficeDetailsPage* Buero = nullptr; // the second tab, "Büro"

    // Fills the fields from the current settings.
    void prepare();
    // "Einstellungen": fills the fields, centres the dialog and shows it modally.
    void FormOpen();

    void FarbSchemaChange(int index);
    void BTN_SaveClick();
    void BTN_CancelClick();

    // Escape cancels, as "A&bbrechen" does.
    void reject() override;

private:
    Options& m_options;
};

} // namespace velmora
