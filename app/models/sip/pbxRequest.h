#pragma once

#include "app/globals/httpAnswer.h"
#include "base/json_read.h"

#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>

// The pieces every enciphered request to a PBX is made of.
namespace pbxRequest {

// "https://<host>:<PBX port><path>"; throws when host is not a host name.
QUrl address(const QString &host, const QString &path);

// {"data": Base64 of the enciphered JSON text of request}, with the key and
// IV texts of the join that Globals::sip_joins holds under host. Throws when
// the map has no such join or the cipher refuses its texts.
Json envelope(const QString &host, const Json &request);

// POSTs body and waits at most timeout (none: without limit). On a time-out it
// posts "http_timeout" with the address and func on the home stream and gives
// status 500 with the body "Error"; a transport failure throws. The address
// posted is timeoutAddress, or the request's own when that is empty.
[[nodiscard]] QCoro::Task<common::HttpAnswer>
post(QUrl url, Json body, std::optional<std::chrono::milliseconds> timeout, QString func, QString timeoutAddress = {});

// The answer's "statusCode" is the number 200. Throws when the answer is not an object.
bool statusIs200(const Json &answer);

// A central API body {"action", "session", "data"} with the current session;
// without data when none is given.
Json apiBody(const char *action, std::optional<Json> data = std::nullopt);

// Prints tag followed by the error's text (the failure lines of the join code).
void printFailure(const char *tag, const std::exception &e);

// The text of the session values the requests carry.
QString sessionUserName();
QString sessionDeviceToken();
QString sessionId();

} // namespace pbxRequest
