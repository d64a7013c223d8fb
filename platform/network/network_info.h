#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

// Raised by a network-information call when the platform refuses to answer.
class NetworkInfoError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Wi-Fi name, BSSID and IPv4 address; none where nothing answers.
class NetworkInfo {
public:
    virtual ~NetworkInfo() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> getWifiName() = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> getWifiBSSID() = 0;
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> getWifiIP() = 0;
};

enum class ConnectivityResult { none, wifi, ethernet, mobile, other };

QString connectivityName(ConnectivityResult result);

// Connectivity: the current state and its changes. Only a reported
// disconnection counts as "none"; an unknown state is "other".
class Connectivity : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] virtual QCoro::Task<ConnectivityResult> checkConnectivity() = 0;
Q_SIGNALS:
    void connectivityChanged(platform::ConnectivityResult result);
};

// Keeps the computer and its display awake until the process ends.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    virtual void preventSleep() = 0;
};

NetworkInfo *networkInfo();
void setNetworkInfo(std::unique_ptr<NetworkInfo> info);
Connectivity *connectivity();
void setConnectivity(std::unique_ptr<Connectivity> c);
KeepAwake *keepAwake();
void setKeepAwake(std::unique_ptr<KeepAwake> k);

// This platform's implementations.
std::unique_ptr<NetworkInfo> createSystemNetworkInfo();
std::unique_ptr<Connectivity> createSystemConnectivity();
std::unique_ptr<KeepAwake> createSystemKeepAwake();

} // namespace platform
