#pragma once

#include "base/json_read.h"

#include <QString>

#include <QCoro/QCoroTask>

// The password-reset service "/api/pwdreset": {"action", "data"}, without a
// session. {"statusCode", "data": the decoded body} on HTTP status 200 or
// 500, an empty map on any other status; a body that is not JSON and a
// failed transport raise. Nothing of it is printed: it carries the code and
// the new password.
[[nodiscard]] QCoro::Task<Json> futurePwdReset(QString action, Json data);
