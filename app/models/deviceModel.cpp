#include "app/models/deviceModel.h"

#include "platform/prefs/preferences.h"

#include <QSysInfo>
#include <QUuid>

namespace {
const QString kDeviceUuid = QStringLiteral("device_uuid");
}

QString DeviceModel::platformVersion()
{
    return QSysInfo::prettyProductName();
}

std::shared_ptr<DeviceModel> DeviceModel::init(const QString &id)
{
    auto d = std::make_shared<DeviceModel>();
    d->id = id;
    d->version = platformVersion();
    return d;
}

std::shared_ptr<DeviceModel> DeviceModel::fromJson(const Json &json)
{
    const Json &o = jr::object(json, "device");
    auto d = std::make_shared<DeviceModel>();
    d->id = jr::textAlways(o, "id");
    d->token = jr::textLenient(o, "token");
    d->voiptoken = jr::textLenient(o, "voiptoken");
    d->type = jr::textAlways(o, "type");
    d->version = jr::textAlways(o, "version");
    return d;
}

Json DeviceModel::toJson() const
{
    Json j = Json::object();
    j["id"] = ss(id);
    j["token"] = ss(token);
    j["voiptoken"] = ss(voiptoken);
    j["type"] = ss(type);
    j["version"] = ss(version);
    return j;
}

QCoro::Task<void> DeviceModel::setId()
{
    auto self = shared_from_this();
    self->id = co_await getDeviceId();
}

QCoro::Task<QString> DeviceModel::getDeviceId()
{
    platform::Preferences *prefs = platform::preferences();
    if (prefs) {
        const std::optional<QString> stored = prefs->getString(kDeviceUuid);
        if (stored && !stored->isEmpty())
            co_return *stored;
    }
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (prefs)
        prefs->setString(kDeviceUuid, id);
    co_return id;
}
