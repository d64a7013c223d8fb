// A call's media session: made on first use through the media layer, one
// operation at a time in order, and closed when the call ends.
#include "platform/sip/sip_call.h"

#include "platform/sip/call_manager.h"
#include "platform/sip/grammar.h"

#include "base/async.h"

namespace platform::sip {

namespace {

// The media of an agreed session failed (ICE, DTLS): a fault on our side of
// the call rather than a hang-up, told as a 500 would tell it.
QString mediaFailedReason(const QString &why)
{
    return QStringLiteral("SIP;cause=500;text=") + grammar::quote(why);
}

} // namespace

// Only a call that finds the queue idle starts a runner. An operation added while one runs, even
// from inside another operation, is picked up by the loop already going.
void SipCall::queueMedia(std::function<QCoro::Task<void>()> op)
{
    _mediaOps.push_back(std::move(op));
    if (_mediaRunning)
        return;
    // Set before the start: a QCoro task runs at once up to its first suspension and may drain the
    // queue and clear the flag before control returns here.
    _mediaRunning = true;
    detach(runMediaQueue(shared_from_this()), QStringLiteral("sip call media"));
}

// Holding self by value in the coroutine keeps the call alive until the queue is empty.
QCoro::Task<void> SipCall::runMediaQueue(std::shared_ptr<SipCall> self)
{
    while (!self->_mediaOps.empty()) {
        // Moved into a local because a lambda coroutine reads its captures from the closure, which
        // must outlive the co_await.
        const std::function<QCoro::Task<void>()> op = std::move(self->_mediaOps.front());
        self->_mediaOps.pop_front();
        try {
            co_await op();
        } catch (const std::exception &e) {
            // A failed operation is logged and the next still runs.
            self->log(QStringLiteral("sip: call %1: %2").arg(self->_callId, QString::fromUtf8(e.what())));
        }
    }
    self->_mediaRunning = false;
}

// Throws MediaError if no session can be made. Once one exists, a different video value changes
// nothing.
void SipCall::ensureMedia(bool video)
{
    if (_media)
        return;
    if (!_manager || !_manager->media())
        throw MediaError("no media endpoint");
    MediaSessionConfig config = _manager->mediaConfig();
    config.localStream = _localStream;
    config.video = video;
    std::unique_ptr<MediaSession> session = _manager->media()->createSession(config);
    if (!session)
        throw MediaError("the media endpoint made no session");
    _media = std::shared_ptr<MediaSession>(std::move(session));
    // The call owns the session, so a strong capture here would be a cycle that frees neither.
    const std::weak_ptr<SipCall> weak = weak_from_this();
    _media->onRemoteStream = [weak](MediaStreamPtr stream) {
        const auto self = weak.lock();
        if (!self || self->_phase == Phase::ended)
            return;
        CallManager::Scope scope(self->_manager, true);
        self->_remoteStream = stream;
        self->report(CallState::STREAM, Originator::remote, 0, {}, stream);
    };
    _media->onFailed = [weak](const QString &reason) {
        const auto self = weak.lock();
        if (!self || self->_phase == Phase::ended)
            return;
        CallManager::Scope scope(self->_manager, true);
        self->log(QStringLiteral("sip: call %1: media failed: %2").arg(self->_callId, reason));
        self->_byeReason = mediaFailedReason(QStringLiteral("Media failed: ") + reason);
        self->terminate(Originator::system, QStringLiteral("Media failed: ") + reason);
    };
    // A mute chosen before the session existed is applied now.
    if (_audioMuted || _videoMuted)
        _media->setMuted(_audioMuted, _videoMuted, true);
}

// The returned copy keeps the session object alive for its holder even after closeMedia() empties
// _media.
std::shared_ptr<MediaSession> SipCall::liveMedia() const
{
    if (!_media)
        throw MediaError("no media session");
    return _media;
}

void SipCall::closeMedia()
{
    if (!_media)
        return;
    // Emptied first, so a nested closeMedia() returns at once and liveMedia() throws while the
    // session closes.
    const std::shared_ptr<MediaSession> media = std::move(_media);
    media->onRemoteStream = nullptr;
    media->onFailed = nullptr;
    media->close();
}

} // namespace platform::sip
