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
class TForm5 : public EditorWindow {
    Q_OBJECT
public:
    // What the editor needs of the main window after a save.
    struct FollowUp {
        std::function<void()> updateWV;     // rebuilds the follow-up list and shows or hides its panel
        std::function<bool()> panelVisible; // the follow-up panel is shown
    };

    TForm5(Tdm& dm, QWidget* mainWindow, FollowUp followUp);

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

    // Handlers.
    void FormShow() override;
    void AdvGlowButton2Click() override; // Save
    void AdvGlowButton1Click() override; // Cancel
    void AerledigtPChange();
    void showEditedRow() override;
    QString fieldLabel(const QString& field) const override;

    QList<LookupBox*> lookupBoxes() const { return {APrio, ADelegiert}; }

    // The caption for a task of the named project: the name in single
    // quotes, each quote inside it doubled.
    static QString captionFor(const QString& projectName);

private:
    void buildUi();
    void showRecord();
    // The picker's date; a text that is no date stops Save with a message.
    static std::optional<QDate> pickerDate(const DateEdit* picker, const QString& label);
    void storeDate(const QString& field, const DateEdit* picker, const std::optional<QDate>& date);

    Tdm& m_dm;
    FollowUp m_followUp;
    bool m_loading = false;
    BoundLineEdits m_bindings; // the text boxes bound to columns of the current task
    bool m_percentChanged = false;
};

} // namespace velmora
