#pragma once

#include "platform/media/media_devices.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// A track whose media the test pushes (pushFrame, pushAudio).
class FakeTrack final : public MediaStreamTrack {
    Q_OBJECT
public:
    FakeTrack(MediaKind kind, QString label, bool remote = false);

    bool enableSpeakerphone(bool on) override;
    QCoro::Task<bool> switchCamera() override;
    MediaSinkHandle addVideoSink(std::function<void(const QImage &)> onFrame) override;
    MediaSinkHandle addAudioSink(std::function<void(const AudioChunk &)> onAudio) override;

    void pushFrame(const QImage &frame);
    void pushAudio(const AudioChunk &chunk);
    [[nodiscard]] int sinkCount() const;

    bool speakerphone = false;
    int cameraSwitches = 0;
    bool released = false;

protected:
    void applyEnabled(bool) override {}
    void releaseSource() override { released = true; }

private:
    struct Sinks;
    std::shared_ptr<Sinks> _sinks;
};

// A connection that negotiates with itself: offers and answers are fixed
// texts of the local stream's kinds; a remote stream of fake tracks appears
// once an answer is given or taken.
class FakePeerConnection final : public PeerConnection {
    Q_OBJECT
public:
    using PeerConnection::PeerConnection;

    void addStream(std::shared_ptr<MediaStream> stream) override { _local = std::move(stream); }
    QCoro::Task<QString> createOffer() override;
    QCoro::Task<QString> createAnswer() override;
    QCoro::Task<void> setRemoteDescription(SdpType type, QString sdp) override;
    void rollbackLocalOffer() override { ++rollbacks; }
    void rollbackRemoteOffer() override { ++remoteRollbacks; }
    QString localDescription() const override { return _localSdp; }
    QString remoteDescription() const override { return _remoteSdp; }
    void setLocalDirection(MediaDirection direction) override { _direction = direction; }
    MediaDirection localDirection() const override { return _direction; }
    bool remoteHold() const override { return _remoteHold; }
    bool sendingAudio() const override { return !_closed && !_remoteHold; }
    bool canInsertDtmf() const override { return !_closed; }
    bool insertDtmf(const QString &tones, int durationMs = 100, int gapMs = 70) override;
    std::shared_ptr<MediaStream> localStream() const override { return _local; }
    std::shared_ptr<MediaStream> remoteStream() const override { return _remote; }
    PeerConnectionState connectionState() const override { return _state; }
    MediaStats stats() const override { return {}; }
    void close() override;

    // Tests: what was asked of the connection.
    QStringList dtmfSent;
    QList<std::pair<SdpType, QString>> remoteDescriptions;
    int rollbacks = 0;
    int remoteRollbacks = 0;
    // Fails the next createOffer/createAnswer with this error name when set.
    QString failNext;

    // Tests: a telephone-event "from the peer".
    void receiveTelephoneEvent(int event) { Q_EMIT telephoneEventReceived(event); }

private:
    QString describe() const;
    void connectRemote();

    std::shared_ptr<MediaStream> _local;
    std::shared_ptr<MediaStream> _remote;
    QString _localSdp;
    QString _remoteSdp;
    MediaDirection _direction = MediaDirection::sendrecv;
    bool _remoteHold = false;
    bool _closed = false;
    int _version = 0;
    PeerConnectionState _state = PeerConnectionState::created;
};

// Devices for tests: what is there, what fails, what was asked.
class FakeMediaDevices final : public MediaDevices {
public:
    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override;
    QList<MediaDeviceInfo> enumerateDevices() override;
    std::unique_ptr<PeerConnection> createPeerConnection(const PeerConnectionConfig &config) override;

    bool hasMicrophone = true;
    bool hasCamera = true;
    int failNextCaptures = 0; // that many captures fail with "NotReadableError"
    QList<MediaConstraints> requests;
    QList<PeerConnectionConfig> configs;
    QList<QPointer<FakePeerConnection>> connections;
    QList<std::shared_ptr<MediaStream>> streams;
};

} // namespace platform
