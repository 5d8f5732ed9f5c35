/*
 * Loads and saves the office's details in the table Buero. Both ways use the row with the lowest
 * ID, and empty values are stored as NULL, which loads as empty again. A missing table gives empty
 * details on loading but an error on saving.
 */
#include "data/officedetails.h"

#include "data/database.h"

#include <QVariantList>

namespace velmora {

namespace {

bool hasTable(Database& db)
{
    return db.isOpen() && db.table(QStringLiteral("Buero")) != nullptr;
}

QVariant orNull(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

OfficeDetails OfficeDetails::load(Database& db)
{
    OfficeDetails d;
    if (!hasTable(db))
        return d;
    const QVector<QVariantList> rows = db.select(QStringLiteral(
        "SELECT Name, Anschrift, Telefon, Email, Steuernummer, Logo, LogoFormat FROM Buero ORDER BY ID LIMIT 1"));
    if (rows.isEmpty())
        return d;
    const QVariantList& r = rows.first();
    d.name = r.value(0).toString();
    const QString address = r.value(1).toString();
    // Splitting an empty text would give a list with one empty line; the address stays an empty
    // list instead.
    if (!address.isEmpty())
        d.address = address.split(QLatin1Char('\n'));
    d.phone = r.value(2).toString();
    d.email = r.value(3).toString();
    d.taxNumber = r.value(4).toString();
    // The logo is kept as Base64 in a text column, so Latin-1 holds all its characters.
    d.logo = QByteArray::fromBase64(r.value(5).toString().toLatin1());
    d.logoFormat = d.logo.isEmpty() ? QString() : r.value(6).toString();
    return d;
}

void OfficeDetails::save(Database& db) const
{
    if (!hasTable(db))
        throw DbError(QStringLiteral("Die Datenbank %1 hat noch keine Tabelle für die Angaben des Büros. Sie wird "
                                     "angelegt, sobald ein Benutzer mit dem Recht, Tabellen anzulegen, die Datenbank "
                                     "öffnet.")
                          .arg(db.displayName()),
                      DbError::Kind::ReadOnly);
    // The order has to match the columns of both statements below; the UPDATE takes the ID as one
    // more value at the end.
    const QVariantList values = {orNull(name),
                                 orNull(address.join(QLatin1Char('\n'))),
                                 orNull(phone),
                                 orNull(email),
                                 orNull(taxNumber),
                                 logo.isEmpty() ? QVariant() : QVariant(QString::fromLatin1(logo.toBase64())),
                                 logo.isEmpty() ? QVariant() : QVariant(logoFormat)};
    Transaction t(db);
    // MIN over an empty table still returns a row, holding NULL, so NULL means that there is no
    // row to update.
    const QVariant id = db.selectValue(QStringLiteral("SELECT MIN(ID) FROM Buero"));
    if (id.isValid() && !id.isNull()) {
        QVariantList withId = values;
        withId << id;
        db.exec(QStringLiteral("UPDATE Buero SET Name = ?, Anschrift = ?, Telefon = ?, Email = ?, Steuernummer = ?, "
                               "Logo = ?, LogoFormat = ? WHERE ID = ?"),
                withId);
    } else {
        db.exec(QStringLiteral("INSERT INTO Buero (Name, Anschrift, Telefon, Email, Steuernummer, Logo, LogoFormat) "
                               "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                values);
    }
    t.commit();
}

} // namespace velmora
