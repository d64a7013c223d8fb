#include "platform/media/fake_media.h"

#include <QUuid>

namespace platform {

struct FakeTrack::Sinks {
    std::vector<std::weak_ptr<std::function<void(const QImage &)>>> video;
    std::vector<std::weak_ptr<std::function<void(const AudioChunk &)>>> audio;
};

namespace {
class FakeSink final : public MediaSink {
public:
    explicit FakeSink(std::shared_ptr<void> target) : _target(std::move(target)) {}

private:
    std::shared_ptr<void> _target;
};

template <typename T> void prune(std::vector<std::weak_ptr<T>> &list)
{
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto &w) { return w.expired(); }), list.end());
}
} // namespace

FakeTrack::FakeTrack(MediaKind kind, QString label, bool remote)
    : MediaStreamTrack(kind, std::move(label), remote), _sinks(std::make_shared<Sinks>())
{
}

bool FakeTrack::enableSpeakerphone(bool on)
{
    speakerphone = on;
    return false;
}

QCoro::Task<bool> FakeTrack::switchCamera()
{
    if (kind() != MediaKind::video || readyState() != State::live)
        co_return false;
    ++cameraSwitches;
    co_return true;
}

MediaSinkHandle FakeTrack::addVideoSink(std::function<void(const QImage &)> onFrame)
{
    auto target = std::make_shared<std::function<void(const QImage &)>>(std::move(onFrame));
    if (kind() == MediaKind::video)
        _sinks->video.push_back(target);
    return std::make_unique<FakeSink>(target);
}

MediaSinkHandle FakeTrack::addAudioSink(std::function<void(const AudioChunk &)> onAudio)
{
    auto target = std::make_shared<std::function<void(const AudioChunk &)>>(std::move(onAudio));
    if (kind() == MediaKind::audio)
        _sinks->audio.push_back(target);
    return std::make_unique<FakeSink>(target);
}

void FakeTrack::pushFrame(const QImage &frame)
{
    if (readyState() != State::live)
        return;
    prune(_sinks->video);
    for (const auto &w : std::vector(_sinks->video))
        if (auto f = w.lock())
            (*f)(frame);
}

void FakeTrack::pushAudio(const AudioChunk &chunk)
{
    if (readyState() != State::live)
        return;
    prune(_sinks->audio);
    for (const auto &w : std::vector(_sinks->audio))
        if (auto f = w.lock())
            (*f)(chunk);
}

int FakeTrack::sinkCount() const
{
    int n = 0;
    for (const auto &w : _sinks->video)
        n += !w.expired();
    for (const auto &w : _sinks->audio)
        n += !w.expired();
    return n;
}

QString FakePeerConnection::describe() const
{
    QString s = QStringLiteral("v=0\r\no=- 1 %1 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n").arg(_version);
    const QString direction = mediaDirectionName(_direction);
    s += QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111 101\r\na=rtpmap:111 opus/48000/2\r\n"
                        "a=rtpmap:101 telephone-event/48000\r\na=ice-ufrag:fake\r\na=ice-pwd:fakefakefakefakefake\r\n"
                        "a=fingerprint:sha-256 00:00\r\na=") +
         direction + QStringLiteral("\r\n");
    if (_local && _local->hasVideo())
        s += QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\na=") + direction +
             QStringLiteral("\r\n");
    return s;
}

QCoro::Task<QString> FakePeerConnection::createOffer()
{
    if (_closed)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("the connection is closed"));
    if (!failNext.isEmpty())
        throw MediaError(std::exchange(failNext, QString()), QStringLiteral("scripted failure"));
    ++_version;
    _localSdp = describe();
    co_return _localSdp;
}

QCoro::Task<QString> FakePeerConnection::createAnswer()
{
    const QString answer = co_await createOffer();
    connectRemote();
    co_return answer;
}

QCoro::Task<void> FakePeerConnection::setRemoteDescription(SdpType type, QString sdp)
{
    if (_closed)
        throw MediaError(QStringLiteral("InvalidStateError"), QStringLiteral("the connection is closed"));
    remoteDescriptions.append({type, sdp});
    _remoteSdp = sdp;
    _remoteHold = sdp.contains(QLatin1String("a=sendonly")) || sdp.contains(QLatin1String("a=inactive"));
    if (type == SdpType::answer)
        connectRemote();
    co_return;
}

void FakePeerConnection::connectRemote()
{
    if (_remote)
        return;
    _remote = std::make_shared<MediaStream>();
    _remote->addTrack(std::make_shared<FakeTrack>(MediaKind::audio, QStringLiteral("remote audio"), true));
    if (_remoteSdp.contains(QLatin1String("m=video")))
        _remote->addTrack(std::make_shared<FakeTrack>(MediaKind::video, QStringLiteral("remote video"), true));
    _state = PeerConnectionState::connected;
    Q_EMIT connectionStateChanged(_state);
    Q_EMIT remoteStreamAdded(_remote);
}

bool FakePeerConnection::insertDtmf(const QString &tones, int durationMs, int gapMs)
{
    Q_UNUSED(durationMs);
    Q_UNUSED(gapMs);
    if (!canInsertDtmf())
        return false;
    dtmfSent.append(tones);
    return true;
}

void FakePeerConnection::close()
{
    if (_closed)
        return;
    _closed = true;
    if (_remote)
        for (const auto &t : _remote->getTracks())
            t->stop();
    _state = PeerConnectionState::closed;
    Q_EMIT connectionStateChanged(_state);
}

QCoro::Task<std::shared_ptr<MediaStream>> FakeMediaDevices::getUserMedia(MediaConstraints constraints)
{
    requests.append(constraints);
    if (!constraints.audio.requested && !constraints.video.requested)
        throw MediaError(QStringLiteral("TypeError"), QStringLiteral("neither audio nor video was asked for"));
    if ((constraints.audio.requested && !hasMicrophone) || (constraints.video.requested && !hasCamera))
        throw MediaError(QStringLiteral("NotFoundError"), QStringLiteral("Requested device not found"));
    if (failNextCaptures > 0) {
        --failNextCaptures;
        throw MediaError(QStringLiteral("NotReadableError"), QStringLiteral("Could not start the device"));
    }
    auto stream = std::make_shared<MediaStream>();
    if (constraints.audio.requested)
        stream->addTrack(std::make_shared<FakeTrack>(MediaKind::audio, QStringLiteral("Fake microphone")));
    if (constraints.video.requested)
        stream->addTrack(std::make_shared<FakeTrack>(MediaKind::video, QStringLiteral("Fake camera")));
    streams.append(stream);
    co_return stream;
}

QList<MediaDeviceInfo> FakeMediaDevices::enumerateDevices()
{
    QList<MediaDeviceInfo> out;
    if (hasMicrophone)
        out.append({QStringLiteral("fake-mic"), QStringLiteral("Fake microphone"), MediaDeviceInfo::Kind::audioInput});
    if (hasCamera)
        out.append({QStringLiteral("fake-camera"), QStringLiteral("Fake camera"), MediaDeviceInfo::Kind::videoInput});
    return out;
}

std::unique_ptr<PeerConnection> FakeMediaDevices::createPeerConnection(const PeerConnectionConfig &config)
{
    configs.append(config);
    auto pc = std::make_unique<FakePeerConnection>();
    connections.append(pc.get());
    return pc;
}

} // namespace platform
