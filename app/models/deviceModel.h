#pragma once

#include "base/json_read.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// This computer as the maker's servers know it. Shared: the session holds
// the same record as Globals::device, so it is always held in a shared_ptr.
class DeviceModel final : public std::enable_shared_from_this<DeviceModel> {
public:
    QString id;
    QString token;
    QString voiptoken;
    QString type = QStringLiteral("windows");
    QString version;

    // A record with the given id, empty tokens, this platform's type and version.
    static std::shared_ptr<DeviceModel> init(const QString &id);
    // The map must be an object.
    static std::shared_ptr<DeviceModel> fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;

    // The token the servers reach this device with.
    [[nodiscard]] QString deviceToken() const { return type == QLatin1String("ios") ? voiptoken : token; }

    // id := getDeviceId().
    [[nodiscard]] QCoro::Task<void> setId();
    // The stored "device_uuid", or a new version-4 UUID that is stored first.
    [[nodiscard]] static QCoro::Task<QString> getDeviceId();

    // The operating system's version text.
    static QString platformVersion();
};
