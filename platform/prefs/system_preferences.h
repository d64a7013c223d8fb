#pragma once

#include "platform/prefs/preferences.h"

#include <QHash>
#include <QSettings>

namespace platform {

// QSettings (INI under the XDG config folder) for the plain preferences.
class SystemPreferences final : public Preferences {
public:
    SystemPreferences();

    std::optional<QString> getString(const QString &key) const override;
    void setString(const QString &key, const QString &value) override;
    void remove(const QString &key) override;
    QStringList keys() const override;

    QCoro::Task<std::optional<QString>> readSecret(QString key) override;
    QCoro::Task<bool> writeSecret(QString key, QString value) override;
    QCoro::Task<void> removeSecret(QString key) override;
    QCoro::Task<void> clear() override;

private:
    mutable QSettings _settings;
    QHash<QString, QString> _memorySecrets;
};

} // namespace platform
