#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace velmora {

// Where a database on a PostgreSQL server is found: the connection file a
// database folder holds in place of VelmoraData.mdb. One libpq connection
// parameter per line ("host = db.buero.local"), blank lines and lines
// starting with "#" ignored, as is everything from a "#" after blank space
// ("host = db  # der Server"); a UTF-8 byte-order mark is allowed. It names
// the server ("host", never empty, no empty entry in a list) and no
// password: that comes from each user's own ~/.pgpass (or the server's
// usual sign-in), never from the shared folder.
class ServerConfig {
public:
    using Parameter = QPair<QString, QString>;

    static QString fileName(); // "VelmoraServer.conf"
    static QString filePathIn(const QString& folder);
    static bool presentIn(const QString& folder);

    // Throws DbError with a German message naming the file and the line.
    static ServerConfig readFile(const QString& path);
    // A connection string as libpq takes it ("host=… dbname=…" or a
    // postgresql:// address), given on a command line. It must name what
    // a connection file must name; one that names a password is refused
    // without being repeated.
    static ServerConfig fromConnectionString(const QString& text);

    // The text with every password it may hold ("password=…", the one of a
    // postgresql:// address) replaced by "***": for messages that repeat
    // what a user typed.
    static QString withoutPasswords(QString text);
    // Whether the text names a password, also percent-encoded.
    static bool namesPassword(const QString& text);

    // Writes the file, replacing nothing: throws DbError when it exists.
    void writeFile(const QString& path) const;

    const QList<Parameter>& parameters() const { return m_parameters; }
    QString value(const QString& keyword) const;
    // Sets one parameter, in place of the one it replaces.
    void setValue(const QString& keyword, const QString& value);
    void removeValue(const QString& keyword);
    // The parameters as one libpq connection string, with what a
    // workstation needs added where the file leaves it open: a short
    // connect timeout, the program's name, keep-alives. The user's own
    // protection settings (TLS, channel binding) replace the file's. With
    // a server number, only that one of the servers "host" lists. Throws
    // DbError when the settings demand TLS (sslmode require, verify-ca,
    // verify-full; channel_binding require) and the libpq this program
    // runs with has none (the Windows build): never weakened silently.
    QString connectionString(int server = -1) const;
    // The servers "host" lists, in the order they are tried ("" for libpq's
    // default).
    QStringList servers() const;
    // The seconds connectionString() gives one server to answer: the
    // file's connect_timeout, at most 30; 5 when it names none or 0.
    int connectionTimeout() const;
    // The user's own settings for how the sign-in is protected (group
    // "Datenbankserver": sslmode, channel_binding, sslrootcert, sslcrl,
    // sslcert, sslkey).
    static QList<Parameter> protection();
    // "„velmora“ auf dem Server „db.buero.local:5432“"
    QString displayName() const;

private:
    void refuseUnavailableTls(const QList<Parameter>& own) const;
    static void check(const QString& keyword, const QString& value, const QString& origin);
    // A database and a server are named.
    void requireComplete(const QString& origin) const;
    QList<Parameter> m_parameters;
};

} // namespace velmora
