#pragma once

#include "platform/media/media_types.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// A consumer attached to a track (a renderer, a level meter, a test probe).
// Destroying the handle detaches it; after the track has ended it does nothing.
class MediaSink {
public:
    virtual ~MediaSink() = default;
};
using MediaSinkHandle = std::unique_ptr<MediaSink>;

// Decoded audio as it leaves a track: mono, signed 16-bit, at `sampleRate`.
struct AudioChunk {
    std::vector<qint16> samples;
    int sampleRate = 48000;
};

// One track of a media stream: the microphone, the camera, or the audio or
// video that a peer sends. Every signal and callback arrives on the Qt thread.
class MediaStreamTrack : public QObject {
    Q_OBJECT
public:
    enum class State { live, ended };

    MediaStreamTrack(MediaKind kind, QString label, bool remote, QObject *parent = nullptr);

    [[nodiscard]] const QString &id() const { return _id; }
    [[nodiscard]] MediaKind kind() const { return _kind; }
    [[nodiscard]] QString kindName() const { return mediaKindName(_kind); }
    [[nodiscard]] const QString &label() const { return _label; }
    [[nodiscard]] bool isRemote() const { return _remote; }
    [[nodiscard]] State readyState() const { return _state; }
    [[nodiscard]] bool enabled() const { return _enabled; }

    // A disabled local track sends silence or black frames; a disabled remote
    // track is not played or shown.
    void setEnabled(bool enabled);

    // Ends the track for good: a local track releases its device.
    void stop();

    // Speaker phone has no meaning on a desktop (the output is the system's
    // default device): it is accepted and changes nothing. Returns whether the
    // audio route changed.
    virtual bool enableSpeakerphone(bool on);

    // Moves a local camera track to the next video device (cycling); true when
    // it changed devices.
    [[nodiscard]] virtual QCoro::Task<bool> switchCamera();

    // Frames (video) or samples (audio) of this track, delivered on the Qt
    // thread while the handle lives. A sink of the other kind gets nothing.
    [[nodiscard]] virtual MediaSinkHandle addVideoSink(std::function<void(const QImage &)> onFrame) = 0;
    [[nodiscard]] virtual MediaSinkHandle addAudioSink(std::function<void(const AudioChunk &)> onAudio) = 0;

Q_SIGNALS:
    void enabledChanged(bool enabled);
    void ended();

protected:
    virtual void applyEnabled(bool enabled) = 0;
    virtual void releaseSource() = 0;
    // For implementations: the source went away by itself (a peer connection closed).
    void markEnded();

private:
    QString _id;
    MediaKind _kind;
    QString _label;
    bool _remote;
    bool _enabled = true;
    State _state = State::live;
};

// A set of tracks: what getUserMedia captures, or what a peer sends.
class MediaStream final : public QObject {
    Q_OBJECT
public:
    explicit MediaStream(QString id = {}, QObject *parent = nullptr);

    [[nodiscard]] const QString &id() const { return _id; }
    [[nodiscard]] QList<std::shared_ptr<MediaStreamTrack>> getTracks() const { return _tracks; }
    [[nodiscard]] QList<std::shared_ptr<MediaStreamTrack>> getAudioTracks() const;
    [[nodiscard]] QList<std::shared_ptr<MediaStreamTrack>> getVideoTracks() const;
    [[nodiscard]] bool hasVideo() const { return !getVideoTracks().isEmpty(); }

    void addTrack(std::shared_ptr<MediaStreamTrack> track);
    // A peer's track whose media went (their session was made again).
    void removeTrack(const std::shared_ptr<MediaStreamTrack> &track);

    // Stops every track; the stream stays, empty of live media.
    void dispose();

Q_SIGNALS:
    void trackAdded(const std::shared_ptr<platform::MediaStreamTrack> &track);
    void trackRemoved(const std::shared_ptr<platform::MediaStreamTrack> &track);

private:
    QString _id;
    QList<std::shared_ptr<MediaStreamTrack>> _tracks;
};

} // namespace platform
