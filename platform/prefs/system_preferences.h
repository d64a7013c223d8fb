#pragma once

#include "platform/prefs/preferences.h"

#include <chrono>
#include <memory>

namespace platform {

struct SystemPreferencesOptions {
    // Folder name under the user's config folder, and the keychain's service name.
    QString application = QStringLiteral("Quorvel");
    // How long one keychain job may take. Long enough for the desktop's unlock
    // prompt to be answered; a store that does not answer within it is given
    // up for the rest of the run.
    std::chrono::milliseconds keychainTimeout{30000};
};

// QSettings (INI under the XDG config folder) for the plain preferences, the
// desktop's Secret Service through QtKeychain (no insecure fallback) for the
// secrets. A preferences file that cannot be written keeps its values for
// this run and says so once on the console. The first keychain job that
// fails or does not answer switches the secrets to memory for the rest of
// the run; nothing then asks the keychain again.
//
// The names (never the values) of the secrets written through this store are
// kept in a small file beside the preferences, so that clear() can remove them
// from the keychain in a later run too.
class SystemPreferences final : public Preferences {
public:
    SystemPreferences();
    explicit SystemPreferences(SystemPreferencesOptions options);
    ~SystemPreferences() override;
    SystemPreferences(const SystemPreferences &) = delete;
    SystemPreferences &operator=(const SystemPreferences &) = delete;

    std::optional<QString> getString(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    QStringList keys() const override;

    QCoro::Task<std::optional<QString>> readSecret(QString key) override;
    QCoro::Task<bool> writeSecret(QString key, QString value) override;
    QCoro::Task<void> removeSecret(QString key) override;
    QCoro::Task<void> clear() override;

    // The plain preferences file and the file of secret names.
    [[nodiscard]] QString fileName() const;
    [[nodiscard]] QString secretNamesFileName() const;
    // True once the protected store was given up for this run.
    [[nodiscard]] bool secretsInMemoryOnly() const;

    struct State;

private:
    // Coroutines hold the state, not the object, so that one still running
    // when the object goes never touches freed memory.
    std::shared_ptr<State> _state;
};

} // namespace platform
