/*
 * Fits the media layer's peer connections to the session interface the SIP agent uses.
 * createSession() builds a connection from the agent's config and wraps it in a session, which
 * forwards offers, answers and remote descriptions to it and turns media errors into the agent's
 * error type. What the connection signals goes back through the session's callbacks on a later
 * turn, and only while the session is not closed. Knowledge of STUN servers sits in an object that
 * the config carries, so prepare() and later connections can share it.
 */
#include "platform/sipmedia/sip_media_endpoint.h"

#include "platform/media/media_devices.h"
#include "platform/media/sdp_interop.h"
#include "platform/media/stun_servers.h"
#include "platform/sipmedia/sip_media_stream.h"

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

namespace platform {

namespace {

MediaDirection toMedia(sip::MediaDirection direction)
{
    switch (direction) {
    case sip::MediaDirection::sendrecv:
        return MediaDirection::sendrecv;
    case sip::MediaDirection::sendonly:
        return MediaDirection::sendonly;
    case sip::MediaDirection::recvonly:
        return MediaDirection::recvonly;
    case sip::MediaDirection::inactive:
        return MediaDirection::inactive;
    }
    // Reached only by a value that is none of the four enumerators.
    return MediaDirection::sendrecv;
}

sip::MediaError toSip(const MediaError &error)
{
    return sip::MediaError(error.what());
}

// The connection is released on a later turn: the last reference may go
// while one of its own signals or completions is still on the stack (a
// listener that hangs up when the peer's stream arrives). Closing it first
// frees its media at once.
std::shared_ptr<PeerConnection> share(std::unique_ptr<PeerConnection> pc)
{
    // release() hands ownership to the shared pointer, and the deleter runs when the last
    // reference goes. deleteLater() relies on an event loop, so without an application object the
    // connection is deleted directly.
    return std::shared_ptr<PeerConnection>(pc.release(), [](PeerConnection *p) {
        p->close();
        if (QCoreApplication::instance())
            p->deleteLater();
        else
            delete p;
    });
}

// Holds one reference to the connection; a negotiation under way holds another. close() during a
// negotiation therefore drops only the session's own, and the connection is closed when the
// coroutine lets go of the last.
class SipMediaSession final : public sip::MediaSession {
public:
    explicit SipMediaSession(std::shared_ptr<PeerConnection> pc) : _pc(std::move(pc))
    {
        // Reported on the next turn, for the same reason as above: the agent
        // may end the call, and so this session, from inside the callback.
        QObject::connect(_pc.get(), &PeerConnection::remoteStreamAdded, &_context,
                         [this](const std::shared_ptr<MediaStream> &stream) {
                             // Two guards cover the delay: destroying the session destroys
                             // _context, which drops the pending report, and _closed stops a
                             // report when the session was closed but still exists.
                             QTimer::singleShot(0, &_context, [this, stream] {
                                 // A copy: the callback may end this session.
                                 const auto report = onRemoteStream;
                                 if (!_closed && report)
                                     report(wrapMediaStream(stream));
                             });
                         });
        QObject::connect(_pc.get(), &PeerConnection::connectionStateChanged, &_context,
                         [this](PeerConnectionState state) {
                             if (state != PeerConnectionState::failed)
                                 return;
                             QTimer::singleShot(0, &_context, [this] {
                                 const auto report = onFailed;
                                 if (!_closed && report)
                                     report(QStringLiteral("the media connection failed (ICE or DTLS)"));
                             });
                         });
    }

    ~SipMediaSession() override { close(); }

    QCoro::Task<QString> createOffer(sip::MediaDirection direction) override { return describe(direction, true); }
    QCoro::Task<QString> createAnswer(sip::MediaDirection direction) override { return describe(direction, false); }

    // The SDP is taken by value so that the coroutine owns it. An error from open() or from the
    // media layer reaches the caller when it awaits the task. After the co_await only locals are
    // used, so the rest does not depend on the session still existing.
    QCoro::Task<void> setRemote(QString sdp, bool isOffer) override
    {
        const std::shared_ptr<PeerConnection> pc = open();
        const SdpType type = isOffer ? SdpType::offer : SdpType::answer;
        try {
            co_await pc->setRemoteDescription(type, std::move(sdp));
        } catch (const MediaError &e) {
            throw toSip(e);
        }
    }

    // After close() there is no connection left and this does nothing, where creating a
    // description would throw.
    void offerRefused() override
    {
        if (_pc)
            _pc->rollbackLocalOffer();
    }

    void remoteOfferRefused() override
    {
        if (_pc)
            _pc->rollbackRemoteOffer();
    }

    void close() override
    {
        if (_closed)
            return;
        // Set before the reference is dropped: that may run the deleter, which closes the
        // connection, and whatever this signals must find the session closed. It also makes a
        // second close(), such as the destructor's, do nothing.
        _closed = true;
        _pc.reset();
    }

    // audio and video choose the kinds of track, muted gives their new state: (true, false, true)
    // disables the audio tracks and leaves video as it was. Without a local stream nothing
    // happens.
    void setMuted(bool audio, bool video, bool muted) override
    {
        const std::shared_ptr<MediaStream> local = _pc ? _pc->localStream() : nullptr;
        if (!local)
            return;
        for (const auto &t : local->getTracks()) {
            if ((t->kind() == MediaKind::audio && audio) || (t->kind() == MediaKind::video && video))
                t->setEnabled(!muted);
        }
    }

    void sendDtmf(const QString &tones, int durationMs, int gapMs) override
    {
        if (!_pc)
            throw sip::MediaError("cannot send DTMF: the media session is closed");
        if (!_pc->insertDtmf(tones, durationMs, gapMs))
            throw sip::MediaError(
                "cannot send DTMF: the peer takes no telephone-events or our audio is not being sent");
    }

    void takeTelephoneEvent(int event) override
    {
        // On a later turn, as the media's own telephone-events come.
        QTimer::singleShot(0, &_context, [this, event] {
            // Sent through the connection's own signal, so its listeners hear this event as they
            // hear those from the media. The session may have closed since the call, hence the
            // check.
            if (!_closed && _pc)
                Q_EMIT _pc->telephoneEventReceived(event);
        });
    }

private:
    // The shared body of createOffer() and createAnswer(). The direction is set before the
    // description is made, so that the text can reflect it.
    [[nodiscard]] QCoro::Task<QString> describe(sip::MediaDirection direction, bool offer)
    {
        const std::shared_ptr<PeerConnection> pc = open();
        pc->setLocalDirection(toMedia(direction));
        QString text;
        try {
            if (offer)
                text = co_await pc->createOffer();
            else
                text = co_await pc->createAnswer();
        } catch (const MediaError &e) {
            throw toSip(e);
        }
        co_return text;
    }

    // Returns a reference of its own rather than the member, so that the connection outlasts a
    // close() while the caller is suspended.
    [[nodiscard]] std::shared_ptr<PeerConnection> open() const
    {
        if (_closed || !_pc)
            throw sip::MediaError("InvalidStateError: the media session is closed");
        return _pc;
    }

    std::shared_ptr<PeerConnection> _pc;
    bool _closed = false;
    QObject _context; // ends the connections and the deferred reports with the session
};

// The agent passes this around as a plain IceServerMemory; stunServersOf() gets the servers back
// out of it.
class StunMemory final : public sip::IceServerMemory {
public:
    std::shared_ptr<StunServers> servers = std::make_shared<StunServers>();
};

// Null when the config carries no memory or one of another type; the cast gives null for both.
std::shared_ptr<StunServers> stunServersOf(const sip::MediaSessionConfig &config)
{
    const auto *memory = dynamic_cast<const StunMemory *>(config.iceMemory.get());
    return memory ? memory->servers : nullptr;
}

} // namespace

std::shared_ptr<sip::IceServerMemory> SipMediaEndpoint::newIceMemory()
{
    return std::make_shared<StunMemory>();
}

void SipMediaEndpoint::prepare(const sip::MediaSessionConfig &config)
{
    // A call may follow: the media layer makes ready what calls need.
    if (MediaDevices *devices = _devices ? _devices : mediaDevices())
        devices->prepare();
    // Without a memory there is nowhere to keep the answer for later calls, so no server is asked.
    const std::shared_ptr<StunServers> servers = stunServersOf(config);
    if (!servers)
        return;
    // The one a connection would use: the first STUN server.
    for (const sip::IceServer &server : config.iceServers)
        for (const QString &url : server.urls)
            if (url.startsWith(QLatin1String("stun:"))) {
                // Servers and their addresses are tried in the order given: with "turn:a",
                // "stun:b" and "stun:c", only "stun:b" is checked. A "stuns:" address does not
                // match the prefix.
                servers->check(url);
                return;
            }
}

SipMediaEndpoint::SipMediaEndpoint(MediaDevices *devices) : _devices(devices) {}

// An empty result means no objection. Text that cannot be parsed is refused too, with the parser's
// message, instead of throwing to the agent.
std::optional<sip::OfferRefusal> SipMediaEndpoint::refuseOffer(const QString &sdp) const
{
    try {
        if (const auto refusal = sdp::refusalOf(sdp::Description::parse(sdp)))
            return sip::OfferRefusal{refusal->warnCode, refusal->text};
    } catch (const MediaError &e) {
        return sip::OfferRefusal{399, e.message()};
    }
    return std::nullopt;
}

std::unique_ptr<sip::MediaSession> SipMediaEndpoint::createSession(const sip::MediaSessionConfig &config)
{
    MediaDevices *devices = _devices ? _devices : mediaDevices();
    if (!devices)
        throw sip::MediaError("no media layer is registered");
    std::shared_ptr<MediaStream> local;
    // Checked before a connection is made, so a foreign stream fails with nothing to undo. A
    // config without a stream is accepted, and the connection then gets none.
    if (config.localStream) {
        local = unwrapMediaStream(config.localStream);
        if (!local)
            throw sip::MediaError("the call's local stream was not captured by the media layer");
    }
    PeerConnectionConfig pcConfig;
    for (const sip::IceServer &server : config.iceServers)
        pcConfig.iceServers << server.urls;
    // The same object that prepare() filled, if both configs carry the same memory; otherwise it
    // may be null.
    pcConfig.stunServers = stunServersOf(config);
    pcConfig.video = config.video;
    std::unique_ptr<PeerConnection> pc;
    try {
        pc = devices->createPeerConnection(pcConfig);
    } catch (const MediaError &e) {
        throw toSip(e);
    }
    if (!pc)
        throw sip::MediaError("the media layer made no connection");
    // Added before the session is handed out, so that the first offer or answer is made with the
    // local tracks in place.
    if (local)
        pc->addStream(local);
    return std::make_unique<SipMediaSession>(share(std::move(pc)));
}

} // namespace platform
