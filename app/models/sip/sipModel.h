#pragma once

#include "base/json_read.h"
#include "platform/sip/user_agent.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

// One SIP account (extension) handed out by a join; it belongs to the join
// whose host name equals its sip_server.
//
// For now this holds the account record and the few operations the joins
// call; the SIP user agent and the app WebSocket fill them in. Until then the
// operations do nothing and an account never registers.
class SipModel final : public std::enable_shared_from_this<SipModel> {
public:
    SipModel() = default;

    // Reads the five record texts (an absent or null key gives "null"); every
    // other key is ignored.
    static std::shared_ptr<SipModel> fromJson(const Json &record);
    // {"sip_server", "sip_portnum", "auth_user", "auth_password", "display_name"}.
    [[nodiscard]] Json toJson() const;

    // True when registered; otherwise (re)starts the agent, asks it to
    // register and gives false.
    [[nodiscard]] QCoro::Task<bool> registerIfNeeded();
    // Asks the agent to unregister when it is registered.
    void unRegisterIfNeeded();

    // The account's app WebSocket: start it with the current session when it
    // is idle, report the app awake (1) or in the background (0), and close its
    // channel as the app's own close (code 1001), after which it stays closed.
    void startWSIfNeeded();
    void sendWSAwakeStatus(int status);
    void closeWS();

    // Writes the preference "sips" from Globals::sips, without passwords.
    static void saveToPreferences();

    // Same account: same server and extension.
    [[nodiscard]] bool sameAccount(const SipModel &other) const
    {
        return sip_server == other.sip_server && auth_user == other.auth_user;
    }

    QString sip_server;
    QString sip_portnum;
    QString auth_user;
    QString auth_password;
    QString display_name;
    // The state the account's agent last reported.
    platform::sip::RegistrationState registrationState = platform::sip::RegistrationState::unregistered;
};
