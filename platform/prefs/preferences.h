#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace platform {

// The app's stored state: a plain key-value store of texts (the preferences)
// and a store protected for the current user for credential-bearing values.
// A value written as a secret never reaches the plain store.
class Preferences {
public:
    virtual ~Preferences() = default;

    // Plain preferences.
    [[nodiscard]] virtual std::optional<QString> getString(const QString &key) const = 0;
    virtual void setString(const QString &key, const QString &value) = 0;
    virtual void remove(const QString &key) = 0;
    [[nodiscard]] virtual QStringList keys() const = 0;

    // Protected store. Where no protected store answers, secrets are kept in
    // memory for this run only (one console line says so), never in the plain file.
    //
    // readSecret also finds a value that an older run left in the plain store
    // under the same key: it is moved into the protected store and deleted from
    // the plain one (where no protected store answers, it is used and left where
    // it is, so that it is not lost).
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> readSecret(QString key) = 0;
    // True when the value is kept beyond this run; false when it is held in
    // memory only. Either way a later readSecret in this run gives it back,
    // and any plain value under the key is deleted.
    [[nodiscard]] virtual QCoro::Task<bool> writeSecret(QString key, QString value) = 0;
    // Removes the secret and any plain value under its key.
    [[nodiscard]] virtual QCoro::Task<void> removeSecret(QString key) = 0;

    // Clears every plain preference and every secret written through this
    // store, in this run or an earlier one.
    [[nodiscard]] virtual QCoro::Task<void> clear() = 0;
};

// The registered implementation (the host registers the system's; tests a fake).
Preferences *preferences();
void setPreferences(std::unique_ptr<Preferences> prefs);

// This platform's implementation: QSettings for the plain store, the desktop's
// Secret Service for the protected one.
std::unique_ptr<Preferences> createSystemPreferences();

} // namespace platform
