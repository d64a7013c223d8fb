#include "platform/sipmedia/sip_media_stream.h"

#include "platform/media/media_stream.h"

namespace platform {

namespace {

bool hasLive(const QList<std::shared_ptr<MediaStreamTrack>> &tracks)
{
    for (const auto &t : tracks)
        if (t->readyState() == MediaStreamTrack::State::live)
            return true;
    return false;
}

} // namespace

SipMediaStream::SipMediaStream(std::shared_ptr<platform::MediaStream> media) : _media(std::move(media)) {}

bool SipMediaStream::hasAudio() const
{
    return _media && hasLive(_media->getAudioTracks());
}

bool SipMediaStream::hasVideo() const
{
    return _media && hasLive(_media->getVideoTracks());
}

sip::MediaStreamPtr wrapMediaStream(std::shared_ptr<platform::MediaStream> media)
{
    if (!media)
        return {};
    return std::make_shared<SipMediaStream>(std::move(media));
}

std::shared_ptr<platform::MediaStream> unwrapMediaStream(const sip::MediaStreamPtr &stream)
{
    const auto *wrapped = dynamic_cast<const SipMediaStream *>(stream.get());
    return wrapped ? wrapped->media() : nullptr;
}

} // namespace platform
