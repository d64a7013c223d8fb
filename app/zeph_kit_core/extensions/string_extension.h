#pragma once

#include <QString>

// Operations on a text, written as free functions of the value.
namespace ZKStringExtension {

// True when the text begins with "http://" or "https://" (case-sensitive).
[[nodiscard]] bool isNetworkPath(const QString &text);

// The text for a button or menu item that shows it as it is: an "&" stays
// an "&" instead of marking the next letter as a shortcut.
[[nodiscard]] QString withoutMnemonic(const QString &text);

} // namespace ZKStringExtension
