#pragma once

#include "base/json_read.h"

#include <QString>

// Texts for the console and the log with every secret taken out: the values
// of passwords, session ids, tokens and keys are replaced by "***", at any
// depth, also inside string values that hold JSON themselves.
namespace redact {

// The compact JSON text of value, redacted.
[[nodiscard]] QString jsonText(const Json &value);
// A received text: redacted when it is JSON, else as it came (a JSON text too
// deep to read is not shown).
[[nodiscard]] QString text(const QString &text);

// Whether a key names a secret ("device_token", "auth_password", "sessionId", …).
[[nodiscard]] bool isSecretKey(const std::string &key);

} // namespace redact
