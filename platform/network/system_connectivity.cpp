#include "platform/network/system_network.h"

namespace platform {

using Reachability = QNetworkInformation::Reachability;
using Medium = QNetworkInformation::TransportMedium;

ConnectivityResult connectivityFrom(Reachability reachability, Medium medium)
{
    if (reachability == Reachability::Disconnected)
        return ConnectivityResult::none;
    switch (medium) {
    case Medium::WiFi:
        return ConnectivityResult::wifi;
    case Medium::Ethernet:
        return ConnectivityResult::ethernet;
    case Medium::Cellular:
        return ConnectivityResult::mobile;
    case Medium::Bluetooth:
    case Medium::Unknown:
        return ConnectivityResult::other;
    }
    return ConnectivityResult::other;
}

SystemConnectivity::SystemConnectivity(QObject *parent) : Connectivity(parent) {}

// The backend is loaded when first asked, not when the layer is registered:
// it brings GIO and a bus connection that the first frame does not need.
void SystemConnectivity::load()
{
    if (_loaded)
        return;
    _loaded = true;
    // One backend serves the whole process; Qt 6.4's default (NetworkManager
    // on Linux) does not fall back by itself.
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    _info = QNetworkInformation::instance();
    if (_info) {
        connect(_info, &QNetworkInformation::reachabilityChanged, this, &SystemConnectivity::update);
        connect(_info, &QNetworkInformation::transportMediumChanged, this, &SystemConnectivity::update);
    }
    _last = current();
}

QCoro::Task<ConnectivityResult> SystemConnectivity::checkConnectivity()
{
    co_return current();
}

QString SystemConnectivity::backendName()
{
    load();
    return _info ? _info->backendName() : QString();
}

ConnectivityResult SystemConnectivity::current()
{
    load();
    if (!_info)
        return ConnectivityResult::other;
    return connectivityFrom(_info->reachability(), _info->transportMedium());
}

void SystemConnectivity::update()
{
    const ConnectivityResult now = current();
    if (now == _last)
        return;
    _last = now;
    Q_EMIT connectivityChanged(now);
}

} // namespace platform
