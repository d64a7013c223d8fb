#include "app/globals/storedSecrets.h"

#include "platform/prefs/preferences.h"

namespace storedSecrets {

QCoro::Task<std::optional<QString>> read(platform::Preferences *prefs, QString key)
{
    if (!prefs)
        co_return std::nullopt;
    const std::optional<QString> legacy = prefs->getString(key);
    std::optional<QString> secret = co_await prefs->readSecret(key);
    if (legacy) {
        if (!secret) {
            co_await prefs->writeSecret(key, *legacy);
            secret = legacy;
        }
        prefs->remove(key);
    }
    co_return secret;
}

} // namespace storedSecrets
