/*
 * Stands in for the user agent, its calls and its media so that tests can run without a network.
 * Commands coming from the code under test are mostly just written down, as text operations,
 * counters or lists, for the test to inspect. Events travel the other way: the test calls a raise
 * method, which first updates the fake's visible state and then tells the listeners. A call
 * therefore does not change state because it was answered or hung up, only when the test raises
 * the matching event. Media sessions share a record with their endpoint and imitate just enough
 * offer and answer state to refuse overlapping offers.
 */
#include "platform/sip/fake_user_agent.h"

#include "platform/sip/sdp_info.h"

#include <QTimer>

namespace platform::sip {

// ------------------------------------------------------------------ FakeCall

void FakeCall::record(const QString &name, const QString &detail)
{
    // A test puts an operation's name in failing to make it throw. The throw comes before the
    // append, so a refused operation leaves no entry in the list.
    if (failing.contains(name))
        throw CallError((QStringLiteral("fake call refuses ") + name).toStdString());
    operations.append(detail.isEmpty() ? name : name + QLatin1Char(' ') + detail);
}

void FakeCall::answer(bool voiceOnly, MediaStreamPtr localStream)
{
    // Recorded first, so that a refused answer leaves lastAnswerVoiceOnly and lastAnswerStream as
    // they were.
    record(QStringLiteral("answer"));
    lastAnswerVoiceOnly = voiceOnly;
    lastAnswerStream = std::move(localStream);
}

void FakeCall::hangup()
{
    record(QStringLiteral("hangup"));
}
void FakeCall::sendDTMF(const QString &tones)
{
    record(QStringLiteral("dtmf"), tones);
}

// Gives "audio", "video", "audio video" or nothing. With neither set, FakeCall logs just "mute",
// with no trailing space.
static QString tracks(bool audio, bool video)
{
    QStringList t;
    if (audio)
        t << QStringLiteral("audio");
    if (video)
        t << QStringLiteral("video");
    return t.join(QLatin1Char(' '));
}

void FakeCall::mute(bool audio, bool video)
{
    record(QStringLiteral("mute"), tracks(audio, video));
}
void FakeCall::unmute(bool audio, bool video)
{
    record(QStringLiteral("unmute"), tracks(audio, video));
}
void FakeCall::hold()
{
    record(QStringLiteral("hold"));
}
void FakeCall::unhold()
{
    record(QStringLiteral("unhold"));
}
void FakeCall::refer(const QString &target)
{
    record(QStringLiteral("refer"), target);
}

void FakeCall::attendedTransfer(const std::shared_ptr<Call> &consult)
{
    // A null consultation call is tolerated and logged as the bare name; otherwise the entry ends
    // with that call's id.
    record(QStringLiteral("attendedTransfer"), consult ? consult->id() : QString());
}

void FakeCall::sendInfo(const QString &contentType, const QString &body)
{
    record(QStringLiteral("info"), contentType + QLatin1Char(' ') + body);
}

void FakeCall::notifyTransfer(int status, const QString &reason)
{
    record(QStringLiteral("notify"), QString::number(status) + QLatin1Char(' ') + reason);
}

// ------------------------------------------------------------- FakeUserAgent

template <typename F> void FakeUserAgent::deliver(F &&f)
{
    // A listener may remove itself or others while being told.
    const QList<Listener *> snapshot = _listeners;
    // Walks the snapshot but asks the live list before each call, so a listener removed by an
    // earlier one is skipped and its pointer is not used. One added meanwhile is first told of the
    // next event.
    for (Listener *l : snapshot) {
        if (_listeners.contains(l))
            f(l);
    }
}

void FakeUserAgent::start(const Settings &settings)
{
    starts.append(settings);
    // Posted to the event loop, so the registration arrives after start() has returned and a test
    // must let the loop run to see it. With autoRegister off, or registerOnStart unset, the test
    // raises the state itself.
    if (autoRegister && settings.registerOnStart)
        QTimer::singleShot(0, [this] { raiseRegistration(RegistrationState::registered); });
}

void FakeUserAgent::stop()
{
    // Only counted: registered, connected and the listeners stay as they are, and no event is
    // told.
    ++stops;
}

void FakeUserAgent::registerNow()
{
    ++registers;
    if (autoRegister)
        QTimer::singleShot(0, [this] { raiseRegistration(RegistrationState::registered); });
}

void FakeUserAgent::unregister()
{
    ++unregisters;
    if (autoRegister)
        QTimer::singleShot(0, [this] { raiseRegistration(RegistrationState::unregistered); });
}

void FakeUserAgent::addListener(Listener *listener)
{
    // Null and repeated listeners are ignored, so each is told once per event and a single removal
    // is enough.
    if (listener && !_listeners.contains(listener))
        _listeners.append(listener);
}

void FakeUserAgent::removeListener(Listener *listener)
{
    _listeners.removeAll(listener);
}

CallPtr FakeUserAgent::call(const QString &target, bool voiceOnly, MediaStreamPtr localStream)
{
    // The stream is copied here and moved into the call further down, so the placed record still
    // holds it for the test to inspect.
    PlacedCall placed{target, voiceOnly, localStream, nullptr};
    // While the transport is down the caller gets a null call, yet the attempt is still listed in
    // placedCalls. No id is used up for it.
    if (connected) {
        placed.call = std::make_shared<FakeCall>();
        placed.call->callId = QStringLiteral("fake-call-%1").arg(_nextCall++);
        placed.call->dir = Direction::outgoing;
        placed.call->identity = target;
        placed.call->hasVideo = !voiceOnly;
        placed.call->local = std::move(localStream);
    }
    placedCalls.append(placed);
    return placed.call;
}

void FakeUserAgent::sendMessage(const QString &target, const QString &body, const QString &contentType,
                                std::function<void(const MessageResult &)> done)
{
    sentMessages.append({target, body, contentType});
    // The result is captured now: changing messageResult after this call affects later messages
    // only. The callback runs on a later turn of the event loop, so the caller never hears back
    // inside its own call.
    if (done)
        QTimer::singleShot(0, [done, result = messageResult] { done(result); });
}

void FakeUserAgent::raiseRegistration(RegistrationState state, int statusCode, const QString &cause)
{
    // Set before the listeners are told, so one that asks the agent from within its callback sees
    // the new state. Every state other than registered clears the flag.
    registered = state == RegistrationState::registered;
    const RegistrationStateEvent event{state, statusCode, cause};
    deliver([&](Listener *l) { l->registrationStateChanged(event); });
}

void FakeUserAgent::raiseTransport(TransportState state, const QString &cause)
{
    // This flag also decides whether call() hands out a call, so raising any state but connected
    // makes later calls fail.
    connected = state == TransportState::connected;
    const TransportStateEvent event{state, cause};
    deliver([&](Listener *l) { l->transportStateChanged(event); });
}

void FakeUserAgent::raiseMessage(const MessageEvent &message)
{
    deliver([&](Listener *l) { l->onNewMessage(message); });
}

void FakeUserAgent::raiseCallState(const CallPtr &call, const CallStateEvent &event)
{
    // Brings the fake's fields in line before the listeners run, since they may query the call
    // from their callback. A null call or one of another type skips this step, but its event is
    // still delivered.
    if (auto *fake = dynamic_cast<FakeCall *>(call.get())) {
        fake->currentState = event.state;
        if (event.state == CallState::ACCEPTED || event.state == CallState::CONFIRMED)
            fake->established = true;
        // An ended call is no longer established, even if it was confirmed earlier; a call that
        // fails before being accepted simply never becomes so.
        if (event.state == CallState::ENDED || event.state == CallState::FAILED) {
            fake->ended = true;
            fake->established = false;
        }
        // Only these two states touch the flag, so other events in between leave a held call on
        // hold.
        if (event.state == CallState::HOLD || event.state == CallState::UNHOLD)
            fake->onHold = event.state == CallState::HOLD;
        // A local stream event is passed on to the listeners but does not replace the remote
        // stream.
        if (event.state == CallState::STREAM && event.originator == Originator::remote)
            fake->remote = event.stream;
    }
    deliver([&](Listener *l) { l->callStateChanged(call, event); });
}

void FakeUserAgent::raiseCallState(const CallPtr &call, CallState state, Originator originator)
{
    CallStateEvent event;
    event.state = state;
    event.originator = originator;
    raiseCallState(call, event);
}

// Only builds the call: no listener hears of it until the test passes it to raiseCallState.
std::shared_ptr<FakeCall> FakeUserAgent::makeIncomingCall(const QString &callId, const QString &identity,
                                                          const QString &displayName, bool hasVideo)
{
    auto c = std::make_shared<FakeCall>();
    c->callId = callId;
    c->dir = Direction::incoming;
    c->identity = identity;
    c->displayName = displayName;
    c->hasVideo = hasVideo;
    return c;
}

// --------------------------------------------------------- FakeMediaEndpoint

QString FakeMediaEndpoint::sdp(bool video, MediaDirection direction, int version)
{
    // The version lands in the o= line, where a changed session description needs a higher number
    // than the one before. The video section is added only on request and takes the same direction
    // as audio.
    const QString dir = ::platform::sip::sdp::directionName(direction);
    QString s = QStringLiteral("v=0\r\n"
                               "o=- 4611731400430051336 %1 IN IP4 127.0.0.1\r\n"
                               "s=-\r\n"
                               "t=0 0\r\n"
                               "m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\n"
                               "c=IN IP4 127.0.0.1\r\n"
                               "a=rtpmap:111 opus/48000/2\r\n"
                               "a=rtpmap:101 telephone-event/8000\r\n"
                               "a=%2\r\n")
                    .arg(version)
                    .arg(dir);
    if (video)
        s += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"
                            "c=IN IP4 127.0.0.1\r\n"
                            "a=rtpmap:96 VP8/90000\r\n"
                            "a=") +
             dir + QStringLiteral("\r\n");
    return s;
}

std::unique_ptr<MediaSession> FakeMediaEndpoint::createSession(const MediaSessionConfig &config)
{
    // Shared by the endpoint's list and the session, so the test can still read the operations
    // after the session has been destroyed. The failOffers value is copied at this point; changing
    // it on the endpoint later affects new sessions only, while the record's own copy can be
    // changed for a running one.
    auto record = std::make_shared<Record>();
    record->config = config;
    record->failOffers = failOffers;
    sessions.push_back(record);
    return std::make_unique<Session>(record);
}

QCoro::Task<QString> FakeMediaEndpoint::Session::createOffer(MediaDirection direction)
{
    auto record = _record;
    // Logged before the checks, so a refused offer shows up too, unlike a refused operation on
    // FakeCall. The throws that follow reach the caller when it awaits the task.
    record->operations.append(QStringLiteral("offer ") + ::platform::sip::sdp::directionName(direction));
    if (record->failOffers)
        throw MediaError("fake media refuses to offer");
    if (record->remoteOfferPending)
        throw MediaError("InvalidStateError: a remote offer awaits its answer");
    // Offers and answers draw on one counter, so an offer made with version 3 is followed by an
    // answer with 4. A refused attempt does not advance it.
    co_return sdp(record->config.video, direction, ++record->version);
}

QCoro::Task<QString> FakeMediaEndpoint::Session::createAnswer(MediaDirection direction)
{
    auto record = _record;
    record->operations.append(QStringLiteral("answer ") + ::platform::sip::sdp::directionName(direction));
    if (record->failOffers)
        throw MediaError("fake media refuses to answer");
    // Reached only when the answer succeeds; after a refusal the remote offer is still pending and
    // createOffer keeps throwing.
    record->remoteOfferPending = false;
    co_return sdp(record->config.video, direction, ++record->version);
}

QCoro::Task<void> FakeMediaEndpoint::Session::setRemote(QString sdp, bool isOffer)
{
    auto record = _record;
    record->operations.append(isOffer ? QStringLiteral("remote offer") : QStringLiteral("remote answer"));
    // A second offer before the first is answered or refused is rejected, and lastRemote keeps the
    // first one. An answer is taken in any state and leaves nothing pending.
    if (isOffer && record->remoteOfferPending)
        throw MediaError("InvalidStateError: an offer is already pending");
    record->lastRemote = sdp;
    record->remoteOfferPending = isOffer;
    co_return;
}

void FakeMediaEndpoint::Session::close()
{
    _record->operations.append(QStringLiteral("close"));
    // Only sets a flag for the test to check; the session goes on accepting and logging
    // operations.
    _record->closed = true;
}

void FakeMediaEndpoint::Session::setMuted(bool audio, bool video, bool muted)
{
    _record->operations.append((muted ? QStringLiteral("mute ") : QStringLiteral("unmute ")) + tracks(audio, video));
}

void FakeMediaEndpoint::Session::sendDtmf(const QString &tones, int, int)
{
    // The two numbers are left unnamed and are not logged, so a test can check the tones but not
    // those arguments.
    _record->operations.append(QStringLiteral("dtmf ") + tones);
}

void FakeMediaEndpoint::Session::takeTelephoneEvent(int event)
{
    _record->operations.append(QStringLiteral("telephone-event %1").arg(event));
}

void FakeMediaEndpoint::Session::offerRefused()
{
    // Nothing to undo here, because the session's own offers are not tracked as pending.
    _record->operations.append(QStringLiteral("offer refused"));
}

void FakeMediaEndpoint::Session::remoteOfferRefused()
{
    _record->operations.append(QStringLiteral("remote offer refused"));
    // Withdraws the pending offer without an answer, so that the peer's next offer, or one of our
    // own, is accepted again.
    _record->remoteOfferPending = false;
}

void FakeMediaEndpoint::Session::raiseRemoteStream(MediaStreamPtr stream)
{
    // Without a handler the stream is dropped, not kept for later, so the handler must be set
    // before the test raises it.
    if (onRemoteStream)
        onRemoteStream(std::move(stream));
}

} // namespace platform::sip
