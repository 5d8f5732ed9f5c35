/*
 * Turns a failure into an error box: guarded catches what a handler throws and hands it to the
 * matching reportError, and the exception overload ends in the text one.
 */
#include "ui/errorreport.h"

#include "data/dberror.h"
#include "ui/dialogs.h"

#include <QString>

namespace velmora {

void reportError(const QString& text)
{
    // Owned by the window the user works in, or the main window.
    Dialogs::instance().error(nullptr, QStringLiteral("Velmora"), text);
}

void reportError(const std::exception& error)
{
    if (const auto* db = dynamic_cast<const DbError*>(&error))
        reportError(db->message());
    else
        reportError(QString::fromUtf8(error.what()));
}

bool guarded(const std::function<void()>& handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception& e) {
        reportError(e);
    } catch (...) {
        reportError(QStringLiteral("Ein unbekannter Fehler ist aufgetreten."));
    }
    // Reached from both catch branches; the success path has already returned.
    return false;
}

} // namespace velmora
