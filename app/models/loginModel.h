#pragma once

#include <QString>

#include <QCoro/QCoroTask>

// What the user typed at sign-in and the login token. Only the token is
// kept between runs ("login", in the protected store); the password lives
// in memory only.
class LoginModel final {
public:
    QString username;
    QString password;
    QString logintoken;
    bool loggedIn = false;

    // "login" := logintoken, when Globals::prefs is open.
    [[nodiscard]] QCoro::Task<void> saveToPreferences() const;
    // "login" := "" when Globals::prefs is open; then Globals::login := a new
    // empty record.
    [[nodiscard]] static QCoro::Task<void> reset();
};
