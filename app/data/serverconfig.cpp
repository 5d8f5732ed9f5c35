#include "data/serverconfig.h"

#include "data/dberror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <libpq-fe.h>

namespace velmora {

namespace {

// What a connection file may set. A password, a password file or anything
// that would let the shared folder steer the session beyond reaching the
// server is refused.
const QStringList& allowedKeywords()
{
    static const QStringList keywords = {
        QStringLiteral("host"),
        QStringLiteral("port"),
        QStringLiteral("dbname"),
        QStringLiteral("user"),
        QStringLiteral("service"),
        QStringLiteral("connect_timeout"),
        QStringLiteral("sslmode"),
        QStringLiteral("sslcert"),
        QStringLiteral("sslkey"),
        QStringLiteral("sslrootcert"),
        QStringLiteral("sslcrl"),
        QStringLiteral("gssencmode"),
        QStringLiteral("krbsrvname"),
        QStringLiteral("channel_binding"),
        QStringLiteral("target_session_attrs"),
        QStringLiteral("application_name"),
        QStringLiteral("keepalives"),
        QStringLiteral("keepalives_idle"),
        QStringLiteral("keepalives_interval"),
        QStringLiteral("keepalives_count"),
        QStringLiteral("tcp_user_timeout"),
    };
    return keywords;
}

// How a workstation protects its sign-in: these come from the user's own
// settings (group "Datenbankserver" of ~/.config/Quillfen/Velmora.conf)
// and, when the user names any of them, replace what the shared file says,
// so that a colleague who may write the folder cannot weaken them.
const QStringList& protectionKeywords()
{
    static const QStringList keywords = {
        QStringLiteral("sslmode"), QStringLiteral("channel_binding"), QStringLiteral("sslrootcert"),
        QStringLiteral("sslcrl"),  QStringLiteral("sslcert"),         QStringLiteral("sslkey"),
    };
    return keywords;
}

// The most seconds a workstation waits for one server to answer, whatever
// the file says (0 in libpq means for ever).
constexpr int kLongestConnectTimeout = 30;

QString quoted(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

} // namespace

QString ServerConfig::fileName()
{
    return QStringLiteral("VelmoraServer.conf");
}

QString ServerConfig::filePathIn(const QString& folder)
{
    return QDir(folder).filePath(fileName());
}

bool ServerConfig::presentIn(const QString& folder)
{
    return !folder.isEmpty() && QFileInfo(filePathIn(folder)).isFile();
}

void ServerConfig::check(const QString& keyword, const QString& value, const QString& origin)
{
    if (keyword == QLatin1String("passfile"))
        throw DbError(QStringLiteral("%1 nennt eine Passwortdatei („passfile“). Passwörter gehören nicht in den "
                                     "gemeinsamen Ordner: jeder Benutzer trägt sein Passwort in seine eigene Datei "
                                     "~/.pgpass ein.")
                          .arg(origin),
                      DbError::Kind::NotADatabase);
    if (keyword == QLatin1String("password") || keyword == QLatin1String("sslpassword"))
        throw DbError(QStringLiteral("%1 nennt ein Passwort („%2“). Passwörter gehören nicht in den gemeinsamen "
                                     "Ordner: jeder Benutzer trägt sein Passwort in seine eigene Datei ~/.pgpass "
                                     "ein.")
                          .arg(origin, keyword),
                      DbError::Kind::NotADatabase);
    if (keyword == QLatin1String("hostaddr"))
        throw DbError(QStringLiteral("%1 nennt „hostaddr“. Damit ginge die Anmeldung an eine andere Adresse als "
                                     "den Server, für den das Passwort hinterlegt ist; Velmora lässt das nicht zu. "
                                     "Nennen Sie den Server nur mit „host“.")
                          .arg(origin),
                      DbError::Kind::NotADatabase);
    if (!allowedKeywords().contains(keyword))
        throw DbError(QStringLiteral("%1 nennt die unbekannte Angabe „%2“. Erlaubt sind: %3.")
                          .arg(origin, keyword, allowedKeywords().join(QStringLiteral(", "))),
                      DbError::Kind::NotADatabase);
    // A value libpq would refuse only when connecting is named here, with
    // its line.
    static const QList<QPair<QString, QStringList>> choices = {
        {QStringLiteral("sslmode"),
         {QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"), QStringLiteral("require"),
          QStringLiteral("verify-ca"), QStringLiteral("verify-full")}},
        {QStringLiteral("channel_binding"),
         {QStringLiteral("disable"), QStringLiteral("prefer"), QStringLiteral("require")}},
        {QStringLiteral("gssencmode"),
         {QStringLiteral("disable"), QStringLiteral("prefer"), QStringLiteral("require")}},
    };
    for (const auto& [name, values] : choices) {
        if (keyword == name && !values.contains(value))
            throw DbError(QStringLiteral("%1 nennt für „%2“ den Wert „%3“. Möglich sind: %4.")
                              .arg(origin, keyword, withoutPasswords(value), values.join(QStringLiteral(", "))),
                          DbError::Kind::NotADatabase);
    }
    // One line of the connection file holds one value: a line break would
    // put a line of its own into the file, blank space and "#" a comment.
    static const QRegularExpression unwritable(QStringLiteral(R"([\x00-\x1f\x7f]|\s#)"));
    if (value.contains(unwritable))
        throw DbError(QStringLiteral("%1 nennt für „%2“ einen Wert mit einem Zeilenumbruch, einem Steuerzeichen oder "
                                     "einem „#“ nach einem Leerzeichen; so ein Wert lässt sich nicht in eine "
                                     "Verbindungsdatei schreiben.")
                          .arg(origin, keyword),
                      DbError::Kind::NotADatabase);
    if (keyword == QLatin1String("host")) {
        // Without a server libpq signs in over the local socket folder,
        // where whatever listens gets the password meant for "localhost"; an
        // empty entry of a list does the same.
        if (value.trimmed().isEmpty())
            throw DbError(QStringLiteral("%1 nennt keinen Server: „host“ ist leer. Die Anmeldung ginge dann an den "
                                         "Ordner, in dem auf diesem Computer ein Datenbankserver warten kann, mit dem "
                                         "Passwort für „localhost“; Velmora lässt das nicht zu. Nennen Sie den Server "
                                         "mit seinem Namen („host = localhost“ für diesen Computer).")
                              .arg(origin),
                          DbError::Kind::NotADatabase);
        for (const QString& host : value.split(QLatin1Char(','))) {
            const QString h = host.trimmed();
            if (h.isEmpty())
                throw DbError(QStringLiteral("%1 nennt in der Liste der Server („host“) einen leeren Eintrag. Für ihn "
                                             "ginge die Anmeldung an den Ordner, in dem auf diesem Computer ein "
                                             "Datenbankserver warten kann, mit dem Passwort für „localhost“; Velmora "
                                             "lässt das nicht zu. Trennen Sie die Server mit je einem Komma, ohne "
                                             "eines am Anfang oder Ende.")
                                  .arg(origin),
                              DbError::Kind::NotADatabase);
            // A folder (or an abstract socket) as host reaches whatever
            // listens there, while the password is looked up for "localhost".
            if (h.startsWith(QLatin1Char('/')) || h.startsWith(QLatin1Char('@')))
                throw DbError(QStringLiteral("%1 nennt als Server den Ordner „%2“. Die Anmeldung ginge dann an "
                                             "das Programm, das dort wartet, mit dem Passwort für „localhost“; "
                                             "Velmora lässt das nicht zu. Nennen Sie den Server mit seinem Namen "
                                             "(„host = localhost“ für diesen Computer).")
                                  .arg(origin, withoutPasswords(h)),
                              DbError::Kind::NotADatabase);
        }
    }
}

void ServerConfig::requireComplete(const QString& origin) const
{
    if (value(QStringLiteral("dbname")).isEmpty() && value(QStringLiteral("service")).isEmpty())
        throw DbError(QStringLiteral("%1 nennt keine Datenbank (dbname = …).").arg(origin),
                      DbError::Kind::NotADatabase);
    if (value(QStringLiteral("host")).isNull())
        throw DbError(QStringLiteral("%1 nennt keinen Server (host = …). Ohne ihn ginge die Anmeldung an den Ordner, "
                                     "in dem auf diesem Computer ein Datenbankserver warten kann, mit dem Passwort "
                                     "für „localhost“; Velmora lässt das nicht zu. Nennen Sie den Server mit seinem "
                                     "Namen („host = localhost“ für diesen Computer), auch neben „service“.")
                          .arg(origin),
                      DbError::Kind::NotADatabase);
}

QString ServerConfig::withoutPasswords(QString text)
{
    // "password=…", "sslpassword = '…'", "?password=…&" and the like.
    static const QRegularExpression assigned(QStringLiteral(R"((\w*pass\w*\s*=\s*)('(?:[^'\\]|\\.)*'?|[^\s&]+))"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The password of an address: postgresql://user:secret@host/
    static const QRegularExpression address(QStringLiteral(R"((postgres(?:ql)?://[^\s@/:]*:)[^\s/]*@)"),
                                            QRegularExpression::CaseInsensitiveOption);
    text.replace(assigned, QStringLiteral("\\1***"));
    text.replace(address, QStringLiteral("\\1***@"));
    return text;
}

bool ServerConfig::namesPassword(const QString& text)
{
    static const QRegularExpression password(QStringLiteral(R"(password\s*=|postgres(?:ql)?://[^\s@/]*:[^\s/]*@)"),
                                             QRegularExpression::CaseInsensitiveOption);
    return text.contains(password) || QUrl::fromPercentEncoding(text.toUtf8()).contains(password);
}

ServerConfig ServerConfig::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Die Verbindungsdatei „%1“ kann nicht gelesen werden: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()),
                      DbError::Kind::NotADatabase);
    if (file.size() > 64 * 1024)
        throw DbError(QStringLiteral("Die Verbindungsdatei „%1“ ist zu groß für eine Verbindungsdatei.")
                          .arg(QDir::toNativeSeparators(path)),
                      DbError::Kind::NotADatabase);
    QByteArray bytes = file.readAll();
    // Editors on Windows start a UTF-8 file with a byte-order mark.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        throw DbError(QStringLiteral("Die Verbindungsdatei „%1“ ist keine Textdatei (UTF-8).")
                          .arg(QDir::toNativeSeparators(path)),
                      DbError::Kind::NotADatabase);
    ServerConfig config;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where =
            QStringLiteral("Die Verbindungsdatei „%1“ in Zeile %2").arg(QDir::toNativeSeparators(path)).arg(i + 1);
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw DbError(QStringLiteral("%1 ist nicht zu verstehen: erwartet wird „Name = Wert“, etwa "
                                         "„host = server.buero.local“.")
                              .arg(where),
                          DbError::Kind::NotADatabase);
        const QString keyword = line.left(eq).trimmed().toLower();
        // A "#" after blank space begins a comment ("host = db  # der
        // Server"); one inside a word ("dbname = buero#2") is part of it.
        static const QRegularExpression comment(QStringLiteral(R"(\s#.*$)"));
        const QString value = line.mid(eq + 1).remove(comment).trimmed();
        check(keyword, value, where);
        if (!config.value(keyword).isNull())
            throw DbError(QStringLiteral("%1 nennt „%2“ ein zweites Mal.").arg(where, keyword),
                          DbError::Kind::NotADatabase);
        config.m_parameters.append({keyword, value});
    }
    config.requireComplete(QStringLiteral("Die Verbindungsdatei „%1“").arg(QDir::toNativeSeparators(path)));
    return config;
}

ServerConfig ServerConfig::fromConnectionString(const QString& text)
{
    // Refused before it is read, and never repeated: whatever else is wrong
    // with the text, the password must not reach a message.
    if (namesPassword(text))
        throw DbError(QStringLiteral("Die Verbindungsangabe nennt ein Passwort. Auf der Befehlszeile sehen es andere "
                                     "Benutzer dieses Computers, und in die Verbindungsdatei des gemeinsamen Ordners "
                                     "gehört es nicht: jeder Benutzer trägt sein Passwort in seine eigene Datei "
                                     "~/.pgpass ein."),
                      DbError::Kind::NotADatabase);
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(text.toUtf8().constData(), &error);
    if (!options) {
        const QString detail = error ? QString::fromUtf8(error).trimmed() : QString();
        PQfreemem(error);
        throw DbError(QStringLiteral("Die Verbindungsangabe „%1“ ist nicht zu verstehen.\n\n(%2)")
                          .arg(withoutPasswords(text), withoutPasswords(detail)),
                      DbError::Kind::NotADatabase);
    }
    ServerConfig config;
    try {
        for (PQconninfoOption* o = options; o->keyword; ++o) {
            if (!o->val)
                continue;
            const QString keyword = QString::fromUtf8(o->keyword);
            const QString value = QString::fromUtf8(o->val);
            check(keyword, value, QStringLiteral("Die Verbindungsangabe"));
            config.m_parameters.append({keyword, value});
        }
    } catch (...) {
        PQconninfoFree(options);
        throw;
    }
    PQconninfoFree(options);
    config.requireComplete(QStringLiteral("Die Verbindungsangabe „%1“").arg(withoutPasswords(text)));
    return config;
}

void ServerConfig::writeFile(const QString& path) const
{
    if (QFileInfo::exists(path))
        throw DbError(QStringLiteral("Die Datei „%1“ gibt es schon; sie wird nicht überschrieben.")
                          .arg(QDir::toNativeSeparators(path)));
    QSaveFile file(path);
    QByteArray text = "# Velmora: die Datenbank dieses Ordners liegt auf einem PostgreSQL-Server.\n"
                      "# Ein Passwort gehört nicht hierher, sondern in die Datei ~/.pgpass jedes Benutzers.\n";
    for (const Parameter& p : m_parameters)
        text += p.first.toUtf8() + " = " + p.second.toUtf8() + '\n';
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw DbError(QStringLiteral("Die Verbindungsdatei „%1“ konnte nicht geschrieben werden: %2")
                          .arg(QDir::toNativeSeparators(path), file.errorString()));
}

QString ServerConfig::value(const QString& keyword) const
{
    for (const Parameter& p : m_parameters) {
        if (p.first == keyword)
            return p.second;
    }
    return {};
}

void ServerConfig::setValue(const QString& keyword, const QString& value)
{
    for (Parameter& p : m_parameters) {
        if (p.first == keyword) {
            p.second = value;
            return;
        }
    }
    m_parameters.append({keyword, value});
}

void ServerConfig::removeValue(const QString& keyword)
{
    m_parameters.removeIf([&keyword](const Parameter& p) { return p.first == keyword; });
}

QList<ServerConfig::Parameter> ServerConfig::protection()
{
    QSettings user(QSettings::UserScope, QStringLiteral("Quillfen"), QStringLiteral("Velmora"));
    user.beginGroup(QStringLiteral("Datenbankserver"));
    QList<Parameter> own;
    for (const QString& keyword : protectionKeywords()) {
        const QString value = user.value(keyword).toString().trimmed();
        if (!value.isEmpty())
            own.append({keyword, value});
    }
    return own;
}

QStringList ServerConfig::servers() const
{
    const QString hosts = value(QStringLiteral("host"));
    return hosts.isEmpty() ? QStringList{QString()} : hosts.split(QLatin1Char(','));
}

void ServerConfig::refuseUnavailableTls(const QList<Parameter>& own) const
{
    // libpq built without TLS (the Windows build for now) names no library.
    if (PQsslAttribute(nullptr, "library") != nullptr)
        return;
    const auto effective = [&](const QString& keyword) -> QPair<QString, QString> {
        for (const Parameter& p : own) {
            if (p.first == keyword)
                return {p.second, QStringLiteral("Ihre eigenen Einstellungen (Gruppe „Datenbankserver“)")};
        }
        if (!own.isEmpty())
            return {};
        return {value(keyword), QStringLiteral("die Verbindungsdatei")};
    };
    const auto [mode, modeOrigin] = effective(QStringLiteral("sslmode"));
    const auto [binding, bindingOrigin] = effective(QStringLiteral("channel_binding"));
    QString demand;
    QString origin;
    if (mode == QLatin1String("require") || mode == QLatin1String("verify-ca") ||
        mode == QLatin1String("verify-full")) {
        demand = QStringLiteral("sslmode = ") + mode;
        origin = modeOrigin;
    } else if (binding == QLatin1String("require")) {
        demand = QStringLiteral("channel_binding = require");
        origin = bindingOrigin;
    }
    if (demand.isEmpty())
        return;
    throw DbError(QStringLiteral("Für die Datenbank %1 verlangt %2 eine verschlüsselte Verbindung („%3“). Diese "
                                 "Velmora-Ausgabe kann keine verschlüsselte Verbindung (TLS) aufbauen; unter Windows "
                                 "fehlt sie bisher. Velmora verbindet sich deshalb nicht, statt unverschlüsselt zu "
                                 "verbinden. Arbeiten Sie an einem Linux-Arbeitsplatz oder mit einer Datenbankdatei, "
                                 "bis die Windows-Ausgabe TLS beherrscht.")
                      .arg(displayName(), origin, demand),
                  DbError::Kind::NotADatabase);
}

QString ServerConfig::connectionString(int server) const
{
    const QList<Parameter> own = protection();
    refuseUnavailableTls(own);
    const QStringList hosts = servers();
    const QStringList ports = value(QStringLiteral("port")).split(QLatin1Char(','));
    QStringList parts;
    for (const Parameter& p : m_parameters) {
        if (!own.isEmpty() && protectionKeywords().contains(p.first))
            continue;
        QString v = p.second;
        if (server >= 0 && p.first == QLatin1String("host"))
            v = hosts.value(server).trimmed();
        else if (server >= 0 && p.first == QLatin1String("port"))
            v = (ports.size() == hosts.size() ? ports.value(server) : ports.value(0)).trimmed();
        else if (p.first == QLatin1String("connect_timeout"))
            v = QString::number(connectionTimeout());
        parts << p.first + QLatin1Char('=') + quoted(v);
    }
    for (const Parameter& p : own)
        parts << p.first + QLatin1Char('=') + quoted(p.second);
    const auto add = [&](const char* keyword, const char* fallback) {
        if (value(QString::fromLatin1(keyword)).isNull())
            parts << QString::fromLatin1(keyword) + QLatin1Char('=') + quoted(QString::fromLatin1(fallback));
    };
    // A server that does not answer must not keep a workstation waiting.
    add("connect_timeout", QByteArray::number(connectionTimeout()).constData());
    add("application_name", "Velmora");
    // A connection that broke off unnoticed (a network cable, a sleeping
    // laptop) is found within half a minute.
    add("keepalives", "1");
    add("keepalives_idle", "15");
    add("keepalives_interval", "5");
    add("keepalives_count", "3");
    parts << QStringLiteral("client_encoding='UTF8'");
    return parts.join(QLatin1Char(' '));
}

int ServerConfig::connectionTimeout() const
{
    bool ok = false;
    const int seconds = value(QStringLiteral("connect_timeout")).toInt(&ok);
    if (!ok || seconds <= 0)
        return 5;
    return std::min(seconds, kLongestConnectTimeout);
}

QString ServerConfig::displayName() const
{
    const QString db =
        value(QStringLiteral("dbname")).isEmpty() ? value(QStringLiteral("service")) : value(QStringLiteral("dbname"));
    QString host = value(QStringLiteral("host"));
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    const QString port = value(QStringLiteral("port"));
    if (!port.isEmpty())
        host += QLatin1Char(':') + port;
    return QStringLiteral("„%1“ auf dem Server „%2“").arg(db, host);
}

} // namespace velmora
