/*
 * Keeps what tracks and streams need whatever the backend: ids, the enabled flag, the live or
 * ended state and the track list. setEnabled() and stop() call the backend's applyEnabled() and
 * releaseSource() before they emit their signals. A track ends once, by stop() or markEnded(), and
 * nothing here makes it live again.
 */
#include "platform/media/media_stream.h"

#include <QUuid>

namespace platform {

namespace {
QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
} // namespace

MediaStreamTrack::MediaStreamTrack(MediaKind kind, QString label, bool remote, QObject *parent)
    : QObject(parent), _id(newId()), _kind(kind), _label(std::move(label)), _remote(remote)
{
}

void MediaStreamTrack::setEnabled(bool enabled)
{
    if (_enabled == enabled)
        return;
    _enabled = enabled;
    // On an ended track the flag and the signal still change, but the source is left alone.
    if (_state == State::live)
        applyEnabled(enabled);
    Q_EMIT enabledChanged(enabled);
}

void MediaStreamTrack::stop()
{
    if (_state == State::ended)
        return;
    // Set before releaseSource(), so that a stop() or markEnded() called from within it returns at
    // once and ended() is not emitted twice.
    _state = State::ended;
    releaseSource();
    Q_EMIT ended();
}

void MediaStreamTrack::markEnded()
{
    if (_state == State::ended)
        return;
    // Unlike stop(), this does not call releaseSource().
    _state = State::ended;
    Q_EMIT ended();
}

bool MediaStreamTrack::enableSpeakerphone(bool on)
{
    Q_UNUSED(on);
    return false;
}

QCoro::Task<bool> MediaStreamTrack::switchCamera()
{
    co_return false;
}

MediaStream::MediaStream(QString id, QObject *parent) : QObject(parent), _id(id.isEmpty() ? newId() : std::move(id)) {}

QList<std::shared_ptr<MediaStreamTrack>> MediaStream::getAudioTracks() const
{
    QList<std::shared_ptr<MediaStreamTrack>> out;
    for (const auto &t : _tracks)
        if (t->kind() == MediaKind::audio)
            out.append(t);
    return out;
}

QList<std::shared_ptr<MediaStreamTrack>> MediaStream::getVideoTracks() const
{
    QList<std::shared_ptr<MediaStreamTrack>> out;
    for (const auto &t : _tracks)
        if (t->kind() == MediaKind::video)
            out.append(t);
    return out;
}

void MediaStream::addTrack(std::shared_ptr<MediaStreamTrack> track)
{
    if (!track || _tracks.contains(track))
        return;
    _tracks.append(track);
    Q_EMIT trackAdded(track);
}

void MediaStream::removeTrack(const std::shared_ptr<MediaStreamTrack> &track)
{
    if (_tracks.removeOne(track))
        Q_EMIT trackRemoved(track);
}

void MediaStream::dispose()
{
    // The tracks stay in the list, and one shared with another stream ends there as well.
    for (const auto &t : _tracks)
        t->stop();
}

} // namespace platform
