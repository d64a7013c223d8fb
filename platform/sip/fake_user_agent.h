#pragma once

#include "platform/sip/user_agent.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <vector>

namespace platform::sip {

// A call that records what is asked of it. Its fields are the test's to set;
// the operations append to `operations` ("answer", "hangup", "dtmf 12#",
// "mute audio", "unmute video", "hold", "unhold", "refer 1002",
// "attendedTransfer <consult id>", "info <type> <body>"). An operation named
// in `failing` throws CallError instead.
class FakeCall final : public Call {
public:
    QString id() const override { return callId; }
    Direction direction() const override { return dir; }
    QString remoteIdentity() const override { return identity; }
    QString remoteDisplayName() const override { return displayName; }
    bool remoteHasVideo() const override { return hasVideo; }
    CallState state() const override { return currentState; }
    bool isEstablished() const override { return established; }
    bool isEnded() const override { return ended; }
    bool isOnHold() const override { return onHold; }
    MediaStreamPtr localStream() const override { return local; }
    MediaStreamPtr remoteStream() const override { return remote; }

    void answer(bool voiceOnly, MediaStreamPtr localStream) override;
    void hangup() override;
    void sendDTMF(const QString &tones) override;
    void mute(bool audio, bool video) override;
    void unmute(bool audio, bool video) override;
    void hold() override;
    void unhold() override;
    void refer(const QString &target) override;
    void attendedTransfer(const std::shared_ptr<Call> &consult) override;
    void sendInfo(const QString &contentType, const QString &body) override;
    void notifyTransfer(int status, const QString &reason) override;

    QString callId;
    Direction dir = Direction::outgoing;
    QString identity;
    QString displayName;
    bool hasVideo = false;
    CallState currentState = CallState::NONE;
    bool established = false;
    bool ended = false;
    bool onHold = false;
    MediaStreamPtr local;
    MediaStreamPtr remote;

    QStringList operations;
    QStringList failing; // operation names ("answer", "refer", …) that throw
    bool lastAnswerVoiceOnly = false;
    MediaStreamPtr lastAnswerStream;

private:
    void record(const QString &name, const QString &detail = {});
};

// An agent that records what is asked of it and lets a test raise events.
// Raised events reach the listeners at once, inside the raise call (the real
// agent delivers them on a later turn).
class FakeUserAgent final : public UserAgent {
public:
    void start(const Settings &settings) override;
    void stop() override;
    void registerNow() override;
    void unregister() override;
    bool isRegistered() const override { return registered; }
    bool isConnected() const override { return connected; }
    std::optional<Contact> contact() const override { return fakeContact; }
    void addListener(Listener *listener) override;
    void removeListener(Listener *listener) override;
    CallPtr call(const QString &target, bool voiceOnly, MediaStreamPtr localStream) override;
    // Records the message; done (when given) is called on the next turn with
    // messageResult.
    void sendMessage(const QString &target, const QString &body, const QString &contentType,
                     std::function<void(const MessageResult &)> done) override;

    // Raising events: each updates the fake's own state to match
    // (registered, connected, the call's state) and then tells every listener.
    void raiseRegistration(RegistrationState state, int statusCode = 0, const QString &cause = {});
    void raiseTransport(TransportState state, const QString &cause = {});
    void raiseMessage(const MessageEvent &message);
    void raiseCallState(const CallPtr &call, const CallStateEvent &event);
    void raiseCallState(const CallPtr &call, CallState state, Originator originator = Originator::none);

    // A new incoming call with these values (not raised yet).
    std::shared_ptr<FakeCall> makeIncomingCall(const QString &callId, const QString &identity,
                                               const QString &displayName = {}, bool hasVideo = false);

    [[nodiscard]] const QList<Listener *> &listeners() const { return _listeners; }

    // What was asked.
    QList<Settings> starts;
    int stops = 0;
    int registers = 0;
    int unregisters = 0;
    struct PlacedCall {
        QString target;
        bool voiceOnly = true;
        MediaStreamPtr stream;
        std::shared_ptr<FakeCall> call;
    };
    QList<PlacedCall> placedCalls;
    struct SentMessage {
        QString target;
        QString body;
        QString contentType;
    };
    QList<SentMessage> sentMessages;
    MessageResult messageResult{200, QStringLiteral("OK")};

    // The fake's state, for the test to set.
    bool connected = true; // call() places nothing while false
    bool registered = false;
    // When set, registerNow() and a start that registers raise "registered"
    // on the next turn, and unregister() raises "unregistered".
    bool autoRegister = false;
    std::optional<Contact> fakeContact =
        Contact{QStringLiteral("sip:fake@fake.invalid;transport=ws"), QStringLiteral("sip:fake@fake.invalid"),
                QStringLiteral("<sip:fake@fake.invalid;transport=ws>")};

private:
    template <typename F> void deliver(F &&f);

    QList<Listener *> _listeners;
    int _nextCall = 1;
};

// A stream that says which tracks it has.
class FakeMediaStream final : public MediaStream {
public:
    explicit FakeMediaStream(bool audio = true, bool video = false) : _audio(audio), _video(video) {}
    bool hasAudio() const override { return _audio; }
    bool hasVideo() const override { return _video; }

private:
    bool _audio;
    bool _video;
};

// Media sessions that answer with fixed session descriptions and record what
// the agent asked of them. The last session made is `sessions.back()`.
class FakeMediaEndpoint final : public MediaEndpoint {
public:
    class Session;
    std::unique_ptr<MediaSession> createSession(const MediaSessionConfig &config) override;

    // A minimal valid offer/answer: one Opus audio section (and VP8 video when
    // asked), with the session version given (it grows with each new one).
    static QString sdp(bool video, MediaDirection direction, int version = 2);

    struct Record {
        MediaSessionConfig config;
        // "offer sendrecv", "answer sendonly", "remote offer", "remote answer",
        // "close", "dtmf 12", "mute audio", "unmute video", "offer refused",
        // "remote offer refused", "telephone-event 11"
        QStringList operations;
        QString lastRemote;
        bool closed = false;
        // A remote offer was set and neither answered nor refused: as on a
        // peer connection, no offer can be made or taken until it is.
        bool remoteOfferPending = false;
        bool failOffers = false;    // copied from the endpoint at creation
        int version = 1;            // of the last description made
        Session *session = nullptr; // alive while not destroyed
    };
    std::vector<std::shared_ptr<Record>> sessions;
    bool failOffers = false; // new sessions' createOffer/createAnswer throw MediaError
};

class FakeMediaEndpoint::Session final : public MediaSession {
public:
    explicit Session(std::shared_ptr<Record> record) : _record(std::move(record)) { _record->session = this; }
    ~Session() override { _record->session = nullptr; }
    QCoro::Task<QString> createOffer(MediaDirection direction) override;
    QCoro::Task<QString> createAnswer(MediaDirection direction) override;
    QCoro::Task<void> setRemote(QString sdp, bool isOffer) override;
    void close() override;
    void setMuted(bool audio, bool video, bool muted) override;
    void sendDtmf(const QString &tones, int durationMs, int gapMs) override;
    void takeTelephoneEvent(int event) override;
    void offerRefused() override;
    void remoteOfferRefused() override;

    // Makes the session report a remote stream, as a connected peer would.
    void raiseRemoteStream(MediaStreamPtr stream);

private:
    std::shared_ptr<Record> _record;
};

} // namespace platform::sip
