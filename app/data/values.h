#pragma once

#include <QDate>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QTime>

#include <optional>

namespace velmora {

// Date-time values are counted in days since 1899-12-30 at midnight; the
// fraction is the time of day. Dates, times of day and durations all use it.
namespace oledate {
double fromDate(const QDate& date);
double fromDateTime(const QDateTime& dateTime);
double fromTime(const QTime& time);
QDate toDate(double value);
QTime toTime(double value);
QDateTime toDateTime(double value);
double now();
// True when the value has a time of day (its fraction is not zero to the millisecond).
bool hasTime(double value);
// True when the value lies within the dates a date-time column holds: from
// 1 January 100 up to the end of 31 December 9999.
bool inRange(double value);
} // namespace oledate

// Renders an effort duration as hours (two digits at least, not limited to
// 24), a colon and two-digit minutes: 1.25 days give "30:00".
QString showtime(double days);

// A fixed-point amount with four decimal places, held as an integer of
// 1/10000 units, exactly as the database stores it.
struct Currency {
    qint64 units = 0;

    static constexpr qint64 kScale = 10000;
    friend bool operator==(Currency a, Currency b) { return a.units == b.units; }

    // German number text: "1.234,5", "1234,56", "-3", with or without
    // thousands dots and a trailing euro sign. Refuses more than four
    // decimal places and values beyond the range.
    static std::optional<Currency> parse(const QString& text);
    // The decimal number a double stands for (its shortest form: 12.75 is
    // 12,75, not the binary value just below); nothing when that has more
    // than four decimal places or lies beyond the range.
    static std::optional<Currency> fromDouble(double value);
    // A whole amount; nothing beyond the range.
    static std::optional<Currency> fromWhole(qint64 value);
    // "1.234,50 €"
    QString toString() const;
    // "1234,50" as shown in an entry field
    QString toEditText() const;
};

// The short date format of the locale, always with a four-digit year.
QString shortDateFormat();

} // namespace velmora

Q_DECLARE_METATYPE(velmora::Currency)
