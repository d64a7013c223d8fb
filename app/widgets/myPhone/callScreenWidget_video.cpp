/*
 * Takes the local and remote streams of a call to their renderers and places the two views.
 * Streams may arrive before the renderers are ready, so handleStreams() stores them and
 * initRenderers() shows them at its end; from then on each accepted event shows them directly.
 * showStreams() sizes the local box through resizeLocalVideo(), which ends in layOutVideo(), where
 * visibility and animation are settled.
 */
#include "app/widgets/myPhone/callScreenWidget.h"

#include "app/models/sip/mediaCapture.h"
#include "base/console.h"
#include "platform/media/media_stream.h"
#include "platform/media/video_renderer.h"
#include "platform/media/video_view.h"
#include "platform/sipmedia/sip_media_stream.h"

#include <QPropertyAnimation>

// The video area: the far end's video over the black window, our own in a
// box that moves to the top right once the far end's video is there.

using platform::sip::CallStateEvent;

void CallScreenWidget::handleStreams(const CallStateEvent &event)
{
    if (!event.stream) {
        print(QStringLiteral("Warning: Stream is null for originator: ") +
              platform::sip::originatorName(event.originator));
        return;
    }
    if (event.originator == platform::sip::Originator::local) {
        // The same stream can be announced again; releasing it then would end the capture still in
        // use.
        if (_localStream != event.stream)
            mediaCapture::release(std::exchange(_localStream, event.stream));
    } else if (event.originator == platform::sip::Originator::remote) {
        _remoteStream = event.stream;
    } else {
        return;
    }
    // Kept at once (the clean-up and voiceonly read them); shown once the
    // renderers are ready.
    if (_renderersReady)
        showStreams();
}

QCoro::Task<void> CallScreenWidget::initRenderers()
{
    // The widget may be destroyed during either wait, so members are touched again only after this
    // pointer is checked.
    QPointer<CallScreenWidget> self(this);
    co_await _localRenderer->initialize();
    if (!self)
        co_return;
    co_await _remoteRenderer->initialize();
    if (!self)
        co_return;
    _renderersReady = true;
    showStreams();
}

void CallScreenWidget::showStreams()
{
    _localRenderer->setSrcObject(platform::unwrapMediaStream(_localStream));
    _remoteRenderer->setSrcObject(platform::unwrapMediaStream(_remoteStream));
    resizeLocalVideo();
    rebuild();
}

void CallScreenWidget::resizeLocalVideo()
{
    if (_remoteStream) {
        // With a far end, an 800 by 600 widget gives a 200 by 150 box; in a video area 800 wide
        // its left edge is 800 - 15 - 200 = 585.
        _localVideoSize = QSize(width() / 4, height() / 4);
        _localVideoMargin = 15;
    } else {
        _localVideoSize = size();
        _localVideoMargin = 0;
    }
    layOutVideo();
}

void CallScreenWidget::layOutVideo()
{
    const bool video = !voiceonly();
    _remoteView->setGeometry(_video->rect());
    _remoteView->setVisible(video && _remoteStream && _remoteRenderer->hasFrame());
    const bool showLocal = video && _localStream && _localRenderer->hasFrame();
    const QRect box(_video->width() - _localVideoMargin - _localVideoSize.width(), _localVideoMargin,
                    _localVideoSize.width(), _localVideoSize.height());
    if (!showLocal) {
        _localAnimation->stop();
        _localView->setGeometry(box);
        _localView->hide();
        return;
    }
    if (!_localView->isVisible()) {
        _localView->setGeometry(box);
        _localView->show();
    } else {
        const bool moving = _localAnimation->state() == QAbstractAnimation::Running;
        // A running animation is judged by where it will end, so a repeated layout with the same
        // target does not restart it.
        const QRect heading = moving ? _localAnimation->endValue().toRect() : _localView->geometry();
        if (heading != box) {
            _localAnimation->stop();
            _localAnimation->setStartValue(_localView->geometry());
            _localAnimation->setEndValue(box);
            _localAnimation->start();
        }
    }
    _localView->raise();
}
