#include "platform/prefs/fake_preferences.h"

namespace platform {

std::optional<QString> FakePreferences::getString(const QString &key) const
{
    auto it = plain.constFind(key);
    if (it == plain.cend())
        return std::nullopt;
    return *it;
}

void FakePreferences::setString(const QString &key, const QString &value) { plain.insert(key, value); }
void FakePreferences::remove(const QString &key) { plain.remove(key); }
QStringList FakePreferences::keys() const { return plain.keys(); }

QCoro::Task<std::optional<QString>> FakePreferences::readSecret(QString key)
{
    auto it = secrets.constFind(key);
    if (it == secrets.cend())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> FakePreferences::writeSecret(QString key, QString value)
{
    secrets.insert(key, value);
    co_return true;
}

QCoro::Task<void> FakePreferences::removeSecret(QString key)
{
    secrets.remove(key);
    co_return;
}

QCoro::Task<void> FakePreferences::clear()
{
    plain.clear();
    secrets.clear();
    co_return;
}

} // namespace platform
