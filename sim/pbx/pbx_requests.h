#pragma once

#include "base/json_read.h"

#include <QString>

#include <optional>

namespace sim::pbx {

// Checks a deciphered request against the fields its type carries, in order
// and by JSON type. None when it fits, else why not.
std::optional<QString> checkFields(const Json &request);

} // namespace sim::pbx
