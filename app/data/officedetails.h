#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velmora {

class Database;

// The office's own details, shown in the heading and footer of every
// report: kept in the one row of the table Buero, shared by every
// workstation of the database.
struct OfficeDetails {
    QString name;
    QStringList address; // the address lines
    QString phone;
    QString email;
    QString taxNumber;
    QByteArray logo;    // the file's bytes, or empty
    QString logoFormat; // "png" or "svg"

    bool operator==(const OfficeDetails&) const = default;

    // Empty details where the database lacks the table (a user who may not
    // add it opened an older database) or holds no row yet.
    static OfficeDetails load(Database& db);
    // Writes the row in one transaction. Throws DbError.
    void save(Database& db) const;
};

} // namespace velmora
