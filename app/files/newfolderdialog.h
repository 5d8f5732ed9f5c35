#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QPushButton;

namespace velmora {

// "Neuer Ordner": one text field for the name of the folder to create
// below the folder the file list shows; nested levels are typed with "\"
// or "/". A window of its own, created once and reused: while it is shown
// the main window is disabled, which makes it modal without being so itself.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    // `create` makes the folder for the typed text; it throws when the
    // folder cannot be made, and the dialog then stays open.
    TForm4(QWidget* mainWindow, std::function<void(const QString& text)> create);

    QLineEdit* Edit1 = nullptr;
    QPushButton* BTN_Erstellen = nullptr; // "&Erstellen", the default button
    QPushButton* BTN_Abbrechen = nullptr; // "A&bbrechen"

    // "&Neuer Ordner": disables the main window, empties the field, shows the dialog.
    void FormOpen();
    void BTN_ErstellenClick();
    void BTN_AbbrechenClick();

    void setVisible(bool visible) override;
    void reject() override;

private:
    void giveBackMainWindow();

    QWidget* m_mainWindow;
    std::function<void(const QString&)> m_create;
};

} // namespace velmora
