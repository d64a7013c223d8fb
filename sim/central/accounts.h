#pragma once

#include "base/json_read.h"

#include <QHash>
#include <QString>

#include <deque>
#include <vector>

namespace sim {

// The central API's accounts and sessions ("/api/account": "authenticate",
// "AUTH_WITH_SAVED_SESSION", "LOGOUT"), in memory. Tests reach it through
// Simulator::state<CentralAccounts>().
struct CentralAccounts {
    struct Account {
        QString username;
        QString password;
        QString email;
        // The "user" record the answers carry.
        Json user;
        QString logintoken;
        // 0 signs in; 401 (e-mail to verify) or 402 (inactive account) refuse.
        int refuseWith = 0;
    };
    struct Session {
        QString username;
        qint64 expire = 0;
    };

    // One sample account, "demo" with the password "demo-password", so that
    // the client can be tried against a fresh simulator.
    CentralAccounts();

    Account &addAccount(const QString &username, const QString &password, const QString &email = {});
    // The account a sign-in names by user name or e-mail, or nullptr.
    [[nodiscard]] Account *find(const QString &nameOrEmail);
    // A new session id for username.
    QString issueSession(const QString &username);
    // The user of the session a request body carries when this simulator
    // issued that session to that user; "" for any other session.
    [[nodiscard]] QString issuedSessionUser(const Json &body) const;

    std::deque<Account> accounts; // references stay valid as accounts are added
    QHash<QString, Session> sessions;
    // Sent with every sign-in answer.
    QString defaultJoinHostname = QStringLiteral("127.0.0.2");
    std::vector<int> bleScans;
    // How many sessions ended with "LOGOUT".
    int logouts = 0;
};

// The app-start answer of "GET /api/appstart".
struct AppStart {
    Json answer = Json{{"booking_enabled", false},
                       {"booking_useweb", false},
                       {"booking_url", "https://www.quorvel.invalid/booking"},
                       {"intro_title", "Welcome to Quorvel"}};
};

// The "data" of every "CALLKEEP_ACKED_REJECT", in arrival order.
struct CallKeepReports {
    std::vector<Json> reports;
};

} // namespace sim
