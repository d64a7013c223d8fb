#pragma once

#include "platform/sip/user_agent.h"

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>

namespace platform::sip {

class UaEngine;

// The real agent: one UaEngine per start, with its WebSocket transport,
// transactions, registration and calls. Events reach the listeners in
// order: those that arise inside a call into the agent or into one of its
// calls are queued for a later turn, the others (network input, timers) are
// told once the work that raised them is done, unless older ones still wait.
// An engine that was stopped or replaced reports nothing more.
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
    void sendMessage(const QString &target, const QString &body, const QString &contentType,
                     std::function<void(const MessageResult &)> done) override;

    // For tests: the engine's current state.
    [[nodiscard]] UaEngine *engine() const;

private:
    void post(std::function<void(Listener *)> event);
    void drain();

    std::shared_ptr<MediaEndpoint> _media;
    QList<Listener *> _listeners;
    QPointer<UaEngine> _engine;
    std::optional<Contact> _contact;
    std::deque<std::function<void(Listener *)>> _queue;
    QObject _context; // owns the engine and schedules the queue
    bool _drainScheduled = false;
    int _callDepth = 0;                                          // inside a call into the agent
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true); // a listener may destroy the agent
    bool _delivering = false;
    friend struct CallScope;
};

} // namespace platform::sip
