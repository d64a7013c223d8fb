/*
 * Runs one engine at a time and turns its callbacks into events for the listeners. start() gives
 * the engine callbacks that wrap each event in a closure and hand it to post(); drain() takes the
 * closures off a single queue, oldest first, and tells the listeners. A depth counter, raised by
 * CallScope and by the engine's scope callback, decides whether an event is told at once or on a
 * later turn. Calls and messages need a connected engine, so start() has to come first.
 */
#include "platform/sip/ws_user_agent.h"

#include "platform/sip/call_manager.h"
#include "platform/sip/grammar.h"
#include "platform/sip/sip_call.h"
#include "platform/sip/ua_engine.h"
#include "platform/sip/uri.h"

#include "base/console.h"

#include <QTimer>

namespace platform::sip {

WsUserAgent::WsUserAgent(std::shared_ptr<MediaEndpoint> media) : _media(std::move(media)) {}

// The flag is shared: a drain() further up the stack holds its own reference and learns from it
// that the agent is gone.
WsUserAgent::~WsUserAgent()
{
    *_alive = false;
    // The engine is a child of _context and would be deleted with it; without a parent it lives on
    // to finish its work.
    if (_engine) {
        // The engine unregisters and closes by itself.
        _engine->setParent(nullptr);
        _engine->retire();
    }
}

// Marks a call into the agent: events it causes wait for a later turn.
struct CallScope {
    // A count, not a flag, because scopes nest: start() at depth 1 calls stop(), which goes to 2
    // and back to 1, so the events of stop() still wait.
    explicit CallScope(WsUserAgent *a) : agent(a) { ++agent->_callDepth; }
    ~CallScope() { --agent->_callDepth; }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;
    WsUserAgent *agent;
};

void WsUserAgent::post(std::function<void(Listener *)> event)
{
    _queue.push_back(std::move(event));
    if (_callDepth == 0 && !_delivering && !_drainScheduled) {
        drain();
        return;
    }
    // A drain already scheduled takes the new event along behind the older ones. During a delivery
    // the running loop may pick it up first, and the timer then finds the queue empty.
    if (!_drainScheduled) {
        _drainScheduled = true;
        QTimer::singleShot(0, &_context, [this] { drain(); });
    }
}

void WsUserAgent::drain()
{
    _drainScheduled = false;
    _delivering = true;
    // This reference stays readable after a listener has destroyed the agent; the member would
    // not.
    const std::shared_ptr<bool> alive = _alive;
    while (!_queue.empty()) {
        const auto event = std::move(_queue.front());
        _queue.pop_front();
        // Listeners may come and go while being told: one added now hears the next event first,
        // one removed is skipped by the check below.
        const QList<Listener *> snapshot = _listeners;
        for (Listener *l : snapshot) {
            if (!_listeners.contains(l))
                continue;
            // A listener that throws is isolated: the others are still told.
            try {
                event(l);
            } catch (const std::exception &e) {
                print(QStringLiteral("sip: a listener failed: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                print(QStringLiteral("sip: a listener failed"));
            }
            // From here on no member may be touched, so _delivering is left as it is.
            if (!*alive)
                return;
        }
    }
    _delivering = false;
}

// The old engine is stopped before the settings are checked, so settings that are refused leave
// the agent stopped.
void WsUserAgent::start(const Settings &settings)
{
    CallScope scope(this);
    stop();
    const QString problem = UaEngine::checkSettings(settings);
    if (!problem.isEmpty()) {
        print(QStringLiteral("sip: not started: ") + problem);
        return;
    }
    UaEngine::Events events;
    // Each event is captured by value, since it may be told on a later turn, after the reference
    // has ended.
    events.registration = [this](const RegistrationStateEvent &e) {
        post([e](Listener *l) { l->registrationStateChanged(e); });
    };
    events.transport = [this](const TransportStateEvent &e) {
        post([e](Listener *l) { l->transportStateChanged(e); });
    };
    events.message = [this](const MessageEvent &e) { post([e](Listener *l) { l->onNewMessage(e); }); };
    events.call = [this](const CallPtr &call, const CallStateEvent &e) {
        post([call, e](Listener *l) { l->callStateChanged(call, e); });
    };
    events.scope = [this](bool enter, bool network) {
        if (enter) {
            ++_callDepth;
            return;
        }
        // An event raised at depth 1 is queued and a timer set; leaving to depth 0 with network
        // true tells it now. drain() comes last because a listener may destroy the agent in it.
        --_callDepth;
        // Work from the network or a timer tells its events when it is done.
        if (network && _callDepth == 0 && !_delivering && !_queue.empty())
            drain();
    };
    // An agent made before the media layer registered still finds it.
    const std::shared_ptr<MediaEndpoint> media = _media ? _media : mediaEndpoint();
    _engine = new UaEngine(settings, std::move(events), media, &_context);
    // stop() does not clear this, so contact() still answers after the engine is gone.
    _contact = _engine->contact();
    _engine->start();
}

void WsUserAgent::stop()
{
    CallScope scope(this);
    if (!_engine)
        return;
    _engine->endAllCalls(QStringLiteral("Stopped"));
    // Both states are read before retire(), because the events below describe what was true until
    // then.
    const bool registered = _engine->isRegistered();
    const bool connected = _engine->isConnected();
    // The engine unregisters and closes by itself, also if this agent goes.
    _engine->setParent(nullptr);
    _engine->retire();
    _engine = nullptr;
    if (registered)
        post([](Listener *l) {
            l->registrationStateChanged({RegistrationState::unregistered, 0, QStringLiteral("Stopped")});
        });
    // Told even if there was no connection, then with an empty reason. The scope is still open, so
    // listeners hear it on a later turn.
    post([connected](Listener *l) {
        l->transportStateChanged({TransportState::disconnected, connected ? QStringLiteral("Stopped") : QString()});
    });
}

void WsUserAgent::registerNow()
{
    CallScope scope(this);
    if (_engine)
        _engine->registerNow();
}

void WsUserAgent::unregister()
{
    CallScope scope(this);
    if (_engine)
        _engine->unregister();
}

UaEngine *WsUserAgent::engine() const
{
    return _engine.data();
}

bool WsUserAgent::isRegistered() const
{
    return _engine && _engine->isRegistered();
}
bool WsUserAgent::isConnected() const
{
    return _engine && _engine->isConnected();
}
std::optional<Contact> WsUserAgent::contact() const
{
    return _contact;
}

// Null and duplicates are ignored. The pointer is not owned: a listener must be removed before it
// is destroyed.
void WsUserAgent::addListener(Listener *listener)
{
    if (listener && !_listeners.contains(listener))
        _listeners.append(listener);
}

void WsUserAgent::removeListener(Listener *listener)
{
    _listeners.removeAll(listener);
}

CallPtr WsUserAgent::call(const QString &target, bool voiceOnly, MediaStreamPtr localStream)
{
    CallScope scope(this);
    if (!_engine || !_engine->isConnected()) {
        print(QStringLiteral("sip: not connected; no call placed"));
        return nullptr;
    }
    const auto uri = targetUri(target, _engine->domain());
    if (!uri) {
        print(QStringLiteral("sip: the call target is not a valid SIP address; no call placed"));
        return nullptr;
    }
    // An agent made before the media layer registered still finds it.
    const std::shared_ptr<MediaEndpoint> media = _media ? _media : mediaEndpoint();
    if (!media) {
        print(QStringLiteral("sip: no media endpoint; no call placed"));
        return nullptr;
    }
    _engine->calls()->setMedia(media);
    return _engine->calls()->placeCall(*uri, voiceOnly, std::move(localStream));
}

void WsUserAgent::sendMessage(const QString &target, const QString &body, const QString &contentType,
                              std::function<void(const MessageResult &)> done)
{
    CallScope scope(this);
    const QPointer<QObject> context(&_context);
    // The pointer turns null with _context, so done is not run once the agent is gone.
    auto tell = [context, done](const MessageResult &result) {
        if (context && done)
            done(result);
    };
    auto refuse = [this, tell](const QString &why) {
        print(QStringLiteral("sip: ") + why + QStringLiteral("; no message sent"));
        // Even a refusal is told on a later turn, with status 0, so done does not run inside
        // sendMessage().
        QTimer::singleShot(0, &_context, [tell, why] { tell({0, why}); });
    };
    if (!_engine || !_engine->isConnected()) {
        refuse(QStringLiteral("not connected"));
        return;
    }
    const auto uri = targetUri(target, _engine->domain());
    if (!uri) {
        refuse(QStringLiteral("the message target is not a valid SIP address"));
        return;
    }
    // Both sides of the first slash must be tokens: "text/plain" passes, "text" and
    // "text/plain;charset=utf-8" do not.
    const qsizetype slash = contentType.indexOf(QLatin1Char('/'));
    if (slash < 0 || !grammar::isToken(contentType.left(slash)) ||
        !grammar::isToken(QStringView(contentType).mid(slash + 1))) {
        refuse(QStringLiteral("the content type is not type/subtype"));
        return;
    }
    _engine->calls()->sendMessage(*uri, contentType, body, tell);
}

std::unique_ptr<UserAgent> createWebSocketUserAgent()
{
    return std::make_unique<WsUserAgent>(mediaEndpoint());
}

} // namespace platform::sip
