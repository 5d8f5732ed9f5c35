#include "data/values.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace velmora {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

namespace oledate {

double fromDate(const QDate& date)
{
    return static_cast<double>(kEpoch.daysTo(date));
}

double fromTime(const QTime& time)
{
    return static_cast<double>(time.msecsSinceStartOfDay()) / kMsPerDay;
}

double fromDateTime(const QDateTime& dateTime)
{
    return fromDate(dateTime.date()) + fromTime(dateTime.time());
}

QDate toDate(double value)
{
    // Negative values count whole days backwards but their fraction still
    // runs forward from midnight, so the day is the value cut toward zero.
    return kEpoch.addDays(static_cast<qint64>(std::trunc(value)));
}

QTime toTime(double value)
{
    const qint64 ms = static_cast<qint64>(std::llround(std::fabs(value) * kMsPerDay)) % kMsPerDay;
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
}

QDateTime toDateTime(double value)
{
    return QDateTime(toDate(value), toTime(value));
}

double now()
{
    return fromDateTime(QDateTime::currentDateTime());
}

bool hasTime(double value)
{
    return toTime(value).msecsSinceStartOfDay() != 0;
}

bool inRange(double value)
{
    static const double first = fromDate(QDate(100, 1, 1));
    static const double last = fromDate(QDate(9999, 12, 31)) + 1;
    // Before 1899-12-30 the whole days count backwards from the fraction's
    // day: -1.5 is 29 December at noon, so the earliest day reaches one
    // further down.
    return value > first - 1 && value < last;
}

} // namespace oledate

QString showtime(double days)
{
    // Time of day to the millisecond, rounded half to even.
    const double scaled = days * static_cast<double>(kMsPerDay);
    const double rounded = std::nearbyint(scaled); // default rounding mode: to nearest, ties to even
    const double magnitude = std::fabs(rounded);
    const qint64 msOfDay = static_cast<qint64>(std::fmod(magnitude, static_cast<double>(kMsPerDay)));
    qint64 hours = msOfDay / 3600000;
    const qint64 minutes = (msOfDay / 60000) % 60;
    // Whole days are counted from the same rounded value: a total a hair
    // below a whole day (a date plus a time minus another) rounds up to
    // midnight and must then count that day too, or 24 hours go missing.
    if (days > 0)
        hours += 24 * static_cast<qint64>(magnitude / static_cast<double>(kMsPerDay));
    QString text = hours < 10 ? QStringLiteral("0") + QString::number(hours) : QString::number(hours);
    text += QLatin1Char(':');
    text += minutes < 10 ? QStringLiteral("0") + QString::number(minutes) : QString::number(minutes);
    return text;
}

std::optional<Currency> Currency::parse(const QString& input)
{
    QString text = input.trimmed();
    if (text.endsWith(QChar(0x20AC))) // euro sign
        text.chop(1);
    text = text.trimmed();
    static const QRegularExpression re(QStringLiteral(R"(^([+-]?)(\d{1,3}(?:\.\d{3})+|\d+)(?:,(\d+))?$)"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const bool negative = m.captured(1) == QLatin1String("-");
    QString whole = m.captured(2);
    whole.remove(QLatin1Char('.'));
    QString fraction = m.captured(3);
    // Trailing zeros beyond four places change nothing; other digits would be lost.
    while (fraction.size() > 4 && fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (fraction.size() > 4)
        return std::nullopt;
    while (fraction.size() < 4)
        fraction += QLatin1Char('0');
    bool ok = false;
    const qulonglong wholeValue = whole.toULongLong(&ok);
    constexpr qulonglong kMaxWhole = static_cast<qulonglong>(std::numeric_limits<qint64>::max() / kScale);
    if (!ok || wholeValue > kMaxWhole)
        return std::nullopt;
    const qint64 units = static_cast<qint64>(wholeValue) * kScale + fraction.toLongLong();
    if (units < 0) // overflow into the sign
        return std::nullopt;
    return Currency{negative ? -units : units};
}

std::optional<Currency> Currency::fromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The shortest text that reads back as the same double is the number
    // the caller wrote; it decides about the decimal places, exactly.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (text.size() > 40)
        return std::nullopt; // far beyond the range
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return parse(text);
}

std::optional<Currency> Currency::fromWhole(qint64 value)
{
    constexpr qint64 kMaxWhole = std::numeric_limits<qint64>::max() / kScale;
    if (value > kMaxWhole || value < -kMaxWhole)
        return std::nullopt;
    return Currency{value * kScale};
}

namespace {
QString formatUnits(qint64 units, bool grouping)
{
    const bool negative = units < 0;
    const quint64 magnitude = negative ? static_cast<quint64>(-(units + 1)) + 1 : static_cast<quint64>(units);
    const quint64 whole = magnitude / Currency::kScale;
    quint64 fraction = magnitude % Currency::kScale;
    QString digits = QString::number(whole);
    if (grouping) {
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char('.'));
    }
    QString frac = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
    // Two decimal places at least, more only where the amount has them.
    while (frac.size() > 2 && frac.endsWith(QLatin1Char('0')))
        frac.chop(1);
    return (negative ? QStringLiteral("-") : QString()) + digits + QLatin1Char(',') + frac;
}
} // namespace

QString Currency::toString() const
{
    return formatUnits(units, true) + QStringLiteral(" \u20AC");
}

QString Currency::toEditText() const
{
    return formatUnits(units, false);
}

QString shortDateFormat()
{
    QString format = QLocale().dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return format;
}

} // namespace velmora
