#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace sim {

// The two sign-in relays of the maker's service and the providers' pages in
// front of them, in memory. Tests reach it through Simulator::state<SignInRelays>()
// and script faults (expired, 404, a body that is no JSON, a stall) with the
// servers' scripted answers.
//
// Google relay: "GET /auth_url" hands out a new state and the address of the
// provider's page for it ("/provider/google?state=..." on the same server);
// loading that page completes the state; "GET /get_token?state=" answers
// {"status":"pending"} until then and {"status":"ok","username","password"}
// after. An unknown state is {"status":"unknown"}.
//
// Apple: the authorisation page "GET /auth/authorize?..." (QUORVEL_APPLE_AUTH_URL
// points at the Apple relay's server) checks its query and, when it is right,
// completes the state, as Apple's post to "/callback" would; "POST /callback"
// with "state" completes it too. "GET /token?state=" answers 404 while
// waiting and 200 {"username","password","email"} once complete.
struct SignInRelays {
    struct Account {
        QString username;
        QString password;
        QString email;
    };
    // The accounts the relays hand back; the central API holds them too.
    Account google{QStringLiteral("google.user"), QStringLiteral("g-relay-pw-4e1b"),
                   QStringLiteral("google.user@quorvel.invalid")};
    Account apple{QStringLiteral("apple.user"), QStringLiteral("a-relay-pw-93c7"),
                  QStringLiteral("apple.user@quorvel.invalid")};

    QHash<QString, bool> googleStates; // state -> completed
    QHash<QString, bool> appleStates;  // state -> completed
    // Every query of the Apple page, raw, in arrival order, and why the last
    // wrong one was refused (empty when none was).
    QList<QByteArray> appleQueries;
    QString appleQueryError;
};

// The query Apple's page expects for a state, in its order, on a simulator
// whose Apple relay is at relayUrl.
QByteArray expectedAppleQuery(const QString &relayUrl, const QString &state);

} // namespace sim
