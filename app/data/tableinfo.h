#pragma once

#include <QString>
#include <QVector>

namespace velmora {

enum class FieldType { AutoNumber, Text, Memo, Integer, DateTime, Currency, Boolean, Other };

struct ColumnInfo {
    QString name;
    FieldType type = FieldType::Other;
    int size = 0; // character limit of a text column
    bool notNull = false;
    bool primaryKey = false;
};

struct TableInfo {
    QString name;
    QVector<ColumnInfo> columns;
    int keyColumn = -1; // index of the auto-number key, or -1

    int indexOf(const QString& column) const; // without regard to case
};

} // namespace velmora
