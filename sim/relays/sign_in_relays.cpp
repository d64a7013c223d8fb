/*
 * Puts two simulated sign-in relays on the simulator's servers and adds the accounts they hand
 * out. In both, loading a provider page marks a state as completed, and a client asking with that
 * state then gets the account's name and password. The Google relay issues its states itself,
 * while on the Apple side the state comes with the request. The handlers share their progress
 * through SignInRelays, fetched anew from the simulator on each request.
 */
#include "sim/relays/sign_in_relays.h"

#include "sim/central/accounts.h"
#include "sim/core/area.h"
#include "sim/core/simulator.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace sim {

// The result is compared byte for byte, so parameter order and encoding count: "/" in the redirect
// address has to be "%2F", and the space in the scope "%20", not "+".
QByteArray expectedAppleQuery(const QString &relayUrl, const QString &state)
{
    return "response_type=code&response_mode=form_post&client_id=com.lindqar.serviceid&redirect_uri=" +
           QUrl::toPercentEncoding(relayUrl + QStringLiteral("/callback")) +
           "&scope=name%20email&state=" + state.toUtf8();
}

namespace {

Response page(const QByteArray &text, int status = 200)
{
    return Response::text("<!DOCTYPE html><html><body><p>" + text + "</p></body></html>", status,
                          QByteArrayLiteral("text/html; charset=utf-8"));
}

void installGoogle(Simulator &sim)
{
    HttpsServer &relay = sim.googleRelay();
    relay.route("GET", QStringLiteral("/auth_url"), [&sim](const Request &) {
        SignInRelays &relays = sim.state<SignInRelays>();
        // Characters that only survive a percent-encoded query.
        const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("&+/=#");
        // False means issued but not completed; a state missing from the hash was never issued.
        relays.googleStates.insert(state, false);
        // In the address the state is encoded, so its "&" travels as "%26" and does not end the
        // parameter. The JSON below carries it unencoded, and the client has to encode it for
        // "/get_token".
        const QString authUrl = sim.googleRelay().url() + QStringLiteral("/provider/google?state=") +
                                QString::fromLatin1(QUrl::toPercentEncoding(state));
        return Response::json(Json{{"authUrl", ss(authUrl)}, {"state", ss(state)}});
    });
    relay.route("GET", QStringLiteral("/provider/google"), [&sim](const Request &request) {
        SignInRelays &relays = sim.state<SignInRelays>();
        const QString state = request.queryValue(QStringLiteral("state"));
        // Checked first, because operator[] below would add an unknown state and complete it.
        if (!relays.googleStates.contains(state))
            return page("Unknown sign-in.", 400);
        relays.googleStates[state] = true;
        return page("Signed in. You can close this window.");
    });
    relay.route("GET", QStringLiteral("/get_token"), [&sim](const Request &request) {
        SignInRelays &relays = sim.state<SignInRelays>();
        const QString state = request.queryValue(QStringLiteral("state"));
        // A completed state is not used up, so asking again gives the same account.
        const auto found = relays.googleStates.constFind(state);
        if (found == relays.googleStates.cend())
            return Response::json(Json{{"status", "unknown"}});
        if (!*found)
            return Response::json(Json{{"status", "pending"}});
        return Response::json(
            Json{{"status", "ok"}, {"username", ss(relays.google.username)}, {"password", ss(relays.google.password)}});
    });
}

void installApple(Simulator &sim)
{
    HttpsServer &relay = sim.appleRelay();
    relay.route("GET", QStringLiteral("/auth/authorize"), [&sim](const Request &request) {
        SignInRelays &relays = sim.state<SignInRelays>();
        // Recorded before any check, so refused queries are in the list too.
        relays.appleQueries.append(request.query);
        const QString state = request.queryValue(QStringLiteral("state"));
        static const QRegularExpression digits(QStringLiteral("^[0-9]{19,}$"));
        // With 18 digits or any other character the request is refused. Digits need no
        // percent-encoding, which is why the expected query can take the state as it is.
        if (!digits.match(state).hasMatch()) {
            relays.appleQueryError = QStringLiteral("the state is not a number of 19 or more digits");
            return page("Invalid request.", 400);
        }
        // The error text stays after a later correct query; nothing here resets it.
        if (request.query != expectedAppleQuery(sim.appleRelay().url(), state)) {
            relays.appleQueryError = QStringLiteral("the query differs from the expected one");
            return page("Invalid request.", 400);
        }
        relays.appleStates.insert(state, true);
        return page("Signed in. You can close this window.");
    });
    relay.route("POST", QStringLiteral("/callback"), [&sim](const Request &request) {
        // The posted form has the syntax of a URL query and is parsed as one. Any state that is
        // not empty is completed, whether or not the authorisation page saw it before.
        const QString state = QUrlQuery(QString::fromUtf8(request.body)).queryItemValue(QStringLiteral("state"));
        if (state.isEmpty())
            return page("Missing state.", 400);
        sim.state<SignInRelays>().appleStates.insert(state, true);
        return page("Signed in.");
    });
    relay.route("GET", QStringLiteral("/token"), [&sim](const Request &request) {
        SignInRelays &relays = sim.state<SignInRelays>();
        // value() gives false for a state it does not know, so an unknown one and an unfinished
        // one both answer 404 "waiting".
        if (!relays.appleStates.value(request.queryValue(QStringLiteral("state"))))
            return Response::json(Json{{"status", "waiting"}}, 404);
        return Response::json(Json{{"username", ss(relays.apple.username)},
                                   {"password", ss(relays.apple.password)},
                                   {"email", ss(relays.apple.email)}});
    });
}

const Area signInRelaysArea("relays/sign_in", [](Simulator &sim) {
    // The accounts the relays hand back exist on the account server.
    SignInRelays &relays = sim.state<SignInRelays>();
    CentralAccounts &accounts = sim.state<CentralAccounts>();
    // An account that already exists under the name is left as it is, with its own password.
    for (const SignInRelays::Account *a : {&relays.google, &relays.apple}) {
        if (!accounts.find(a->username))
            accounts.addAccount(a->username, a->password, a->email);
    }
    installGoogle(sim);
    installApple(sim);
});

} // namespace

} // namespace sim
