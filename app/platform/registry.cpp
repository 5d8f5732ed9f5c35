/*
 * Wraps one QSettings group and makes its value names case-insensitive by searching the group's
 * child keys. Reads turn the requested name into the stored spelling through actualName(), while
 * write() clears rival spellings before it stores the value.
 */
#include "platform/registry.h"

namespace velmora {

RegistryKey::RegistryKey(Scope scope, const QString& subKey)
    : m_settings(std::make_unique<QSettings>(scope == Scope::User ? QSettings::UserScope : QSettings::SystemScope,
                                             QStringLiteral("Quillfen"), QStringLiteral("Velmora")))
{
    // A machine-wide value must not be mixed up with a user's file of the same name.
    m_settings->setFallbacksEnabled(false);
    // The group stays open for the object's lifetime, so the key lists and names used below are
    // relative to it.
    if (!subKey.isEmpty())
        m_settings->beginGroup(subKey);
}

QString RegistryKey::actualName(const QString& name) const
{
    const QStringList keys = m_settings->childKeys();
    for (const QString& k : keys) {
        if (k.compare(name, Qt::CaseInsensitive) == 0)
            return k;
    }
    return {};
}

bool RegistryKey::contains(const QString& name) const
{
    return !actualName(name).isEmpty();
}

QVariant RegistryKey::read(const QString& name) const
{
    const QString actual = actualName(name);
    return actual.isEmpty() ? QVariant() : m_settings->value(actual);
}

int RegistryKey::readInt(const QString& name, int fallback) const
{
    const QVariant v = read(name);
    if (!v.isValid())
        return fallback;
    bool ok = false;
    // The value is parsed from its text: " 12 " gives 12, while "1.5" or an empty text gives the
    // fallback.
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : fallback;
}

QString RegistryKey::readString(const QString& name, const QString& fallback) const
{
    const QVariant v = read(name);
    return v.isValid() ? v.toString() : fallback;
}

void RegistryKey::write(const QString& name, const QVariant& value)
{
    const QStringList keys = m_settings->childKeys();
    for (const QString& k : keys) {
        // Removal must precede setValue(): in a store that itself ignores case, removing "left"
        // afterwards would delete the new "LEFT".
        if (k != name && k.compare(name, Qt::CaseInsensitive) == 0)
            m_settings->remove(k);
    }
    m_settings->setValue(name, value);
}

void RegistryKey::sync()
{
    m_settings->sync();
}

} // namespace velmora
