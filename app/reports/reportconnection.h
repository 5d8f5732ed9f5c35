#pragma once

#include "data/dataset.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace velmora {

// A data connection of the report engine: hands a report the rows of one
// dataset, every field by name in the dataset's order, followed by an
// optional extra text column. The extra column's value is read once when a
// run starts and repeats in every row. The connection reads rows by number
// and never moves the dataset, so its current row stays where it was.
class ReportConnection {
public:
    ReportConnection(const QString& name, Dataset& dataset, const QString& extraColumn = QString(),
                     std::function<QString()> extraText = {});

    QString name() const { return m_name; }
    Dataset& dataset() const { return m_dataset; }
    QString extraColumn() const { return m_extraColumn; }

    // Reads the extra column's text for this run.
    void beginRun();

    // The field names, extra column last.
    QStringList fieldNames() const;
    int fieldIndex(const QString& name) const; // without regard to case; -1 when unknown
    int rowCount() const;
    int currentRow() const; // -1 when there is none

    // A field as the lists show it: German amounts, durations as hours and
    // minutes; dates always as German short dates ("24.03.2026").
    QString text(int row, int field) const;
    // A field as a number, for totals: days for durations, units for amounts.
    double number(int row, int field) const;

private:
    bool isExtra(int field) const { return !m_extraColumn.isEmpty() && field == m_dataset.fieldCount(); }

    QString m_name;
    Dataset& m_dataset;
    QString m_extraColumn;
    std::function<QString()> m_extraText;
    QString m_extra;
};

} // namespace velmora
