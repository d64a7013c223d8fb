#pragma once

// The pieces of GstPeerConnection that its files share: the state the
// streaming threads touch, and the helpers of more than one file.

#include "platform/media/gst/gst_peer_connection.h"
#include "platform/media/gst/gst_runtime.h"
#include "platform/media/gst/peer_certificate_check.h"
#include "platform/media/rtp_dtmf.h"

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#include <gst/webrtc/webrtc.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace platform::gstmedia {

inline constexpr int kOpusPayloadType = 111;
inline constexpr int kVp8PayloadType = 96;
inline constexpr int kTelephoneEventPayloadType = 101;   // at 48 kHz, Opus's clock
inline constexpr int kTelephoneEvent8kPayloadType = 126; // at 8 kHz, every SIP phone's
inline constexpr int kOpusClockRate = 48000;

// The telephone-event payload type of a section and its clock rate: the
// one at Opus's rate when there is one, else the one at 8 kHz; -1 for none.
struct TelephoneEvent {
    int payloadType = -1;
    int clockRate = kOpusClockRate;
};
TelephoneEvent telephoneEventOf(const sdp::Media &m);

inline MediaError closedError()
{
    return MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("the connection is closed"));
}

// What the streaming threads may touch: the way back to the Qt thread, the
// receive-side RTP bookkeeping and counters. Immutable or atomic, or locked.
struct ConnectionShared {
    struct Guard {
        GstPeerConnection *self;
    };
    std::shared_ptr<Guard> guard; // reset (Qt thread) when the connection goes
    std::weak_ptr<Guard> weak;
    QString audioOutputFactory;
    // The DTLS certificate and key (PEM) of this session, set before its
    // pipeline is built; empty where OpenSSL made none (GStreamer's
    // certificate of the process then).
    QByteArray dtlsPem;
    // The peer's certificate against its description's a=fingerprint.
    // Once refused, nothing of the session's media goes or comes: no key
    // of its handshake is used.
    PeerCertificateCheck peerCertificate;
    std::atomic<bool> peerRefused{false};

    // Payload types of what we receive, from our own description.
    enum : quint8 { unknownPt = 0, audioPt = 1, videoPt = 2, dtmfPt = 3 };
    std::array<std::atomic<quint8>, 128> ptKind{};
    std::atomic<quint64> audioIn{0};
    std::atomic<quint64> videoIn{0};
    std::atomic<quint64> dtmfIn{0};
    std::mutex dtmfLock;
    dtmf::Receiver dtmfReceiver;
    std::atomic<bool> receiveProbeAttached{false};
    // webrtcbin's connection is up (ICE and DTLS): until then its transport
    // holds what it is sent.
    std::shared_ptr<std::atomic<bool>> connected = std::make_shared<std::atomic<bool>>(false);

    template <typename F> void post(F &&f) const
    {
        postToQt([w = weak, f = std::forward<F>(f)]() mutable {
            if (auto g = w.lock(); g && g->self)
                f(g->self);
        });
    }

    // From any thread to the connection, if it is still there.
    void iceCandidate(int mline, const QString &c) const
    {
        post([mline, c](GstPeerConnection *self) { self->onIceCandidate(mline, c); });
    }
    void gatheringComplete() const
    {
        post([](GstPeerConnection *self) { self->onGatheringComplete(); });
    }
    void connectionState(int state) const
    {
        post([state](GstPeerConnection *self) { self->onConnectionState(state); });
    }
    // Refuses the peer's certificate (from any thread), once a session.
    void refusePeer()
    {
        if (!peerRefused.exchange(true))
            post([](GstPeerConnection *self) { self->onPeerCertificateRefused(); });
    }
    void telephoneEvent(int event) const
    {
        post([event](GstPeerConnection *self) { self->onTelephoneEvent(event); });
    }
    void remoteTrack(MediaKind kind, GstElement *tee, GstElement *control) const
    {
        post([kind, tee = sharedRef(tee), control = sharedRef(control)](GstPeerConnection *self) {
            self->onRemoteTrack(kind, tee.get(), control.get());
        });
    }
};

struct SendControl {
    SendControl(MediaKind k, std::shared_ptr<std::atomic<bool>> up) : kind(k), connected(std::move(up)) {}
    const MediaKind kind;
    // Nothing goes to webrtcbin before its connection is up, where it would
    // wait (a track feeding this pipeline itself would wait with it).
    const std::shared_ptr<std::atomic<bool>> connected;
    // Closed until a negotiation says this side sends: ICE and DTLS may
    // complete before the answer's directions are applied here.
    std::atomic<bool> sending{false};
    std::atomic<quint64> packets{0};
    std::atomic<quint64> dtmfPackets{0};
    std::mutex lock;
    dtmf::Sender dtmf;
    int dtmfPt = -1;
    int dtmfRate = kOpusClockRate; // the events' clock, which their timestamps count in
    quint32 lastTimestamp = 0;
    quint32 firstTimestamp = 0;
    bool haveTimestamp = false;
};

// Outgoing RTP: the hold gate and telephone-events (data: a std::shared_ptr<SendControl> *).
GstPadProbeReturn onSendRtp(GstPad *pad, GstPadProbeInfo *info, gpointer data);
// Counts what arrives and takes telephone-events out, on each RTP session's
// receiving pad once webrtcbin has made it.
void attachReceiveProbes(GstElement *webrtc, const std::shared_ptr<ConnectionShared> &shared);

} // namespace platform::gstmedia
