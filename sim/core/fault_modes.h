#pragma once

#include "sim/core/http.h"

#include <QString>
#include <QStringList>

namespace sim {

// The six ways an endpoint fails in the tests, by name: "500" (an error
// status with a JSON body), "garbage JSON" and "HTML" (a 200 whose body does
// not read), "cut JSON" (a 200 cut in the middle of its JSON), "stall" (no
// answer, the connection stays open) and "closed" (the connection dropped
// without an answer).
[[nodiscard]] const QStringList &faultModes();
// The answer of a fault mode; an unknown name is "closed".
[[nodiscard]] Response faultAnswer(const QString &mode);
// True for the modes that send no answer at all (stall, closed).
[[nodiscard]] bool faultSendsNoAnswer(const QString &mode);

} // namespace sim
