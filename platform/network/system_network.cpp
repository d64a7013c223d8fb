#include "platform/network/system_network.h"

#include <QNetworkInformation>

namespace platform {

QCoro::Task<std::optional<QString>> SystemNetworkInfo::getWifiName() { co_return std::nullopt; }
QCoro::Task<std::optional<QString>> SystemNetworkInfo::getWifiBSSID() { co_return std::nullopt; }
QCoro::Task<std::optional<QString>> SystemNetworkInfo::getWifiIP() { co_return std::nullopt; }

SystemConnectivity::SystemConnectivity(QObject *parent) : Connectivity(parent) {}

QCoro::Task<ConnectivityResult> SystemConnectivity::checkConnectivity()
{
    co_return ConnectivityResult::other;
}

void SystemKeepAwake::preventSleep() {}

std::unique_ptr<NetworkInfo> createSystemNetworkInfo() { return std::make_unique<SystemNetworkInfo>(); }
std::unique_ptr<Connectivity> createSystemConnectivity() { return std::make_unique<SystemConnectivity>(); }
std::unique_ptr<KeepAwake> createSystemKeepAwake() { return std::make_unique<SystemKeepAwake>(); }

} // namespace platform
