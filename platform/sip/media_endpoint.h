#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// What the SIP user agent needs of the media layer: session descriptions for
// its offers and answers, and the streams it hands to its listeners. The
// media layer implements these on its peer connections; the agent never
// looks inside a stream or a description.
namespace platform::sip {

// A local or remote media stream as the media layer hands it out. The app
// captures local streams with the media layer and passes them to the agent;
// the agent passes remote ones to its listeners in STREAM events. The media
// layer's own stream class derives from this one.
class MediaStream {
public:
    virtual ~MediaStream() = default;
    [[nodiscard]] virtual bool hasAudio() const = 0;
    [[nodiscard]] virtual bool hasVideo() const = 0;
};
using MediaStreamPtr = std::shared_ptr<MediaStream>;

// Raised by a media session that cannot make or take a description.
class MediaError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which way media flows, as an offer states it (RFC 3264): hold offers
// sendonly (or inactive when the peer already holds us).
enum class MediaDirection { sendrecv, sendonly, recvonly, inactive };

struct IceServer {
    QStringList urls; // "stun:host:port"
};

// What the media endpoint has learnt of the ICE servers (a STUN server
// that did not answer is not waited for again). The agent keeps one for as
// long as a registration lasts and hands it to each session; what is in it
// is the endpoint's own.
class IceServerMemory {
public:
    virtual ~IceServerMemory() = default;
};

struct MediaSessionConfig {
    QList<IceServer> iceServers;
    MediaStreamPtr localStream;                 // may be none: receive only
    bool video = false;                         // offer or accept a video section
    std::shared_ptr<IceServerMemory> iceMemory; // may be none
};

// One peer connection, owned by one call.
class MediaSession {
public:
    virtual ~MediaSession() = default;

    // The local description for an INVITE or re-INVITE we send.
    [[nodiscard]] virtual QCoro::Task<QString> createOffer(MediaDirection direction) = 0;
    // The local description answering the remote offer last set.
    [[nodiscard]] virtual QCoro::Task<QString> createAnswer(MediaDirection direction) = 0;
    // The remote party's description; isOffer tells an offer from an answer.
    // An answer may come twice for the first offer: from a provisional
    // response (early media) and then, when it differs, from the 2xx.
    [[nodiscard]] virtual QCoro::Task<void> setRemote(QString sdp, bool isOffer) = 0;
    // The offer last made was refused (a re-INVITE answered with an error):
    // the session stays as last agreed, and the next offer or remote offer
    // starts from there.
    virtual void offerRefused() {}
    // The remote offer last set was refused (we answered the peer's re-INVITE
    // with an error): the session stays as last agreed, and the next offer or
    // remote offer starts from there. Nothing happens without such an offer.
    virtual void remoteOfferRefused() {}
    // Ends all media of the session; nothing is reported afterwards.
    virtual void close() = 0;

    // Stops or resumes sending the local audio or video track.
    virtual void setMuted(bool audio, bool video, bool muted) = 0;
    // RFC 2833 telephone events, one tone after the other ("0-9*#A-D").
    virtual void sendDtmf(const QString &tones, int durationMs, int gapMs) = 0;
    // A telephone-event (RFC 4733 event code) that the peer signalled
    // outside the media, by SIP INFO: the session reports it as it reports
    // one that came in the media, so that nobody can tell the two apart.
    virtual void takeTelephoneEvent(int event) { (void)event; }

    // Called (on the Qt thread) when the remote party's stream appears.
    std::function<void(MediaStreamPtr)> onRemoteStream;
    // Called when media fails for good (ICE or DTLS failure), with the reason.
    std::function<void(QString)> onFailed;
};

// Why an offer cannot be taken at all: the warning of the refusal (RFC 3261
// 20.43), a three-digit code and a text ("305", "no common audio codec").
struct OfferRefusal {
    int warnCode = 399;
    QString text;
};

// Makes media sessions; one endpoint serves every agent of the process.
class MediaEndpoint {
public:
    virtual ~MediaEndpoint() = default;
    [[nodiscard]] virtual std::unique_ptr<MediaSession> createSession(const MediaSessionConfig &config) = 0;
    // Whether no session could take this offer (no transport or codec in
    // common): the agent refuses it before the call rings. None by default.
    [[nodiscard]] virtual std::optional<OfferRefusal> refuseOffer(const QString &sdp) const
    {
        (void)sdp;
        return std::nullopt;
    }
    // A new memory for a registration that begins; none by default.
    [[nodiscard]] virtual std::shared_ptr<IceServerMemory> newIceMemory() { return {}; }
    // A call may come on these servers soon (a registration began, an INVITE
    // rings): the endpoint may find out about them ahead, so that the offer
    // or the answer goes out at once.
    virtual void prepare(const MediaSessionConfig &config) { (void)config; }
};

// The registered endpoint: the host registers the media layer's, tests a fake.
// None means calls cannot carry media (the agent refuses to place them).
std::shared_ptr<MediaEndpoint> mediaEndpoint();
void setMediaEndpoint(std::shared_ptr<MediaEndpoint> endpoint);

} // namespace platform::sip
