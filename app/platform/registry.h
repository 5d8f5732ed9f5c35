#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>

#include <memory>

namespace velmora {

// A key of the per-user or machine-wide settings (the registry on Windows,
// QSettings files elsewhere) whose value names are compared without regard
// to case: the program reads "left" and writes "LEFT", and both are one value.
class RegistryKey {
public:
    enum class Scope { User, Machine };

    explicit RegistryKey(Scope scope, const QString& subKey = QString());

    bool contains(const QString& name) const;
    QVariant read(const QString& name) const;
    // The default when the value is missing or no whole number.
    int readInt(const QString& name, int fallback) const;
    QString readString(const QString& name, const QString& fallback = QString()) const;

    // Writes under exactly this spelling and drops other spellings of the name.
    void write(const QString& name, const QVariant& value);
    void sync();

private:
    QString actualName(const QString& name) const;

    std::unique_ptr<QSettings> m_settings;
};

} // namespace velmora
