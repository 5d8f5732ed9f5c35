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

#include <functional>

namespace velmora {

class Tdm;

// The task editor: one row of Aufgaben, always the current row of the
// Aufgaben dataset, which the task commands and the follow-up list put into
// insert or edit state before they show the window. Save checks the task's
// period against the current project's, writes the four dates and posts
// the row; Cancel discards it. Both hide the window and give the main
// window back.
//
// Created once and reused; no caption buttons, fixed size, not modal.
// Ctrl+S saves and Ctrl+B cancels wherever the focus is.
class TForm5 : public QWidget {
    Q_OBJECT
public:
    // What the editor needs of the main window after a save.
    struct FollowUp {
        std::function<void()> updateWV;     // rebuilds the follow-up list and shows or hides its panel
        std::function<bool()> panelVisible; // the follow-up panel is shown
    };

    TForm5(Tdm& dm, QWidget* mainWindow, FollowUp followUp);
    ~TForm5() override;

    // Task data
    QFrame* PN_Aufgabe = nullptr;
    QLineEdit* ABezeichnung = nullptr;
    LookupBox* APrio = nullptr;
    LookupBox* ADelegiert = nullptr;
    QLineEdit* AVermerk = nullptr;
    DateEdit* AVon = nullptr;
    DateEdit* ABis = nullptr;
    DateEdit* AWV = nullptr;
    QSpinBox* AerledigtP = nullptr;
    QProgressBar* AdvProgressBar1 = nullptr;
    DateEdit* AErledigt = nullptr;
    // Remarks
    QFrame* PN_Bemerkungen = nullptr;
    QPlainTextEdit* ABeschreibung = nullptr;
    // Buttons
    QPushButton* AdvGlowButton2 = nullptr; // "&Speichern"
    QPushButton* AdvGlowButton1 = nullptr; // "A&bbrechen"

    // Handlers.
    void FormShow();
    void AdvGlowButton2Click(); // Save
    void AdvGlowButton1Click(); // Cancel
    void AerledigtPChange();
    // Ctrl+S and Ctrl+B; true when the key was one of them.
    bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

    // The tab width of the remarks, in characters; 0 or less keeps the default.
    void setTabWidth(int characters);

    QList<LookupBox*> lookupBoxes() const { return {APrio, ADelegiert}; }

    // The caption for a task of the named project: the name in single
    // quotes, each quote inside it doubled.
    static QString captionFor(const QString& projectName);

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Binding {
        QLineEdit* edit;
        QString field;
        QString label;
    };

    void buildUi();
    void bind(QLineEdit* edit, const QString& field, const QString& label);
    void write(const Binding& b);
    void markInvalid(QLineEdit* edit, const QString& message);
    void showRecord();
    // The picker's date; a text that is no date stops Save with a message.
    static std::optional<QDate> pickerDate(const DateEdit* picker, const QString& label);
    void storeDate(const QString& field, const std::optional<QDate>& date);
    void giveBackMainWindow();

    Tdm& m_dm;
    QWidget* m_mainWindow;
    FollowUp m_followUp;
    QList<Binding> m_bindings;
    qreal m_defaultTabDistance = 80;
    bool m_loading = false;
    bool m_percentChanged = false;
};

} // namespace velmora
