#pragma once

#include "platform/network/network_info.h"

#include <QNetworkInformation>

#include <chrono>
#include <memory>

namespace platform {

// The Wi-Fi data from NetworkManager over the system D-Bus (the active access
// point of the active Wi-Fi device) and the Wi-Fi interface's IPv4 address
// from QNetworkInterface. None where nothing answers, including no system bus;
// NetworkInfoError only where the platform refuses (access denied). Every
// D-Bus call has its own time-out, so no lookup hangs.
class SystemNetworkInfo final : public NetworkInfo {
public:
    explicit SystemNetworkInfo(std::chrono::milliseconds callTimeout = std::chrono::milliseconds(2000));

    QCoro::Task<std::optional<QString>> getWifiName() override;
    QCoro::Task<std::optional<QString>> getWifiBSSID() override;
    QCoro::Task<std::optional<QString>> getWifiIP() override;

private:
    std::chrono::milliseconds _callTimeout;
};

// The connectivity result for a reachability and a transport medium: only a
// reported disconnection is "none"; an unknown medium is "other".
[[nodiscard]] ConnectivityResult connectivityFrom(QNetworkInformation::Reachability reachability,
                                                  QNetworkInformation::TransportMedium medium);

// QNetworkInformation with the platform's default backend (NetworkManager on
// Linux), else the best one that reports reachability. Without any backend
// the state is unknown ("other"), never "none".
class SystemConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject *parent = nullptr);
    QCoro::Task<ConnectivityResult> checkConnectivity() override;

    // The backend in use, empty when none loaded.
    [[nodiscard]] QString backendName();

private:
    void load();
    void update();
    [[nodiscard]] ConnectivityResult current();

    bool _loaded = false;
    QNetworkInformation *_info = nullptr;
    ConnectivityResult _last = ConnectivityResult::other;
};

// Keeps the computer and its display awake until the process ends. Linux: the
// desktop's screen-saver inhibit on the session bus (org.freedesktop.ScreenSaver),
// asked once per call; the cookies are kept and never given back, and the
// inhibit ends with the process's bus connection. No session bus: nothing happens.
// Windows: SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED).
class SystemKeepAwake final : public KeepAwake {
public:
    SystemKeepAwake();
    ~SystemKeepAwake() override;
    SystemKeepAwake(const SystemKeepAwake &) = delete;
    SystemKeepAwake &operator=(const SystemKeepAwake &) = delete;

    void preventSleep() override;

    struct Private;

private:
    std::unique_ptr<Private> d;
};

} // namespace platform
