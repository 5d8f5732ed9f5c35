#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

typedef struct S_MdbTableDef MdbTableDef;

namespace velmora::jet {

// True when the file begins like a Jet database (the engine's own header),
// whatever its name and version.
bool isJetFile(const QString& path);

// The version a Jet file's header names; None when it is no Jet file.
enum class Version { None, Jet3, Jet4, Newer };
Version versionOf(const QString& path);

// A system error (errno) in German, for the end of a message: „keine
// Berechtigung (Zugriff verweigert)“.
QString systemErrorText(int error);

// What a value of an old database is, as the file stores it.
enum class Kind { Null, Integer, Real, Money, Text, Boolean, Other };

struct Value {
    Kind kind = Kind::Null;
    qint64 integer = 0; // Integer; Money in 1/10000; Boolean 0 or 1
    double real = 0;    // Real (a date-time, a floating number)
    QByteArray text;    // Text (UTF-8)
    bool dateTime = false;
};

struct Column {
    QString name;
    int type = 0; // the file's own type number
    int size = 0; // characters of a text column
    QString typeName() const;
};

class File;

// The rows of one table in the order the file keeps them, read straight
// from the pages: fixed values as their bits, texts and memos whole.
class TableReader {
public:
    TableReader(File& file, const QString& name);
    ~TableReader();
    TableReader(const TableReader&) = delete;
    TableReader& operator=(const TableReader&) = delete;

    const QString& name() const { return m_name; }
    const QVector<Column>& columns() const { return m_columns; }
    // The number of rows the table's definition records.
    qint64 declaredRows() const;
    // The next row's values in column order; false after the last. Throws
    // DbError naming the table when a page cannot be read or a row does not
    // hold together (a size or offset outside its page or row).
    bool next(QVector<Value>& row);

private:
    friend class File;
    TableReader(File& file, const QString& name, void* entry);
    void open(void* entry);
    [[noreturn]] void damaged(const QString& what) const;
    void readMemo(const unsigned char* header, int size, Value& value);
    static void decodeText(const unsigned char* data, size_t size, QByteArray& out);

    File& m_file;
    QString m_name;
    MdbTableDef* m_table = nullptr;
    QVector<Column> m_columns;
    qint64 m_read = 0;
    QByteArray m_scratch;
};

// An old database file, opened for reading only: nothing is ever written
// to it, not even a lock file.
class File {
public:
    // Throws DbError with a German message when the file cannot be opened,
    // is no Jet 4.0 database, or its structure does not hold together.
    explicit File(const QString& path);
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const QString& path() const { return m_path; }
    // The tables of the office's data, without the engine's own.
    QStringList tables() const { return m_tables; }
    // True when the file carries a database password (which Jet keeps in
    // its header; the data itself is not encrypted by it).
    bool hasPassword() const { return m_password; }

    struct Private; // the library's handle and what goes with it

private:
    friend class TableReader;
    [[noreturn]] void damaged(const QString& what) const;
    void readCatalog();

    QString m_path;
    std::unique_ptr<Private> d;
    QStringList m_tables;
    bool m_password = false;
};

} // namespace velmora::jet
