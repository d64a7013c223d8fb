#include "platform/sip/ws_user_agent.h"

#include "base/console.h"

namespace platform::sip {

WsUserAgent::WsUserAgent(std::shared_ptr<MediaEndpoint> media) : _media(std::move(media)) {}
WsUserAgent::~WsUserAgent() = default;

void WsUserAgent::start(const Settings &) { print(QStringLiteral("sip: the WebSocket transport is not built yet")); }
void WsUserAgent::stop() {}
void WsUserAgent::registerNow() {}
void WsUserAgent::unregister() {}
bool WsUserAgent::isRegistered() const { return false; }
bool WsUserAgent::isConnected() const { return false; }
std::optional<Contact> WsUserAgent::contact() const { return std::nullopt; }

void WsUserAgent::addListener(Listener *listener)
{
    if (listener && !_listeners.contains(listener))
        _listeners.append(listener);
}

void WsUserAgent::removeListener(Listener *listener) { _listeners.removeAll(listener); }

CallPtr WsUserAgent::call(const QString &, bool, MediaStreamPtr)
{
    print(QStringLiteral("sip: not connected; no call placed"));
    return nullptr;
}

std::unique_ptr<UserAgent> createWebSocketUserAgent() { return std::make_unique<WsUserAgent>(mediaEndpoint()); }

} // namespace platform::sip
