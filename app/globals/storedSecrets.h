#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace platform {
class Preferences;
}

namespace storedSecrets {

// The value of key in the protected store. A value that an older run left
// under the same key in the plain preferences is moved to the protected
// store and deleted from the plain file, so that no credential stays there.
[[nodiscard]] QCoro::Task<std::optional<QString>> read(platform::Preferences *prefs, QString key);

} // namespace storedSecrets
