/*
 * Converts paths for std::filesystem and for messages, and turns its error codes into German
 * sentences that callers can put into their own text.
 */
#include "files/fileops.h"

#include <QDir>
#include <QFile>

namespace velmora::fileops {

std::filesystem::path native(const QString& path)
{
#ifdef Q_OS_WIN
    // The wide string keeps every Unicode character; a narrow one would depend on the code page.
    return std::filesystem::path(QDir::toNativeSeparators(path).toStdWString());
#else
    // encodeName gives the bytes Qt itself uses for file names, so both libraries reach the same
    // file.
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// The texts have no full stop, since callers place them inside a sentence.
QString reason(const std::error_code& error)
{
    using E = std::errc;
    // The portable condition makes the comparisons below independent of the platform's own error
    // numbers.
    const std::error_condition c = error.default_error_condition();
    if (c == E::permission_denied || c == E::operation_not_permitted)
        return QStringLiteral("Zugriff verweigert (keine Berechtigung)");
    if (c == E::read_only_file_system)
        return QStringLiteral("Das Laufwerk ist schreibgeschützt");
    if (c == E::no_space_on_device)
        return QStringLiteral("Auf dem Laufwerk ist nicht genug Platz");
    if (c == E::no_such_file_or_directory)
        return QStringLiteral("Die Datei oder der Ordner ist nicht (mehr) vorhanden");
    if (c == E::file_exists || c == E::directory_not_empty)
        return QStringLiteral("Ein Element dieses Namens ist schon vorhanden");
    if (c == E::filename_too_long)
        return QStringLiteral("Der Name ist zu lang");
    if (c == E::invalid_argument || c == E::illegal_byte_sequence)
        return QStringLiteral("Der Name ist hier nicht erlaubt");
    if (c == E::device_or_resource_busy || c == E::text_file_busy)
        return QStringLiteral("Die Datei ist gerade in Gebrauch");
    if (c == E::cross_device_link)
        return QStringLiteral("Das Ziel liegt auf einem anderen Laufwerk");
    if (c == E::io_error)
        return QStringLiteral("Lese- oder Schreibfehler auf dem Laufwerk");
    if (c == E::is_a_directory)
        return QStringLiteral("Dort ist ein Ordner");
    if (c == E::not_a_directory)
        return QStringLiteral("Ein Teil des Pfades ist kein Ordner");
    // A code without a text of its own still shows its number, as the system gave it.
    return QStringLiteral("Fehler %1 des Dateisystems").arg(error.value());
}

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace velmora::fileops
