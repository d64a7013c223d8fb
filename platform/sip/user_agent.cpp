/*
 * Implements the parts of the agent interface that need no connection: status-returning wrappers
 * over the throwing call operations, names for the event enums, and the process-wide slots for the
 * agent factory and the media endpoint. The wrappers share one helper that turns an exception into
 * a CallStatus. Both slots are plain statics without a lock, so they belong to the Qt thread like
 * the rest of the interface. createUserAgent looks at the factory slot on each call, so a new
 * factory affects only agents made after it was set.
 */
#include "platform/sip/user_agent.h"

#include "base/process_reset.h"

namespace platform::sip {

namespace {

// Catches std::exception and not just CallError, so that errors from the media layer become a
// status too. Anything thrown that is not derived from it still reaches the caller. The empty
// return value means success, because done defaults to true.
template <typename Operation> CallStatus attempt(Operation &&operation)
{
    try {
        operation();
        return {};
    } catch (const std::exception &e) {
        return {false, QString::fromStdString(e.what())};
    }
}

} // namespace

CallStatus Call::tryAnswer(bool voiceOnly, MediaStreamPtr localStream)
{
    // Capturing by reference is sound because attempt runs the operation before it returns, and
    // only once, so the stream can be moved out.
    return attempt([&] { answer(voiceOnly, std::move(localStream)); });
}

CallStatus Call::tryHangup()
{
    return attempt([&] { hangup(); });
}

CallStatus Call::trySendDTMF(const QString &tones)
{
    return attempt([&] { sendDTMF(tones); });
}

CallStatus Call::tryMute(bool audio, bool video)
{
    return attempt([&] { mute(audio, video); });
}

CallStatus Call::tryUnmute(bool audio, bool video)
{
    return attempt([&] { unmute(audio, video); });
}

CallStatus Call::tryHold()
{
    // A good status only says that the request was taken; whether the peer accepts the hold is
    // told later by an event.
    return attempt([&] { hold(); });
}

CallStatus Call::tryUnhold()
{
    return attempt([&] { unhold(); });
}

CallStatus Call::tryRefer(const QString &target)
{
    return attempt([&] { refer(target); });
}

QString stateName(RegistrationState state)
{
    // Without a default case, compilers can warn about a new state that has no name here. The
    // return after the switch serves values outside the enum.
    switch (state) {
    case RegistrationState::none:
        return QStringLiteral("NONE");
    case RegistrationState::registered:
        return QStringLiteral("REGISTERED");
    case RegistrationState::unregistered:
        return QStringLiteral("UNREGISTERED");
    case RegistrationState::registrationFailed:
        return QStringLiteral("REGISTRATION_FAILED");
    }
    return {};
}

QString stateName(TransportState state)
{
    switch (state) {
    case TransportState::none:
        return QStringLiteral("NONE");
    case TransportState::connecting:
        return QStringLiteral("CONNECTING");
    case TransportState::connected:
        return QStringLiteral("CONNECTED");
    case TransportState::disconnected:
        return QStringLiteral("DISCONNECTED");
    }
    return {};
}

QString stateName(CallState state)
{
    // Indexed by the numeric value of CallState, so the order must follow the enum: 11 gives
    // "HOLD". A new state needs its name here and a higher bound below, or it comes out as an
    // empty string.
    static const char *const names[] = {"NONE",     "STREAM", "UNMUTED", "MUTED",          "CONNECTING",
                                        "PROGRESS", "FAILED", "ENDED",   "ACCEPTED",       "CONFIRMED",
                                        "REFER",    "HOLD",   "UNHOLD",  "CALL_INITIATION"};
    const int i = static_cast<int>(state);
    return i >= 0 && i < 14 ? QString::fromLatin1(names[i]) : QString();
}

QString originatorName(Originator originator)
{
    switch (originator) {
    case Originator::none:
        return {};
    case Originator::local:
        return QStringLiteral("local");
    case Originator::remote:
        return QStringLiteral("remote");
    case Originator::system:
        return QStringLiteral("system");
    }
    return {};
}

QString directionName(Direction direction)
{
    switch (direction) {
    case Direction::none:
        return {};
    case Direction::incoming:
        return QStringLiteral("INCOMING");
    case Direction::outgoing:
        return QStringLiteral("OUTGOING");
    }
    return {};
}

QString MessageEvent::toString() const
{
    return QStringLiteral("MESSAGE from ") + fromUri + QStringLiteral(": ") + body;
}

void Listener::callStateChanged(const CallPtr &, const CallStateEvent &) {}
void Listener::registrationStateChanged(const RegistrationStateEvent &) {}
void Listener::transportStateChanged(const TransportStateEvent &) {}
void Listener::onNewMessage(const MessageEvent &) {}

namespace {
UserAgentFactory &factory()
{
    // Built on first use, so it does not depend on the initialization order of other files. The
    // second static registers the clearing function just once, however often the slot is used.
    static UserAgentFactory instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance = {}; });
    return instance;
}
std::shared_ptr<MediaEndpoint> &endpoint()
{
    static std::shared_ptr<MediaEndpoint> instance;
    // Clearing gives up only this slot's share; an endpoint still held elsewhere lives on.
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}
} // namespace

std::unique_ptr<UserAgent> createUserAgent()
{
    // An empty slot means the real agent, so setting an empty factory brings it back.
    if (factory())
        return factory()();
    return createWebSocketUserAgent();
}

void setUserAgentFactory(UserAgentFactory f)
{
    factory() = std::move(f);
}

std::shared_ptr<MediaEndpoint> mediaEndpoint()
{
    // Returns a shared copy, which keeps the endpoint alive for the caller even if the slot is
    // replaced. It is null when none has been set.
    return endpoint();
}
void setMediaEndpoint(std::shared_ptr<MediaEndpoint> e)
{
    endpoint() = std::move(e);
}

} // namespace platform::sip
