#pragma once

#include <QString>

// What the app WebSocket (WSClient) needs of the SIP account it serves, so
// that the client includes no model: SipModel implements it.
class WsAccount {
public:
    // The fields of the "REGISTER" frame.
    struct Contact {
        QString exten;
        QString name;
        QString host;
        QString transport;
    };

    virtual ~WsAccount() = default;
    // The PBX whose app WebSocket the account uses.
    [[nodiscard]] virtual QString wsServer() const = 0;
    [[nodiscard]] virtual Contact wsContact() const = 0;
    // True while the account is registered in SIP.
    [[nodiscard]] virtual bool wsRegistered() const = 0;
};
