#include "platform/network/fake_network.h"

namespace platform {

QCoro::Task<std::optional<QString>> FakeNetworkInfo::getWifiName()
{
    if (!nameError.isEmpty())
        throw NetworkInfoError(nameError.toStdString());
    co_return name;
}

QCoro::Task<std::optional<QString>> FakeNetworkInfo::getWifiBSSID()
{
    co_return bssid;
}

QCoro::Task<std::optional<QString>> FakeNetworkInfo::getWifiIP()
{
    if (!ipError.isEmpty())
        throw NetworkInfoError(ipError.toStdString());
    co_return ip;
}

QCoro::Task<ConnectivityResult> FakeConnectivity::checkConnectivity()
{
    co_return result;
}

void FakeConnectivity::set(ConnectivityResult r)
{
    result = r;
    Q_EMIT connectivityChanged(r);
}

} // namespace platform
