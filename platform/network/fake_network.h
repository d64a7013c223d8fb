#pragma once

#include "platform/network/network_info.h"

namespace platform {

// Network information with scripted answers; a set error makes the call refuse.
class FakeNetworkInfo final : public NetworkInfo {
public:
    QCoro::Task<std::optional<QString>> getWifiName() override;
    QCoro::Task<std::optional<QString>> getWifiBSSID() override;
    QCoro::Task<std::optional<QString>> getWifiIP() override;

    std::optional<QString> name, bssid, ip;
    QString nameError, ipError;
};

class FakeConnectivity final : public Connectivity {
    Q_OBJECT
public:
    using Connectivity::Connectivity;
    QCoro::Task<ConnectivityResult> checkConnectivity() override;
    // Sets the state and reports the change.
    void set(ConnectivityResult r);

    ConnectivityResult result = ConnectivityResult::wifi;
};

class FakeKeepAwake final : public KeepAwake {
public:
    void preventSleep() override { ++calls; }
    int calls = 0;
};

} // namespace platform
