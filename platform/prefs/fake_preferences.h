#pragma once

#include "platform/prefs/preferences.h"

#include <QMap>

namespace platform {

// Preferences held in memory, with both stores visible to tests. Secrets
// follow the system store's rules: a plain value under a secret's key is
// moved on read, and a write or removal deletes the plain one.
class FakePreferences final : public Preferences {
public:
    std::optional<QString> getString(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    QStringList keys() const override;

    QCoro::Task<std::optional<QString>> readSecret(QString key) override;
    QCoro::Task<bool> writeSecret(QString key, QString value) override;
    QCoro::Task<void> removeSecret(QString key) override;
    QCoro::Task<void> clear() override;

    QMap<QString, QString> plain;
    QMap<QString, QString> secrets;
    // False: behave as a machine without a protected store (writes report false).
    bool keepsSecrets = true;
};

} // namespace platform
