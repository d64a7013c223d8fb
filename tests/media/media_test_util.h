#pragma once

#include "platform/media/gst/gst_media_devices.h"
#include "platform/media/gst/gst_runtime.h"
#include "platform/media/media_devices.h"
#include "platform/media/tone_analysis.h"
#include "tests/media/watched_devices.h"
#include "tests/support/task_wait.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include <memory>

namespace mediatest {

using testsupport::await;

inline platform::gstmedia::GstMediaOptions testOptions()
{
    platform::gstmedia::GstMediaOptions o;
    o.testSources = true;
    o.playRemoteAudio = false;
    o.defaultLocalAddresses = {QStringLiteral("127.0.0.1")};
    return o;
}

inline platform::PeerConnectionConfig loopbackConfig()
{
    platform::PeerConnectionConfig c;
    c.localAddresses = {QStringLiteral("127.0.0.1")};
    return c;
}

// GStreamer elements alive in the process, as the leaks tracer counts them
// (GST_TRACERS=leaks set before GStreamer starts); -1 without the tracer.
inline int liveElements()
{
    return platform::gstmedia::trackedLiveObjects();
}

// Two connections of one call, negotiated in this process.
struct Call {
    std::shared_ptr<platform::MediaStream> callerMedia;
    std::shared_ptr<platform::MediaStream> calleeMedia;
    std::unique_ptr<platform::PeerConnection> caller;
    std::unique_ptr<platform::PeerConnection> callee;
    QString offer;
    QString answer;
};

// Two connections with their captures (tones at callerHz and calleeHz),
// not negotiated yet: for tests that change what crosses between them.
inline Call unnegotiatedCall(platform::gstmedia::GstMediaDevices &devices, bool video, double callerHz, double calleeHz)
{
    using namespace std::chrono_literals;
    Call call;
    devices.setTestToneFrequency(callerHz);
    call.callerMedia =
        await(devices.getUserMedia(platform::MediaConstraints::of(true, video)), "caller's capture", 30s);
    devices.setTestToneFrequency(calleeHz);
    call.calleeMedia =
        await(devices.getUserMedia(platform::MediaConstraints::of(true, video)), "callee's capture", 30s);
    call.caller = devices.createPeerConnection(loopbackConfig());
    call.callee = devices.createPeerConnection(loopbackConfig());
    call.caller->addStream(call.callerMedia);
    call.callee->addStream(call.calleeMedia);
    return call;
}

// The caller captures anew unless `callerMedia` is given.
inline QCoro::Task<Call> connectCall(platform::gstmedia::GstMediaDevices &devices, bool video, double callerHz,
                                     double calleeHz, platform::PeerConnectionConfig config = loopbackConfig(),
                                     std::shared_ptr<platform::MediaStream> callerMedia = {})
{
    Call call;
    devices.setTestToneFrequency(callerHz);
    call.callerMedia = callerMedia;
    if (!call.callerMedia)
        call.callerMedia = co_await devices.getUserMedia(platform::MediaConstraints::of(true, video));
    devices.setTestToneFrequency(calleeHz);
    call.calleeMedia = co_await devices.getUserMedia(platform::MediaConstraints::of(true, video));
    call.caller = devices.createPeerConnection(config);
    call.callee = devices.createPeerConnection(config);
    call.caller->addStream(call.callerMedia);
    call.callee->addStream(call.calleeMedia);
    call.offer = co_await call.caller->createOffer();
    co_await call.callee->setRemoteDescription(platform::SdpType::offer, call.offer);
    call.answer = co_await call.callee->createAnswer();
    co_await call.caller->setRemoteDescription(platform::SdpType::answer, call.answer);
    co_return call;
}

// Measures the first audio track of a connection's remote stream, or of a
// stream given (tracks that arrive later included).
class RemoteTone {
public:
    explicit RemoteTone(platform::PeerConnection *pc)
    {
        // Audio and video tracks come in either order: follow the stream.
        if (pc->remoteStream())
            attach(pc->remoteStream());
        _connection = QObject::connect(pc, &platform::PeerConnection::remoteStreamAdded, pc,
                                       [this](const std::shared_ptr<platform::MediaStream> &s) { attach(s); });
    }
    explicit RemoteTone(const std::shared_ptr<platform::MediaStream> &stream) { attach(stream); }
    ~RemoteTone()
    {
        QObject::disconnect(_connection);
        QObject::disconnect(_trackAdded);
    }

    [[nodiscard]] const platform::tone::Meter &meter() const { return _meter; }
    // Waits (spinning the event loop) until a full window shows a tone near `hz`.
    bool hears(double hz, double band, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (_meter.full()) {
                const auto p = _meter.peak();
                if (std::abs(p.frequency - hz) <= band && p.share > 0.5)
                    return true;
            }
            QTest::qWait(50);
        }
        return false;
    }

private:
    void attach(const std::shared_ptr<platform::MediaStream> &s)
    {
        auto take = [this](const std::shared_ptr<platform::MediaStreamTrack> &t) {
            if (!_sink && t->kind() == platform::MediaKind::audio)
                _sink = t->addAudioSink([this](const platform::AudioChunk &c) { _meter.feed(c); });
        };
        for (const auto &t : s->getTracks())
            take(t);
        _trackAdded = QObject::connect(s.get(), &platform::MediaStream::trackAdded, s.get(), take);
    }

    platform::tone::Meter _meter;
    platform::MediaSinkHandle _sink;
    QMetaObject::Connection _connection;
    QMetaObject::Connection _trackAdded;
};

} // namespace mediatest
