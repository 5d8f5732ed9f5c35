#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace velmora {

// An error of the data layer. Its text is meant for the user: German, in the
// program's own voice, with the database's own words appended where they help.
class DbError : public std::exception {
public:
    // Full: the disk or the file-size limit left no room; nothing was written.
    // Connection: the database server cannot be reached, refused the login,
    // or the connection broke off; the next command connects again.
    enum class Kind { General, Conflict, Locked, Validation, NotADatabase, ReadOnly, Missing, Full, Connection };

    explicit DbError(QString message, Kind kind = Kind::General)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_kind(kind)
    {
    }

    // The disk or the file-size limit left no room.
    static DbError storageFull(const QString& context = {})
    {
        const QString text =
            QStringLiteral("Der Datenträger ist voll, oder die zulässige Dateigröße ist erreicht. Es wurde "
                           "nichts gespeichert.\n\nSchaffen Sie Platz auf dem Laufwerk der Datenbank (oder lassen "
                           "Sie die Grenze für die Dateigröße anheben) und versuchen Sie es dann noch einmal.");
        return DbError(context.isEmpty() ? text : context + QLatin1Char('\n') + text, Kind::Full);
    }

    const QString& message() const noexcept { return m_message; }
    Kind kind() const noexcept { return m_kind; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    Kind m_kind;
};

} // namespace velmora
