/*
 * Packs a row of a result into one block of bytes and reads single values back out. A Writer is
 * started with the number of columns, given a value for each and emptied with take(); it can then
 * start the next row. raw() and read() find a value through its offset at the front of the block,
 * and the tag there tells how to read the payload. The column asked for has to be one the row was
 * started with and given a value for.
 */
#pragma once

#include "data/tableinfo.h"
#include "data/values.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <cmath>
#include <cstring>
#include <vector>

namespace velmora {

// A row is held as one packed block: a table of value offsets, then each
// value as a tag byte and its payload. Reading ten thousand rows then costs
// ten thousand allocations instead of one per text value, and a value
// becomes a QVariant only when something asks for it.
namespace packed {

enum Tag : char { Null = 0, Int = 1, Real = 2, Text = 3, Blob = 4 };

class Writer {
public:
    void start(int columns)
    {
        // Clearing keeps the memory already allocated, so a Writer used for many rows seldom has
        // to allocate again.
        m_data.clear();
        // Four bytes of offset per column. With two columns the first value starts at byte 8; if
        // it is an integer it takes 1 + 8 bytes, and the next starts at 17.
        m_data.resize(static_cast<size_t>(columns) * 4);
    }
    void null(int column) { beginValue(column, Null); }
    void integer(int column, qint64 v)
    {
        beginValue(column, Int);
        put(&v, 8);
    }
    void real(int column, double v)
    {
        beginValue(column, Real);
        put(&v, 8);
    }
    // The length goes before the data and no terminator follows, so zero bytes inside are kept,
    // and an empty text stays distinct from NULL.
    void bytes(int column, Tag tag, const char* data, int size)
    {
        beginValue(column, tag);
        const qint32 n = size;
        put(&n, 4);
        put(data, static_cast<size_t>(size));
    }
    void variant(int column, const QVariant& v)
    {
        if (!v.isValid() || v.isNull()) {
            null(column);
        } else if (v.metaType() == QMetaType::fromType<Currency>()) {
            // Stored as the bare count of units. The row does not record that it was an amount;
            // read() makes it one again only when asked for FieldType::Currency.
            integer(column, v.value<Currency>().units);
        } else if (v.metaType() == QMetaType::fromType<bool>()) {
            integer(column, v.toBool() ? 1 : 0);
        } else if (v.metaType() == QMetaType::fromType<double>()) {
            real(column, v.toDouble());
        } else if (v.metaType() == QMetaType::fromType<int>() || v.metaType() == QMetaType::fromType<qlonglong>()) {
            integer(column, v.toLongLong());
        } else if (v.metaType() == QMetaType::fromType<QByteArray>()) {
            const QByteArray b = v.toByteArray();
            bytes(column, Blob, b.constData(), static_cast<int>(b.size()));
        } else {
            // Types without a case of their own are stored as their text form.
            const QByteArray b = v.toString().toUtf8();
            bytes(column, Text, b.constData(), static_cast<int>(b.size()));
        }
    }
    QByteArray take() const { return QByteArray(m_data.data(), static_cast<qsizetype>(m_data.size())); }

private:
    void beginValue(int column, Tag tag)
    {
        // The offset goes into the column's own slot, so columns may be written in any order.
        const auto offset = static_cast<quint32>(m_data.size());
        std::memcpy(m_data.data() + static_cast<size_t>(column) * 4, &offset, 4);
        m_data.push_back(char(tag));
    }
    void put(const void* p, size_t n)
    {
        const auto* c = static_cast<const char*>(p);
        m_data.insert(m_data.end(), c, c + n);
    }

    std::vector<char> m_data;
};

// One value as the row holds it, without any conversion: for code that
// passes values on to another database unchanged.
struct RawValue {
    Tag tag = Null;
    qint64 integer = 0;         // Int
    double real = 0;            // Real
    const char* data = nullptr; // Text, Blob (not terminated)
    int size = 0;
};

inline RawValue raw(const QByteArray& row, int column)
{
    quint32 offset = 0;
    // Copied with memcpy because values follow each other without padding, so a number may start
    // at any address.
    std::memcpy(&offset, row.constData() + column * 4, 4);
    const char* p = row.constData() + offset;
    RawValue v;
    v.tag = static_cast<Tag>(*p++);
    switch (v.tag) {
    case Null:
        break;
    case Int:
        std::memcpy(&v.integer, p, 8);
        break;
    case Real:
        std::memcpy(&v.real, p, 8);
        break;
    case Text:
    case Blob: {
        qint32 n = 0;
        std::memcpy(&n, p, 4);
        // Points into the row's own bytes, without a copy: it is valid only while the row exists
        // unchanged.
        v.data = p + 4;
        v.size = n;
        break;
    }
    }
    return v;
}

// The tag says how the value was stored, type what the column is meant to hold; where they differ,
// the value is converted.
inline QVariant read(const QByteArray& row, int column, FieldType type)
{
    quint32 offset = 0;
    std::memcpy(&offset, row.constData() + column * 4, 4);
    const char* p = row.constData() + offset;
    const Tag tag = static_cast<Tag>(*p++);
    switch (tag) {
    case Null:
        return {};
    case Int: {
        qint64 v = 0;
        std::memcpy(&v, p, 8);
        switch (type) {
        case FieldType::AutoNumber:
        case FieldType::Integer:
            return static_cast<int>(v);
        case FieldType::DateTime:
            // A date-time number without a fraction may be stored as an integer; callers still get
            // a double.
            return static_cast<double>(v);
        case FieldType::Currency:
            return QVariant::fromValue(Currency{v});
        case FieldType::Boolean:
            return v != 0;
        case FieldType::Text:
        case FieldType::Memo:
            return QString::number(v);
        case FieldType::Other:
            return static_cast<qlonglong>(v);
        }
        return static_cast<qlonglong>(v);
    }
    case Real: {
        double v = 0;
        std::memcpy(&v, p, 8);
        switch (type) {
        case FieldType::AutoNumber:
        case FieldType::Integer:
            return static_cast<int>(v);
        case FieldType::Currency:
            // The number is taken as units already and only rounded to a whole one: 12.5 becomes
            // 13.
            return QVariant::fromValue(Currency{static_cast<qint64>(std::llround(v))});
        case FieldType::Boolean:
            return v != 0;
        case FieldType::Text:
        case FieldType::Memo:
            return QString::number(v);
        default:
            return v;
        }
    }
    case Text:
    case Blob: {
        qint32 n = 0;
        std::memcpy(&n, p, 4);
        p += 4;
        // Bytes come back as such only for columns of type Other; otherwise they are read as UTF-8
        // text.
        if (tag == Blob && type == FieldType::Other)
            return QByteArray(p, n);
        const QString text = QString::fromUtf8(p, n);
        switch (type) {
        case FieldType::AutoNumber:
        case FieldType::Integer:
            // Text that is not a number gives 0.
            return text.toInt();
        case FieldType::DateTime:
            return text.toDouble();
        case FieldType::Boolean:
            return text.toInt() != 0;
        default:
            return text;
        }
    }
    }
    return {};
}

} // namespace packed

// A statement's result as packed rows.
struct PackedResult {
    // In column order: the name at position i belongs to column i of the rows.
    QStringList names;
    QVector<QByteArray> rows;
};

} // namespace velmora
