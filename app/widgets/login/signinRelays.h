#pragma once

#include "app/globals/timings.h"
#include "base/json_read.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <stdexcept>

// The Google and Apple sign-ins: the provider's page opens in a browser or
// an in-app web view, and the maker's relay, polled, hands back an ordinary
// user name and password of the account server. Nothing here touches a
// page; nothing here prints the relay's state or a password.
namespace signinRelays {

// The polling rhythm: 2 s between rounds, 30 Google rounds, 15 Apple
// attempts. Tests shorten the interval.
using Timing = Timings::RelayPolling;
extern Timing &timing;

// A failed Google sign-in; what() is the text that follows "Login failed: ".
class Failure final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Asks the Google relay for the provider's page and a state, opens the page
// in the external browser (an https address only), and polls the relay with
// the state until it answers "ok" (that answer is the result), "expired", or
// the rounds run out. Raises Failure for every way it can fail.
[[nodiscard]] QCoro::Task<Json> signInWithGoogleDesktop();

// A new state for one Apple sign-in: a number of 20 decimal digits from the
// system's cryptographically secure source.
QString generateStateToken();
// Apple's authorisation page for that state, the query in the fixed order
// Apple's examples use.
QUrl appleAuthorizationUrl(const QString &state);

struct Credentials {
    QString username;
    QString password;
};

struct ApplePoll {
    enum class End { signedIn, pollingError, timedOut, abandoned };
    End end = End::timedOut;
    Credentials credentials; // for signedIn
};

// Polls the Apple relay for the account of state, printing one line per
// attempt (never the password or the state). keepGoing is asked before
// every attempt; false ends the poll as abandoned.
[[nodiscard]] QCoro::Task<ApplePoll> pollForToken(QString state, std::function<bool()> keepGoing);

} // namespace signinRelays
