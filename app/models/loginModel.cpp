#include "app/models/loginModel.h"

#include "app/globals/process.h"
#include "app/globals/session.h"
#include "platform/prefs/preferences.h"

namespace {
const QString kLogin = QStringLiteral("login");
}

QCoro::Task<void> LoginModel::saveToPreferences() const
{
    platform::Preferences *prefs = Globals::prefs;
    if (!prefs)
        co_return;
    const QString token = logintoken;
    co_await prefs->writeSecret(kLogin, token);
}

QCoro::Task<void> LoginModel::reset()
{
    if (platform::Preferences *prefs = Globals::prefs)
        co_await prefs->writeSecret(kLogin, QString());
    Globals::login = LoginModel();
}
