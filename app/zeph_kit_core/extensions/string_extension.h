#pragma once

#include <QString>

// Operations on a text, written as free functions of the value.
namespace ZKStringExtension {

// True when the text begins with "http://" or "https://" (case-sensitive).
[[nodiscard]] bool isNetworkPath(const QString &text);

} // namespace ZKStringExtension
