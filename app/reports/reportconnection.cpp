/*
 * Presents a dataset to a report as rows of text and numbers, with an optional extra column placed
 * after the dataset's own fields. beginRun() must come before the rows are read, since it captures
 * the text that column shows in every row. A closed dataset counts as having no rows and no fields
 * of its own.
 */
#include "reports/reportconnection.h"

#include "data/values.h"

namespace velmora {

namespace {

// Effort durations are lengths of time, never dates.
bool isDuration(const QString& field)
{
    return field.compare(QLatin1String("Aufwand"), Qt::CaseInsensitive) == 0 ||
           field.compare(QLatin1String("AGesamtZeit"), Qt::CaseInsensitive) == 0;
}

} // namespace

ReportConnection::ReportConnection(const QString& name, Dataset& dataset, const QString& extraColumn,
                                   std::function<QString()> extraText)
    : m_name(name), m_dataset(dataset), m_extraColumn(extraColumn), m_extraText(std::move(extraText))
{
}

void ReportConnection::beginRun()
{
    // Captured once, so a change to the source text during the run does not reach the rows.
    m_extra = m_extraText ? m_extraText() : QString();
}

QStringList ReportConnection::fieldNames() const
{
    QStringList names;
    if (m_dataset.isOpen()) {
        for (int i = 0; i < m_dataset.fieldCount(); ++i)
            names << m_dataset.fieldName(i);
    }
    if (!m_extraColumn.isEmpty())
        names << m_extraColumn;
    return names;
}

int ReportConnection::fieldIndex(const QString& name) const
{
    // Checked first, so the extra column hides a dataset field of the same name. With 12 dataset
    // fields, numbered 0 to 11, it gets index 12.
    if (!m_extraColumn.isEmpty() && name.compare(m_extraColumn, Qt::CaseInsensitive) == 0)
        return m_dataset.isOpen() ? m_dataset.fieldCount() : 0;
    return m_dataset.isOpen() ? m_dataset.fieldIndex(name) : -1;
}

int ReportConnection::rowCount() const
{
    return m_dataset.isOpen() ? m_dataset.recordCount() : 0;
}

int ReportConnection::currentRow() const
{
    return m_dataset.isOpen() ? m_dataset.recNo() : -1;
}

QString ReportConnection::text(int row, int field) const
{
    // This must precede the range check, which would reject the extra column's index as one past
    // the last field.
    if (isExtra(field))
        return m_extra;
    if (field < 0 || field >= m_dataset.fieldCount())
        return {};
    if (isDuration(m_dataset.fieldName(field))) {
        const QVariant v = m_dataset.value(row, field);
        // A missing duration prints as blank, not as a zero length of time.
        return v.isValid() ? showtime(v.toDouble()) : QString();
    }
    // A list may show a date in its own way (the time list with colons);
    // on paper every date is the German short date.
    if (m_dataset.displayFormat(field) == Dataset::DisplayFormat::DayMonthYear) {
        const QVariant v = m_dataset.value(row, field);
        return v.isValid() ? oledate::toDate(v.toDouble()).toString(shortDateFormat()) : QString();
    }
    return m_dataset.displayText(row, field);
}

double ReportConnection::number(int row, int field) const
{
    if (isExtra(field) || field < 0 || field >= m_dataset.fieldCount())
        return 0;
    const QVariant v = m_dataset.value(row, field);
    // Currency carries its amount as units scaled by kScale; the cast before the division keeps
    // the fraction.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return static_cast<double>(v.value<Currency>().units) / Currency::kScale;
    return v.toDouble();
}

} // namespace velmora
