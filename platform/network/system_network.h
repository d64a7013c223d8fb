#pragma once

#include "platform/network/network_info.h"

namespace platform {

class SystemNetworkInfo final : public NetworkInfo {
public:
    QCoro::Task<std::optional<QString>> getWifiName() override;
    QCoro::Task<std::optional<QString>> getWifiBSSID() override;
    QCoro::Task<std::optional<QString>> getWifiIP() override;
};

class SystemConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject *parent = nullptr);
    QCoro::Task<ConnectivityResult> checkConnectivity() override;
};

class SystemKeepAwake final : public KeepAwake {
public:
    void preventSleep() override;
};

} // namespace platform
