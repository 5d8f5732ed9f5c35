#pragma once

#include "data/dberror.h"
#include "data/packedrow.h"
#include "data/tableinfo.h"

#include <QString>
#include <QVariant>
#include <QVector>

namespace velmora {

enum class Engine { SQLite, PostgreSQL };

// One open connection to a database of one kind. Database holds one of
// these and keeps everything above the data layer unaware of which.
//
// Values are bound as the data layer holds them (null as an invalid
// QVariant, integers, doubles, texts); every failure is a DbError in German.
class Backend {
public:
    virtual ~Backend() = default;

    virtual Engine engine() const = 0;
    // The database as messages name it: „VelmoraData.mdb“, or the database
    // and its server.
    virtual QString displayName() const = 0;
    virtual bool isOpen() const = 0;
    virtual void close() noexcept = 0;

    // Names of the tables present (any letter case) and the layout of one.
    virtual QStringList tableNames() = 0;
    // Settings the connection needs once the tables are known to be there.
    virtual void settle() {}
    virtual TableInfo readTable(const QString& name) = 0;

    // One statement that returns no rows; the number of rows it changed.
    virtual int exec(const QString& sql, const QVariantList& values) = 0;
    // One statement's whole result, read at once.
    virtual PackedResult read(const QString& sql, const QVariantList& values, const QString& context) = 0;

    // The outermost transaction. begin waits for other writers (up to the
    // busy timeout) so that what is read inside it stays true until commit.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() noexcept = 0;

    // How long a statement waits for another workstation; how often it had to.
    virtual void setBusyTimeout(int milliseconds) = 0;
    virtual int waits() const = 0;

    // The comparison that is true for two equal values and for two nulls.
    virtual QString sameValueOperator() const = 0;
    // The key the last insert on this connection was given, as SQL.
    virtual QString lastKeyExpression() const = 0;
};

} // namespace velmora
