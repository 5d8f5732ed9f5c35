#pragma once

#include <QDate>
#include <QLineEdit>
#include <optional>

class QCalendarWidget;
class QFrame;

namespace velmora {

// A date field of the editors: a line edit whose text is a date in the
// short date format of the locale, or empty for "no date", with a calendar
// that drops down from the button at its right (or with Alt+Down / F4).
// Choosing a day in the calendar writes it into the text and closes the
// calendar.
//
// The date-entry rule: when the focus leaves the field and its text is
// neither empty nor a date, the user is asked whether to clear it. Yes
// clears the text and lets the focus go on; No puts the focus back into
// the field, so it can only be left with a date, an empty text, or a Yes.
class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    // The date of the text, or nothing when the text is empty or no date.
    std::optional<QDate> date() const;
    // Writes the date in the short date format; an invalid date clears the text.
    void setDate(const QDate& date);
    bool isEmpty() const { return text().isEmpty(); }
    // True when the text is empty or a date.
    bool hasValidText() const;

    // The conversion the program uses for date texts: the locale's short
    // date format, with or without leading zeros in day and month.
    static std::optional<QDate> parse(const QString& text);
    static QString format(const QDate& date);

    // Opens or closes the drop-down calendar.
    void showCalendar();
    void hideCalendar();
    bool calendarVisible() const;
    QCalendarWidget* calendar() const { return m_calendar; }

    // Runs the date-entry rule now, as leaving the field does. Returns true
    // when the field may be left (its text is empty or a date, or the user
    // chose to clear it).
    bool checkOnLeave();

signals:
    // A day was chosen in the calendar.
    void dateChosen(const QDate& date);

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void chooseDay(const QDate& date);
    void takeFocusBack();

    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    bool m_checking = false;
};

} // namespace velmora
