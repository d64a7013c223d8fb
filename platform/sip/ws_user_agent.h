#pragma once

#include "platform/sip/user_agent.h"

#include <memory>

namespace platform::sip {

class WsUserAgent final : public UserAgent {
public:
    explicit WsUserAgent(std::shared_ptr<MediaEndpoint> media);
    ~WsUserAgent() override;

    void start(const Settings &settings) override;
    void stop() override;
    void registerNow() override;
    void unregister() override;
    bool isRegistered() const override;
    bool isConnected() const override;
    std::optional<Contact> contact() const override;
    void addListener(Listener *listener) override;
    void removeListener(Listener *listener) override;
    CallPtr call(const QString &target, bool voiceOnly, MediaStreamPtr localStream) override;

private:
    QList<Listener *> _listeners;
    std::shared_ptr<MediaEndpoint> _media;
};

} // namespace platform::sip
