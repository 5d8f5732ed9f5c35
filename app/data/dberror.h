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
    enum class Kind { General, Conflict, Locked, Validation, NotADatabase, ReadOnly, Missing, Full };

    explicit DbError(QString message, Kind kind = Kind::General)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_kind(kind)
    {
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
