#include "platform/prefs/system_preferences.h"

namespace platform {

SystemPreferences::SystemPreferences()
    : _settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Quorvel"), QStringLiteral("preferences"))
{
}

std::optional<QString> SystemPreferences::getString(const QString &key) const
{
    const QVariant v = _settings.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void SystemPreferences::setString(const QString &key, const QString &value)
{
    _settings.setValue(key, value);
    _settings.sync();
}

void SystemPreferences::remove(const QString &key)
{
    _settings.remove(key);
    _settings.sync();
}

QStringList SystemPreferences::keys() const
{
    return _settings.allKeys();
}

QCoro::Task<std::optional<QString>> SystemPreferences::readSecret(QString key)
{
    auto it = _memorySecrets.constFind(key);
    if (it == _memorySecrets.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> SystemPreferences::writeSecret(QString key, QString value)
{
    _memorySecrets.insert(key, value);
    co_return true;
}

QCoro::Task<void> SystemPreferences::removeSecret(QString key)
{
    _memorySecrets.remove(key);
    co_return;
}

QCoro::Task<void> SystemPreferences::clear()
{
    _settings.clear();
    _settings.sync();
    _memorySecrets.clear();
    co_return;
}

std::unique_ptr<Preferences> createSystemPreferences()
{
    return std::make_unique<SystemPreferences>();
}

} // namespace platform
