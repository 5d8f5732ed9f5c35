#pragma once

#include <QDate>
#include <QLineEdit>
#include <QTime>
#include <QVariant>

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
// clears the text and lets the focus go on (or, with
// setKeepsFocusWhenCleared, keeps it in the emptied field); No puts the
// focus back into the field, so it can only be left with a date, an empty
// text, or a Yes.
//
// A field that shows times as well (setTimeShown) takes a date followed by
// a time of day, "10.01.2024 14:30:00" or "10.01.2024 14:30", as well as a
// date alone.
//
// Typing a date over a date: the click that brings the focus into the field
// selects its whole text, as Tab does, so that a date typed next replaces
// it wherever the click went (a second click places the caret). While the
// text is a date in full ("10.01.2024", with or without its time), a
// character typed at the caret overtypes the one there, a separator steps
// over the one in its place and a digit over a separator, so that after
// Home a whole date typed replaces the one shown.
class DateEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DateEdit(QWidget* parent = nullptr);

    // The date of the text, or nothing when the text is empty or no date.
    std::optional<QDate> date() const;
    // The time of day typed after the date; nothing when there is none
    // (or the field does not show times).
    std::optional<QTime> timeOfDay() const;
    // Writes the date in the short date format; an invalid date clears the text.
    void setDate(const QDate& date);
    bool isEmpty() const { return text().isEmpty(); }
    // True when the text is empty or a date.
    bool hasValidText() const;

    // A field whose text was cleared by the date-entry rule's Yes keeps the
    // focus instead of letting it go on (off by default): the user sees
    // the empty field before anything goes on with it.
    void setKeepsFocusWhenCleared(bool keeps) { m_keepsFocusWhenCleared = keeps; }

    void setTimeShown(bool shown) { m_timeShown = shown; }
    bool timeShown() const { return m_timeShown; }
    // Shows a stored date-time value (days since 1899-12-30): its date, and
    // its time of day when it has one and the field shows times. An empty
    // value clears the text.
    void setStoredValue(const QVariant& value);
    // The text setStoredValue() shows for a value.
    QString storedText(const QVariant& value) const;

    // The conversion the program uses for date texts: the locale's short
    // date format, with or without leading zeros in day and month.
    static std::optional<QDate> parse(const QString& text);
    static QString format(const QDate& date);
    // A date, optionally followed by a blank and a time of day (hours and
    // minutes, with or without seconds).
    struct Moment {
        QDate date;
        std::optional<QTime> time;
    };
    static std::optional<Moment> parseMoment(const QString& text);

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
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void chooseDay(const QDate& date);
    // True when the text is a date written in full in the short date
    // format, followed by a full time when the field shows times.
    bool fullLayout() const;
    // Overtypes at the caret; false when the key is typed as usual.
    bool overtype(const QString& typed);
    std::optional<Moment> moment() const;

    QFrame* m_popup = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    bool m_checking = false;
    bool m_timeShown = false;
    bool m_keepsFocusWhenCleared = false;
    bool m_selectOnPress = false; // the focus came with a mouse press
};

} // namespace velmora
