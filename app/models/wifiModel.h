#pragma once

#include <QString>

// What the network lookup learnt of the Wi-Fi; every text "" until it comes.
class WifiModel final {
public:
    QString ssid;
    QString bssid;
    QString ipv4;
    QString ipv6;
    QString gateway;
    QString broadcast;
    QString submask;
};
