#include "platform/network/system_network.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingReply>
#include <QNetworkInterface>
#include <QVariantMap>

#include <QCoro/QCoroDBusPendingReply>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kRootPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kDeviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString kWirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString kAccessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr uint kDeviceTypeWifi = 2;
constexpr uint kDeviceStateActivated = 100;

struct WifiDevice {
    QString interfaceName;
    std::optional<QString> ssid;
    std::optional<QString> bssid;
};

bool isRefusal(const QDBusError &error)
{
    return error.type() == QDBusError::AccessDenied ||
           error.name() == QLatin1String("org.freedesktop.NetworkManager.PermissionDenied");
}

// One call to NetworkManager: none when nothing answers in time (no service,
// no object, no reply), NetworkInfoError when it refuses.
template <typename T>
QCoro::Task<std::optional<T>> callNetworkManager(QDBusConnection bus, std::chrono::milliseconds timeout, QString path,
                                                 QString interface, QString method, QVariantList arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, path, interface, method);
    message.setArguments(arguments);
    const QDBusPendingReply<T> pending = bus.asyncCall(message, int(timeout.count()));
    const QDBusPendingReply<T> reply = co_await pending;
    if (reply.isError()) {
        if (isRefusal(reply.error()))
            throw NetworkInfoError(reply.error().message().toStdString());
        co_return std::nullopt;
    }
    co_return reply.value();
}

QCoro::Task<std::optional<QVariantMap>> properties(QDBusConnection bus, std::chrono::milliseconds timeout, QString path,
                                                   QString interface)
{
    return callNetworkManager<QVariantMap>(bus, timeout, path, kPropertiesInterface, QStringLiteral("GetAll"),
                                           {interface});
}

// What NetworkManager says: nothing when it does not answer; else the active
// Wi-Fi device with its access point, or the first Wi-Fi device (no network
// name then), or no device at all.
struct WifiLookup {
    bool answered = false;
    std::optional<WifiDevice> wifi;
};

QCoro::Task<WifiLookup> findWifi(std::chrono::milliseconds timeout)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        co_return WifiLookup{};
    const auto devices = co_await callNetworkManager<QList<QDBusObjectPath>>(bus, timeout, kRootPath, kService,
                                                                             QStringLiteral("GetDevices"), {});
    if (!devices)
        co_return WifiLookup{};

    WifiLookup lookup{true, std::nullopt};
    for (const QDBusObjectPath &device : *devices) {
        const auto props = co_await properties(bus, timeout, device.path(), kDeviceInterface);
        if (!props || props->value(QStringLiteral("DeviceType")).toUInt() != kDeviceTypeWifi)
            continue;
        WifiDevice wifi;
        wifi.interfaceName = props->value(QStringLiteral("IpInterface")).toString();
        if (wifi.interfaceName.isEmpty())
            wifi.interfaceName = props->value(QStringLiteral("Interface")).toString();
        if (props->value(QStringLiteral("State")).toUInt() == kDeviceStateActivated) {
            const auto wireless = co_await properties(bus, timeout, device.path(), kWirelessInterface);
            const QString ap =
                wireless ? wireless->value(QStringLiteral("ActiveAccessPoint")).value<QDBusObjectPath>().path()
                         : QString();
            if (!ap.isEmpty() && ap != QLatin1String("/")) {
                if (const auto apProps = co_await properties(bus, timeout, ap, kAccessPointInterface)) {
                    const QString ssid = QString::fromUtf8(apProps->value(QStringLiteral("Ssid")).toByteArray());
                    const QString bssid = apProps->value(QStringLiteral("HwAddress")).toString();
                    if (!ssid.isEmpty())
                        wifi.ssid = ssid;
                    if (!bssid.isEmpty())
                        wifi.bssid = bssid;
                }
                lookup.wifi = wifi;
                co_return lookup;
            }
        }
        if (!lookup.wifi)
            lookup.wifi = wifi;
    }
    co_return lookup;
}

std::optional<QString> ipv4Of(const QNetworkInterface &interface)
{
    if (!interface.isValid() || !interface.flags().testFlag(QNetworkInterface::IsUp))
        return std::nullopt;
    for (const QNetworkAddressEntry &entry : interface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
            return entry.ip().toString();
    }
    return std::nullopt;
}

} // namespace

SystemNetworkInfo::SystemNetworkInfo(std::chrono::milliseconds callTimeout) : _callTimeout(callTimeout) {}

QCoro::Task<std::optional<QString>> SystemNetworkInfo::getWifiName()
{
    const WifiLookup lookup = co_await findWifi(_callTimeout);
    co_return lookup.wifi ? lookup.wifi->ssid : std::nullopt;
}

QCoro::Task<std::optional<QString>> SystemNetworkInfo::getWifiBSSID()
{
    const WifiLookup lookup = co_await findWifi(_callTimeout);
    co_return lookup.wifi ? lookup.wifi->bssid : std::nullopt;
}

QCoro::Task<std::optional<QString>> SystemNetworkInfo::getWifiIP()
{
    const WifiLookup lookup = co_await findWifi(_callTimeout);
    if (lookup.answered) {
        if (!lookup.wifi || lookup.wifi->interfaceName.isEmpty())
            co_return std::nullopt;
        co_return ipv4Of(QNetworkInterface::interfaceFromName(lookup.wifi->interfaceName));
    }
    // Without NetworkManager, the kernel's own word on which interface is wireless.
    for (const QNetworkInterface &interface : QNetworkInterface::allInterfaces()) {
        if (interface.type() == QNetworkInterface::Wifi && interface.flags().testFlag(QNetworkInterface::IsRunning)) {
            if (auto ip = ipv4Of(interface))
                co_return ip;
        }
    }
    co_return std::nullopt;
}

std::unique_ptr<NetworkInfo> createSystemNetworkInfo()
{
    return std::make_unique<SystemNetworkInfo>();
}
std::unique_ptr<Connectivity> createSystemConnectivity()
{
    return std::make_unique<SystemConnectivity>();
}
std::unique_ptr<KeepAwake> createSystemKeepAwake()
{
    return std::make_unique<SystemKeepAwake>();
}

} // namespace platform
