#pragma once

#include "data/database.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>

namespace velmora {

// A statement's result held in memory, with a current row that every window
// shares. Opening runs the statement and reads the whole result at once, so
// no read lock stays held while the rows are shown; closing and opening
// again shows what other workstations changed meanwhile.
//
// Rows are edited through a buffer (edit/append, setValue, post/cancel). A
// post writes only the changed columns and only where the row still holds
// the values read, so a change made elsewhere meanwhile is never overwritten.
//
// Field names are matched without regard to case. Null is an invalid QVariant;
// date-time columns read as double, currency as velmora::Currency, booleans
// as bool, integers as int.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum class DisplayFormat { Default, DayMonthYear, HourMinute, Duration };
    using Compute = std::function<QVariant(const Dataset&, int row)>;

    Dataset(Database& db, const QString& name, QObject* parent = nullptr);

    // --- statement
    void setSql(const QStringList& lines);
    void addSql(const QString& line);
    void clearSql();
    QStringList sql() const { return m_sql; }
    QString statement() const { return m_sql.join(QLatin1Char('\n')); }

    // --- calculated fields and display formats, declared once after creation
    void addCalcField(const QString& name, int size, Compute compute);
    void setDisplayFormat(const QString& field, DisplayFormat format);

    // --- open and close
    // With deferred, the rows are read only when something first asks for
    // them: a dataset opened for completeness costs nothing until used.
    void open(bool deferred = false);
    void close();
    // Closes and opens again in one step, reading the statement anew. The
    // current row stays the one with the same key (the next row still there
    // when it is gone); rows read exactly as before signal nothing, so the
    // lists do not repaint. When the reading fails (a lock held too long, a
    // broken connection), the rows and the current row read before stay as
    // they were, and the error is thrown; a dataset that was not open is
    // simply opened.
    void reopen();
    bool isOpen() const { return m_state != State::Inactive; }
    bool isFetched() const { return m_fetched; }
    // Runs the statement as a command (delete, update); the dataset stays closed.
    int execSql();

    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }

    // --- rows
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int recNo() const; // current row, -1 when there is none
    bool eof() const;
    void first();
    void next();
    void prior();
    void last();
    void moveTo(int row);
    // Moves to the first row whose field equals the value; false leaves the current row.
    bool locate(const QString& field, const QVariant& value);

    // --- fields
    int fieldCount() const
    {
        ensureFetched();
        return static_cast<int>(m_fields.size());
    }
    int fieldIndex(const QString& name) const;
    QString fieldName(int index) const
    {
        ensureFetched();
        return m_fields.at(index).name;
    }
    FieldType fieldType(int index) const
    {
        ensureFetched();
        return m_fields.at(index).type;
    }
    bool hasField(const QString& name) const { return fieldIndex(name) >= 0; }
    bool isCalcField(int index) const
    {
        ensureFetched();
        return m_fields.at(index).calc >= 0;
    }
    DisplayFormat displayFormat(int index) const
    {
        ensureFetched();
        return m_fields.at(index).format;
    }

    QVariant value(const QString& field) const; // the current row, edit buffer included
    QVariant value(int row, int field) const;
    QString displayText(const QString& field) const; // as the lists show it
    QString displayText(int row, int field) const;
    bool isNull(const QString& field) const { return !value(field).isValid(); }

    // Only while editing. Refuses with a DbError, before anything changes,
    // a text longer than its column, a number that is none, an amount that
    // is no amount, or an auto-number.
    void setValue(const QString& field, const QVariant& value);
    // Only while editing: the value the field was read with (null on a new
    // row), and putting it back, so that a field the user left as it was
    // shown is neither written nor checked by post().
    QVariant originalValue(const QString& field) const;
    void resetValue(const QString& field);
    // The character limit of a text field; 0 when it has none.
    int fieldSize(int index) const
    {
        ensureFetched();
        return m_fields.at(index).size;
    }

    // --- editing
    void edit(); // on an empty result this appends instead
    void append();
    void post();
    void cancel();
    void remove();

    // A post that finds its row changed elsewhere since it was read (or
    // gone) stores nothing and throws a DbError of kind Conflict. The row
    // being edited then holds what is stored now with the user's own
    // changes on top, and stays in edit state: a second post writes the
    // user's changes over the new state. conflict() tells which fields the
    // other workstation changed; conflictRowGone() that it deleted the row.
    struct ConflictField {
        QString field;
        QString before;            // as read when editing began
        QString theirs;            // as stored now
        QString yours;             // the user's entry
        bool yoursChanged = false; // the user changed this field as well
    };
    QVector<ConflictField> conflict() const { return m_conflict; }
    bool conflictRowGone() const { return m_conflictGone; }
    // While a row is being edited: whether its table holds it otherwise now
    // than when editing began (another workstation saved or deleted it).
    // Reads that one row.
    bool storedRowChanged() const;

    // Reads one row again from its table, so that it shows what is stored
    // now (a total another step wrote, a change made elsewhere). False when
    // the row is no longer there; a row being edited is left alone.
    bool refresh(int row);

    // The rows, the current row and the edit buffer as they are now. A post
    // or a remove that belongs to a larger transaction changes the rows at
    // once; when that transaction fails, restore() puts them back, so the
    // dataset never shows what was not stored and the user's entries are
    // still being edited.
    struct Checkpoint {
        QVector<QByteArray> rows;
        int current = -1;
        State state = State::Inactive;
        QVector<QVariant> buffer;
        QVector<QVariant> original;
        int returnRow = -1;
    };
    Checkpoint checkpoint() const;
    void restore(const Checkpoint& checkpoint);

    QString name() const { return m_name; }
    Database& database() const { return m_db; }
    // The one table rows are written to; empty when there is none.
    QString baseTable() const
    {
        ensureFetched();
        return m_baseTable;
    }

signals:
    void opened();
    void closed();
    void rowsReset();         // the set of rows changed (open, close, append, remove)
    void rowChanged(int row); // values of one row changed (post, edit buffer)
    void afterScroll();       // the current row moved
    void stateChanged();

private:
    struct Field {
        QString name;
        FieldType type = FieldType::Other;
        int size = 0;
        int tableColumn = -1; // column of the base table, -1 when not updatable
        int calc = -1;        // index into m_calcFields for calculated fields
        DisplayFormat format = DisplayFormat::Default;
    };
    struct CalcField {
        QString name;
        int size;
        Compute compute;
    };

    void ensureFetched() const;
    void fetch() const;
    // The field whose value identifies a row across reloads, or -1.
    int placeKeyField() const;
    bool sameFieldNames(const QVector<Field>& fields) const;
    void resolveFields(const QStringList& names) const;
    QByteArray pack(const QVector<QVariant>& values) const;
    QVector<QVariant> unpack(int row) const;
    // The stored values of the row with this key, read from the base table.
    std::optional<QVector<QVariant>> readStored(const QString& where, const QVariantList& values) const;
    QVariant convertWrite(const Field& field, const QVariant& value) const;
    // After an update that found its row changed: see ConflictField.
    [[noreturn]] void takeOverStoredRow();
    static QVariant bindable(const QVariant& value);
    void requireBase() const;
    const TableInfo& base() const;
    void setState(State state);
    void scrollTo(int row);
    QString displayOf(const Field& f, const QVariant& v) const;

    Database& m_db;
    QString m_name;
    QStringList m_sql;
    QVector<CalcField> m_calcFields;
    QHash<QString, DisplayFormat> m_formats; // by lower-case name

    mutable QVector<Field> m_fields;
    mutable QString m_baseTable; // the one table rows are written to, or empty
    mutable int m_keyField = -1; // result column of the base table's key

    mutable bool m_fetched = false;
    mutable QVector<QByteArray> m_rows; // packed rows, see dataset.cpp
    mutable int m_current = -1;
    State m_state = State::Inactive;
    QVector<QVariant> m_buffer;        // the row being edited or inserted
    QVector<QVariant> m_original;      // its values as read
    int m_returnRow = -1;              // current row before an insert
    QVector<ConflictField> m_conflict; // of the last post that met one
    bool m_conflictGone = false;
};

} // namespace velmora
