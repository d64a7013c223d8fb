#include "platform/prefs/fake_preferences.h"

namespace platform {

std::optional<QString> FakePreferences::getString(const QString &key) const
{
    auto it = plain.constFind(key);
    if (it == plain.cend())
        return std::nullopt;
    return *it;
}

void FakePreferences::setString(const QString &key, const QString &value)
{
    plain.insert(key, value);
}
void FakePreferences::remove(const QString &key)
{
    plain.remove(key);
}
QStringList FakePreferences::keys() const
{
    return plain.keys();
}

QCoro::Task<std::optional<QString>> FakePreferences::readSecret(QString key)
{
    if (auto it = secrets.constFind(key); it != secrets.cend())
        co_return *it;
    auto legacy = plain.constFind(key);
    if (legacy == plain.cend())
        co_return std::nullopt;
    const QString value = *legacy;
    secrets.insert(key, value);
    if (keepsSecrets)
        plain.remove(key);
    co_return value;
}

QCoro::Task<bool> FakePreferences::writeSecret(QString key, QString value)
{
    secrets.insert(key, value);
    plain.remove(key);
    co_return keepsSecrets;
}

QCoro::Task<void> FakePreferences::removeSecret(QString key)
{
    secrets.remove(key);
    plain.remove(key);
    co_return;
}

QCoro::Task<void> FakePreferences::clear()
{
    plain.clear();
    secrets.clear();
    co_return;
}

} // namespace platform
