#pragma once

#include "ui/dateedit.h"
#include "work/editorwindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace velmora {

class Tdm;

// The time-record editor: one row of PRZeiten, always the current row of
// the Time dataset, which the time commands put into insert or edit state
// before they show the window. It computes the record's effort from its
// dates and times while the user types, checks the period against the
// task's or the project's on Save, posts the row and brings the task and
// project totals up to date. Cancel discards the row.
//
// Created once and reused; no caption buttons, a fixed size, not modal;
// the main window is disabled while it is shown. Ctrl+S saves and Ctrl+B
// cancels wherever the focus is.
class TForm6 : public EditorWindow {
    Q_OBJECT
public:
    // showaufgaben reloads the main window's task list for the open project.
    TForm6(Tdm& dm, QWidget* mainWindow, std::function<void()> showaufgaben);

    QLineEdit* DBLUEdit1 = nullptr;         // "Bezeichnung:"
    QComboBox* DBLookupComboBox1 = nullptr; // "Zur Aufgabe:", the tasks of Aufgaben
    QToolButton* AdvGlowButton3 = nullptr;  // removes the task link
    QComboBox* Durchgef = nullptr;          // "Durchgeführt von:"
    QComboBox* GetADelegiert = nullptr;     // hidden: the names of the staff
    DateEdit* DatumVon = nullptr;
    QTimeEdit* AdvDateTimePicker1 = nullptr; // from time
    DateEdit* DatumBis = nullptr;
    QTimeEdit* AdvDateTimePicker2 = nullptr; // to time
    QLabel* Label3 = nullptr;                // the effort, as hours and minutes
    QPlainTextEdit* DBAdvMemo1 = nullptr;    // "Bemerkungen:"

    // Handlers.
    void FormShow() override;
    // The effort computation. False when it reported an end before the start.
    bool DatumVonExit();
    void AdvGlowButton3Click();          // remove the task link
    void AdvGlowButton2Click() override; // Save
    void AdvGlowButton1Click() override; // Cancel
    void saveClicked() override;

    // Set by the edit command while it puts a stored record into the
    // controls; the next effort computation clears it and does nothing else.
    void setLoading(bool loading) { m_loadingFlag = loading; }
    bool loading() const { return m_loadingFlag; }
    // The task number (as text) whose link was removed with the picture
    // button; the add command empties it.
    QString rememberedTask() const { return m_rememberedTask; }
    void clearRememberedTask() { m_rememberedTask.clear(); }

    // Puts dates and times into the unbound controls without running the
    // effort computation; a null time stands for 00:00.
    void setPeriod(const QString& fromDate, const QTime& fromTime, const QString& toDate, const QTime& toTime);
    void showEffort(const QString& text) { Label3->setText(text); }
    // The effort as the editor shows it; "nicht lesbar" for one that is no number.
    static QString effortText(const QVariant& days);
    void showEditedRow() override;
    QString fieldLabel(const QString& field) const override;

    // The row being added is the record of a running stopwatch, whose period
    // the controls show: saving it ends the stopwatch in the same transaction
    // (and asks first when it ran longer than a day); Cancel leaves it
    // running. A stopwatch started within its task's period is not asked
    // about an end after that period, as long as its dates stand.
    void endStopwatch(int id);
    int stopwatch() const { return m_stopwatch; }

signals:
    void stopwatchSaved(int id); // its record is stored and the stopwatch is gone
    void stopwatchKept(int id);  // the editor was cancelled: it runs on

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the effort was last computed from.
    struct Inputs {
        QString fromDate;
        QString toDate;
        QTime fromTime;
        QTime toTime;
        bool operator==(const Inputs&) const = default;
    };

    void buildUi();
    void showRecord();
    void showTask();
    void writeText(QLineEdit* edit, const QString& field, const QString& label, bool quietly);
    void chooseTask(int index);
    // A date or time field was left: computes the effort.
    void periodFieldLeft();
    // A time changed: computes unless the period is the one last computed.
    void periodChanged();
    // A date or time is being typed: shows the effort it gives so far.
    void previewEffort();
    Inputs currentInputs() const;
    void setEffort(double days);

    Tdm& m_dm;
    std::function<void()> m_showaufgaben;

    double m_from = 0; // the moments of the last computation
    double m_to = 0;
    double m_difference = 0;
    QString m_rememberedTask;
    QVariant m_formerTask; // the task of the record as it was stored
    bool m_loadingFlag = false;
    Inputs m_lastInputs;             // of the last computation (or of the record as loaded)
    bool m_computed = false;         // m_lastInputs holds something
    bool m_lastRefused = false;      // the last computation reported an end before the start
    int m_computations = 0;          // computations run, to see whether leaving a field ran one
    bool m_leavingTimeField = false; // a date or time field is being left
    bool m_quiet = false;            // controls filled by the program, not typed
    int m_stopwatch = 0;             // the stopwatch the record ends, or 0
    QString m_stopwatchFrom;         // the dates it put into the controls
    QString m_stopwatchTo;
};

} // namespace velmora
