#include "app/globals/globals.h"
#include "app/models/wifiModel.h"

#include "app/globals/bus_actions.h"
#include "app/globals/imgCheckTimer.h"
#include "app/globals/logger.h"
#include "app/globals/pictureFetch.h"
#include "base/async.h"
#include "base/console.h"
#include "base/process_reset.h"

#include <QUrl>

#include <QCoro/QCoroSignal>

#include <memory>

namespace {

constexpr qint64 kCooldownSeconds = 600;

QCoro::Task<void> networkLookup()
{
    platform::NetworkInfo *info = platform::networkInfo();
    if (!info)
        co_return;
    try {
        if (auto name = co_await info->getWifiName())
            Globals::wifi_info.ssid = *name;
        if (auto bssid = co_await info->getWifiBSSID())
            Globals::wifi_info.bssid = *bssid;
    } catch (const platform::NetworkInfoError &e) {
        Logger::appendLogs(QStringLiteral("Failed to get Wifi Name  error: ") + QString::fromUtf8(e.what()));
    }
    try {
        if (auto ipv4 = co_await info->getWifiIP())
            Globals::wifi_info.ipv4 = *ipv4;
    } catch (const platform::NetworkInfoError &e) {
        Logger::appendLogs(QStringLiteral("Failed to get Wifi IPv4 error: ") + QString::fromUtf8(e.what()));
    }
    Logger::appendLogs(QStringLiteral("getNetworkInfo() done: ssid=") + Globals::wifi_info.ssid);
    Logger::appendLogs(QStringLiteral("getNetworkInfo() END"));
}

} // namespace

Globals::Bus &Globals::app()
{
    static Bus *instance = new Bus();
    return *instance;
}

void Globals::getNetworkInfo()
{
    QTimer::singleShot(0, [] { detach(networkLookup(), QStringLiteral("getNetworkInfo()")); });
}

QCoro::Task<void> Globals::getNetworkInfoFuture()
{
    co_await networkLookup();
}

QCoro::Task<std::optional<QString>> Globals::getImgUrl(QString url)
{
    const QDateTime now = QDateTime::currentDateTime();
    if (const QDateTime *failedAt = _lastFailedFetch.find(url)) {
        if (failedAt->secsTo(now) < kCooldownSeconds) {
            print(QStringLiteral("⏸️ Skipping ") + url + QStringLiteral(" fetch, still within cooldown."));
            co_return std::nullopt;
        }
    }

    if (auto *previous = _debounceTimers.find(url))
        (*previous)->cancel();
    auto pending = std::make_shared<ImgCheckTimer>();
    _debounceTimers.insert(url, pending);

    QObject::connect(&pending->timer, &QTimer::timeout, pending.get(), [url, weak = std::weak_ptr(pending)] {
        auto self = weak.lock();
        if (!self || self->fired)
            return;
        self->fired = true;
        detach([](QString address, std::shared_ptr<ImgCheckTimer> check) -> QCoro::Task<void> {
            bool ok = false;
            try {
                ok = (co_await pictureFetch::get(QUrl(address), pictureFetch::Body::drop)).has_value();
            } catch (...) {
                ok = false;
            }
            if (ok) {
                _lastFailedFetch.erase(address);
                check->finish(address);
            } else {
                _lastFailedFetch.insert(address, QDateTime::currentDateTime());
                print(QStringLiteral("❌ Suppressed fetch error: ") + address);
                check->finish(std::nullopt);
            }
        }(url, self));
    });
    pending->timer.start(500);
    // The half second is a pause that a reset ends without a check.
    const processReset::Pause pause(pending->timer, [check = pending.get()] { check->cancel(); });

    if (!pending->done)
        co_await qCoro(pending.get(), &ImgCheckTimer::finished);
    co_return pending->result;
}

bool Globals::toBool(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0.0;
    if (value.is_string())
        return toBool(qs(value.get<std::string>()));
    return false;
}

bool Globals::toBool(const QString &value)
{
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1") ||
           v == QLatin1String("on");
}

Json Globals::dbugFormat(const QString &id, const QString &message, const QString &uuid)
{
    Json record = Json::object();
    record["id"] = ss(id);
    if (!message.isEmpty())
        record["message"] = ss(message);
    if (!uuid.isEmpty())
        record["uuid"] = ss(uuid);
    record["src_file"] = "main";
    return record;
}

QString Globals::displayBadgeIntToString(qint64 count)
{
    if (count < 1)
        return {};
    if (count > 99)
        return QStringLiteral("100+");
    return QString::number(count);
}

QCoro::Task<void> Globals::handleDisplaySearchExtension()
{
    app().homeStreamController.post(QStringLiteral("action=") + BusAction::search_extension);
    co_return;
}
