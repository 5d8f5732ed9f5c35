#pragma once

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QScrollArea;

namespace velmora {

class Dataset;
class DateEdit;
struct ChangeSet;

// What the project, task and time editors have in common: a dialog of the
// main window, kept above it, with no caption buttons and a fixed size,
// created once and reused, shown centred over the main window while that
// one is disabled, and ended only by Save or Cancel, which give the main
// window back; closing it from the title bar is Cancel. Ctrl+S saves and
// Ctrl+B cancels wherever the focus is, also from an open drop-down list or
// calendar. A click on "&Speichern" (or Alt+S) leaves the field being edited
// first, with the checks of leaving it; Ctrl+S saves without leaving it.
class EditorWindow : public QWidget {
    Q_OBJECT
public:
    ~EditorWindow() override;

    // Buttons, made by saveCancelButtons().
    QPushButton* AdvGlowButton2 = nullptr; // "&Speichern"
    QPushButton* AdvGlowButton1 = nullptr; // "A&bbrechen"

    // Handlers.
    virtual void FormShow() = 0;
    virtual void AdvGlowButton2Click() = 0; // Save
    virtual void AdvGlowButton1Click() = 0; // Cancel
    // Ctrl+S and Ctrl+B; true when the key was one of them.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
    // A click on "&Speichern" or its Alt+S: leaves the field being edited
    // (its leave checks run), then saves, unless a check kept the focus there.
    virtual void saveClicked();

    // The tab width of the remarks, in characters; 0 or less keeps the default.
    void setTabWidth(int characters);

    void setVisible(bool visible) override;

    // Marks a text box whose entry the record refused, the message as its
    // tool tip; an empty message clears the mark.
    static void markInvalid(QLineEdit* edit, const QString& message);

    // Another workstation changed rows: when it saved the row this editor
    // shows (dataset, in edit state), a notice at the top says so at once.
    // Save then meets the change and settles it as any conflict.
    void checkColleagueChange(const Dataset& dataset, const ChangeSet& changes);
    bool colleagueNoticeShown() const { return m_colleagueNotice && !m_colleagueNotice->isHidden(); }

protected:
    // The main window is the one the editor centres on and gives back.
    EditorWindow(QWidget* mainWindow, const QString& objectName);

    // The widget the editor lays its controls out on: inside a scroll area
    // that shows all of it where the screen has room (at 150 or 200 %, on a
    // small screen) and scrolls where it has not.
    QWidget* body();

    // A framed panel and a date picker wide enough for its date, named as given.
    static QFrame* panel(QWidget* parent, const char* name);
    static DateEdit* datePicker(QWidget* parent, const char* name);
    // A label whose control is `buddy`: a screen reader names the control by it.
    static QLabel* buddyLabel(QWidget* parent, const QString& text, QWidget* buddy);
    // Creates Save and Cancel, wired to their handlers, in a row at the right.
    QHBoxLayout* saveCancelButtons();
    // Called once the controls are built: remembers the remarks' default tab
    // width and starts watching the keys.
    void finishSetUp(QPlainTextEdit* remarks);
    // Hides the editor and enables, raises and activates the main window.
    void giveBackMainWindow();
    // Moves the focus from the field being edited to "&Speichern", as a
    // click on it does: the field's leave checks run. False when one of them
    // kept the focus in the field.
    bool leaveField();
    // The first step of every Save: each spin box and time field takes the
    // text typed into it as its value, as leaving it would.
    void takeTypedText();
    // A save found the row changed at another workstation meanwhile; the
    // dataset now holds the stored row with the user's entries on top.
    // Shows it in the controls, then which fields were changed there (as
    // read, as stored now, as typed) and asks: Yes saves the entries once
    // more, No discards them, Cancel goes on editing. `what` names the row
    // ("Das Projekt").
    void settleConflict(const Dataset& dataset, const QString& what);
    // Puts the row being edited into every control again.
    virtual void showEditedRow() = 0;
    // A column of the edited row by the label the editor shows it under (a
    // column it does not show, by what it holds), for the conflict question.
    virtual QString fieldLabel(const QString& field) const = 0;

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    QWidget* m_mainWindow;

    void hideEvent(QHideEvent* event) override;

private:
    // Shows the whole body where the screen has room, else as much as fits.
    void fitToScreen();

    QPlainTextEdit* m_remarks = nullptr;
    QWidget* m_body = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_colleagueNotice = nullptr;
    qreal m_defaultTabDistance = 80;
};

// Text boxes bound to columns of the current row of a dataset: written
// while the user types when the column takes the entry, marked when it
// does not, and checked once more at Save.
class BoundLineEdits {
public:
    // Nothing typed is written while `loading` is set (the editor filling
    // its controls).
    BoundLineEdits(QWidget* editor, Dataset& dataset, const bool& loading);

    // An amount is shown and typed as a currency; an empty box is null.
    void bind(QLineEdit* edit, const QString& field, const QString& label, bool amount = false);
    // Puts the row's values into the boxes and clears their marks.
    void show();
    // Writes every box; the first refused one is marked and stops Save with
    // its message and `notSaved` after it.
    void writeAll(const QString& notSaved);
    void clearMarks();

private:
    struct Binding {
        QLineEdit* edit;
        QString field;
        QString label;
        bool amount;
    };

    void write(const Binding& b);
    // The text a box shows for a value of its column.
    static QString shownText(const Binding& b, const QVariant& value);

    QWidget* m_editor;
    Dataset& m_dataset;
    const bool& m_loading;
    QList<Binding> m_bindings;
};

} // namespace velmora
