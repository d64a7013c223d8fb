#pragma once

#include "app/globals/httpAnswer.h"
#include "base/json_read.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>

class QNetworkAccessManager;
class QNetworkReply;

namespace common {

// The app's one HTTP client.
QNetworkAccessManager &network();
// Ends the client's connections and joins its thread, which may be inside
// the TLS library: done as the application object ends (in the program and
// in every test program), before the exit handlers clean that library up.
void endNetwork();

// The whole answer of a finished reply. Raises TransportError when no HTTP
// answer came (timeoutSet: the request had a transfer time-out of its own).
[[nodiscard]] HttpAnswer answerOf(QNetworkReply &reply, bool timeoutSet);

// Sends one request and waits for the whole answer; the request's own
// transfer time-out, when set, ends it. Raises TransportError when no HTTP
// answer came.
[[nodiscard]] QCoro::Task<HttpAnswer> send(QNetworkRequest request, QByteArray verb, QByteArray body = {});
// POST of a JSON text with "Content-Type: application/json; charset=UTF-8",
// given up after transferTimeout when that is not zero.
[[nodiscard]] QCoro::Task<HttpAnswer>
postJson(QUrl url, Json body, std::chrono::milliseconds transferTimeout = std::chrono::milliseconds(0));

// The sign-in and re-authentication requests give up after this long (10 s),
// so that a server that never answers cannot hold the start or the sign-in
// page forever; so do the sign-in page's other requests (sign-up, e-mail
// verification, the sign-in relays). Tests shorten it.
extern std::chrono::milliseconds &accountTimeout;

// The time-out of httpApi: 10 s. Tests shorten it.
extern std::chrono::milliseconds &httpApiTimeout;

// Posts {"action", "session", "data"} to "/api/<service>" of the central API
// and completes with {"statusCode": n, "data": decoded body}. The body is
// decoded whatever the status ({} when it is not JSON); a time-out gives
// {"statusCode": 500, "data": {}} and "http_timeout" on the home stream. A
// failure of the transport raises TransportError. Neither the request nor
// the answer is printed: both carry the session.
[[nodiscard]] QCoro::Task<Json> httpApi(QString service, Json body);

// httpApi's result, and what it cannot tell: whether an answer came in time
// and whether its body read as JSON. A request whose answer was lost or
// unreadable may still have been carried out by the service.
struct ApiOutcome {
    Json result;
    bool answered = false;
    bool readable = false;
};
[[nodiscard]] QCoro::Task<ApiOutcome> httpApiOutcome(QString service, Json body);

// ---- per-join API ----

// The time-out of the per-join requests that have one: 10 s. Tests shorten it.
extern std::chrono::milliseconds &pbxApiTimeout;

// Plain {"type":"PING"} to a PBX's "/api": true only on HTTP 200. Sets the
// pingOK of the join of that host. False at once for an empty host or offline.
[[nodiscard]] QCoro::Task<bool> httpQvPing(QString hostname);

} // namespace common
