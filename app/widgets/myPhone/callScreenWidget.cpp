#include "app/widgets/myPhone/callScreenWidget.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/globals/directory.h"
#include "app/globals/session.h"
#include "app/globals/wssclient.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/mediaCapture.h"
#include "app/models/sip/sipModel.h"
#include "base/async.h"
#include "base/console.h"
#include "platform/media/media_stream.h"
#include "platform/media/video_renderer.h"
#include "platform/media/video_view.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "platform/window/window_manager.h"

#include <QPropertyAnimation>
#include <QScopeGuard>

#include <exception>

using platform::sip::CallPtr;
using platform::sip::CallState;
using platform::sip::CallStateEvent;

namespace {

const SipChannelModel *firstChannel(bool (*match)(const SipChannelModel &, const QString &), const QString &value)
{
    for (const SipChannelModel &c : Globals::sip_channels)
        if (match(c, value))
            return &c;
    return nullptr;
}

bool byCallerId(const SipChannelModel &c, const QString &v)
{
    return c.calleridnum == v;
}
bool byConnectedLine(const SipChannelModel &c, const QString &v)
{
    return c.connectedlinenum == v;
}

} // namespace

CallScreenWidget::CallScreenWidget(CallPtr call, QString uuid, bool autoAnswer, std::shared_ptr<SipModel> sip,
                                   QWidget *parent)
    : QWidget(parent), _call(std::move(call)), _uuid(std::move(uuid)), _autoAnswer(autoAnswer), _sip(std::move(sip))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // The video area: black, the far end's video over it, our own in a box.
    _video = new QWidget(this);
    _localRenderer = new platform::VideoRenderer(this);
    _remoteRenderer = new platform::VideoRenderer(this);
    _remoteView = new platform::VideoView(_video);
    _remoteView->setRenderer(_remoteRenderer);
    _remoteView->hide();
    _localView = new platform::VideoView(_video);
    _localView->setRenderer(_localRenderer);
    _localView->hide();
    _localAnimation = new QPropertyAnimation(_localView, "geometry", this);
    _localAnimation->setDuration(300);
    for (platform::VideoRenderer *r : {_localRenderer, _remoteRenderer})
        connect(r, &platform::VideoRenderer::hasFrameChanged, this, [this](bool) { layOutVideo(); });
    buildTitleBar();

    // Opening: the listener, the state, the renderers, the bus, the timer,
    // answering, the ring report.
    if (_sip) {
        _sip->agent().addListener(this);
        _listening = true;
    }
    _state = _call ? _call->state() : CallState::NONE;
    // An outgoing call captured its media before its window opened: the
    // stream event is past, but the stream is this window's to stop.
    _localStream = _call ? _call->localStream() : nullptr;
    detach(initRenderers(), QStringLiteral("callscreen renderers"));
    _mainSubscription = Globals::app().mainStreamController.listen([this](const QString &m) { onMainStream(m); });
    _callSubscription = Globals::app().callStreamController.listen([this](const QString &m) { onCallStream(m); });
    _opened.start();
    _timer.setInterval(tickMs);
    connect(&_timer, &QTimer::timeout, this, &CallScreenWidget::tick);
    _timer.start();
    if (direction() == QLatin1String("INCOMING") && _autoAnswer)
        QTimer::singleShot(autoAnswerDelayMs, this, [this] { detach(handleAccept(), QStringLiteral("auto-answer")); });
    QTimer::singleShot(0, this, [this] {
        if (_sip && _sip->wsClient && _call) {
            const auto &session = Globals::session;
            const QString token = session && session->device ? session->device->deviceToken() : QString();
            _sip->wsClient->sendWSSIPRing(token, _call->id(), QStringLiteral("CallScreenWidget initState()"));
        }
    });
    buildNow();
}

CallScreenWidget::~CallScreenWidget()
{
    print(QStringLiteral("++++++++++++++ callscreen: dispose()"));
    giveFocusBack();
    _timer.stop();
    if (_listening && _sip)
        _sip->agent().removeListener(this);
    // A window that goes while its call is up takes the call and its capture with it.
    if (_call && !_call->isEnded())
        _call->tryHangup();
    cleanUp();
    for (platform::VideoRenderer *r : {_localRenderer, _remoteRenderer}) {
        r->setSrcObject(nullptr);
        r->dispose();
    }
}

QString CallScreenWidget::direction() const
{
    return _call ? platform::sip::directionName(_call->direction()) : QString();
}

QString CallScreenWidget::remote_identity() const
{
    return _call ? _call->remoteIdentity() : QString();
}

bool CallScreenWidget::voiceonly() const
{
    return !(_localStream && _localStream->hasVideo()) && !(_remoteStream && _remoteStream->hasVideo());
}

std::shared_ptr<CallModel> CallScreenWidget::outgoing() const
{
    const auto *found = Globals::outgoingCalls.find(_uuid);
    return found ? *found : nullptr;
}

QWidget *CallScreenWidget::button(const QString &title) const
{
    for (const auto &[t, b] : _buttons)
        if (t == title)
            return b;
    return nullptr;
}

void CallScreenWidget::rebuild()
{
    _build.request();
}

void CallScreenWidget::postHome(const QString &message)
{
    Globals::app().homeStreamController.post(message);
}

void CallScreenWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _video->setGeometry(rect());
    // The local box follows the window (a minimised window is 200 x 200).
    resizeLocalVideo();
    if (auto *bar = findChild<QWidget *>(QStringLiteral("titleBar"), Qt::FindDirectChildrenOnly))
        bar->setGeometry(0, 0, width(), 56);
    rebuild();
}

// ---------------------------------------------------------------- events

void CallScreenWidget::callStateChanged(const CallPtr &call, const CallStateEvent &event)
{
    const bool mine = call == _call;
    const bool heldOne = _heldCall && call == _heldCall;
    // Another call of the account (an attended transfer's other leg, a second
    // incoming call) is another window's business.
    if (!mine && !heldOne)
        return;
    const CallState state = event.state;
    if (state == CallState::HOLD || state == CallState::UNHOLD) {
        if (mine)
            _held = state == CallState::HOLD;
        rebuild();
        return;
    }
    if (state == CallState::MUTED || state == CallState::UNMUTED) {
        if (mine) {
            const bool muted = state == CallState::MUTED;
            if (event.audio)
                _audioMuted = muted;
            if (event.video)
                _videoMuted = muted;
        }
        rebuild();
        return;
    }
    if (state == CallState::REFER && transferRefused(event)) {
        // The call stays as it was and stays in the user's hands: told once,
        // by the window of the call that was to be transferred, shown full.
        if (heldOne)
            _state = call->state();
        if (mine) {
            postHome(busMessage(BusAction::error_message,
                                {{BusKey::message, event.cause.isEmpty() ? tr("Transfer failed") : event.cause}}));
            if (!_maximized)
                maximize();
        }
        rebuild();
        return;
    }
    if (heldOne && state != CallState::PROGRESS && state != CallState::STREAM)
        _state = state;
    switch (state) {
    case CallState::PROGRESS:
        if (call->direction() == platform::sip::Direction::incoming) {
            if (_state != CallState::ACCEPTED && _state != CallState::CONFIRMED) {
                _state = CallState::CALL_INITIATION;
                Globals::playRingToneIfNeeded();
            }
        } else if (call->direction() == platform::sip::Direction::outgoing) {
            _state = CallState::PROGRESS;
        }
        break;
    case CallState::STREAM:
        // The held call's media stay in the held call's own window.
        if (!mine)
            break;
        handleStreams(event);
        _state = CallState::ACCEPTED;
        Globals::stopRingtoneIfNeeded();
        break;
    case CallState::ACCEPTED:
    case CallState::CONFIRMED:
        _state = state;
        Globals::stopRingtoneIfNeeded();
        break;
    case CallState::ENDED:
    case CallState::FAILED:
        Globals::stopRingtoneIfNeeded();
        backToDialPad();
        break;
    case CallState::CONNECTING:
        Globals::stopRingtoneIfNeeded();
        break;
    default:
        break;
    }
    rebuild();
}

bool CallScreenWidget::transferRefused(const CallStateEvent &event)
{
    // A final failure of our REFER: its own answer (4xx and up), a NOTIFY
    // whose fragment is no 2xx, or a subscription ended with no final answer.
    return event.state == CallState::REFER && (event.statusCode >= 300 || event.statusCode == 0);
}

void CallScreenWidget::onNewMessage(const platform::sip::MessageEvent &message)
{
    print(QStringLiteral("+++++++++++++++ 588:") + message.toString());
}

void CallScreenWidget::onMainStream(const QString &message)
{
    print(QStringLiteral("+++++++++++++++++++ 551: callscreen _attachStreamListener(data = ") + message +
          QStringLiteral(")"));
    if (message == QLatin1String("ANSWER")) {
        if (_answeredOnce) {
            print(QStringLiteral("!!!! 122: _answeredOnce detected. callscreen"));
            return;
        }
        _answeredOnce = true;
        detach(handleAccept(), QStringLiteral("answer"));
    } else if (message == QLatin1String("HANGUP")) {
        if (_hangupOnce) {
            print(QStringLiteral("!!!! 122: _hangupOnce detected. callscreen"));
            return;
        }
        _hangupOnce = true;
        handleHangup();
    }
}

// ---------------------------------------------------------------- steps

QCoro::Task<void> CallScreenWidget::handleAccept()
{
    QPointer<CallScreenWidget> self(this);
    print(QStringLiteral("_state= ") + platform::sip::stateName(_state));
    print(QStringLiteral("dir=") + direction());
    if (!_call || _call->direction() != platform::sip::Direction::incoming) {
        print(QStringLiteral("❌ Not an incoming call; refusing to answer()."));
        co_return;
    }
    if (_accepting)
        co_return;
    _accepting = true;
    showWaiting();
    const auto answerEnded = qScopeGuard([self] {
        if (self) {
            self->_accepting = false;
            self->showWaiting();
        }
    });
    const CallPtr call = _call;
    const bool video = call->remoteHasVideo();
    platform::sip::MediaStreamPtr stream;
    try {
        stream = co_await mediaCapture::getUserMedia(true, video);
    } catch (const std::exception &e) {
        print(QStringLiteral("❌ Error answering call: ") + QString::fromStdString(e.what()));
        co_return;
    }
    if (!self) {
        mediaCapture::release(stream);
        co_return;
    }
    if (auto *wm = platform::windowManager()) {
        co_await wm->show();
        if (self)
            co_await wm->focus();
    }
    if (!self || call->isEnded()) {
        mediaCapture::release(stream);
        co_return;
    }
    if (const auto answered = call->tryAnswer(!video, stream); !answered.ok()) {
        print(QStringLiteral("❌ Error answering call: ") + answered.error);
        // The capture was for this answer only.
        mediaCapture::release(stream);
        co_return;
    }
    print(QStringLiteral("✅ Answer sent successfully."));
    // The calls that were up wait on hold, each in its own window, while
    // this one goes on.
    SipModel::holdOtherCalls(call);
    Globals::stopRingtoneIfNeeded();
    // Answered: the call is what the user works in now.
    takeFocus();
    if (_localStream != stream)
        mediaCapture::release(std::exchange(_localStream, stream));
    _state = CallState::ACCEPTED;
    rebuild();
}

void CallScreenWidget::handleHangup()
{
    _timer.stop();
    if (_call && !_call->tryHangup().ok())
        print(QStringLiteral("never reached"));
    cleanUp();
    _state = CallState::ENDED;
    rebuild();
}

void CallScreenWidget::backToDialPad()
{
    if (_endHandled) {
        print(QStringLiteral("++++++ 231: _backToDialPad SKIPPED"));
        return;
    }
    _endHandled = true;
    _timer.stop();
    cleanUp();
    postHome(busMessage(BusAction::callscreen_hangup, {{BusKey::uuid, _uuid}}));
}

void CallScreenWidget::cleanUp()
{
    try {
        mediaCapture::release(std::exchange(_localStream, nullptr));
    } catch (const std::exception &) {
        print(QStringLiteral("callscreen _cleanUp() throwing Exception"));
    }
}

void CallScreenWidget::muteAudio()
{
    if (!_sip)
        return;
    const SipChannelModel *own = firstChannel(byCallerId, _sip->auth_user);
    if (!own || own->channel.isEmpty() || !_sip->wsClient)
        return;
    const bool target = !_audioMuted;
    QPointer<CallScreenWidget> self(this);
    // The flag follows the PBX's frame: no frame out, no change.
    _sip->wsClient->sendWSAMIMuteAudio(own->channel, target ? QStringLiteral("on") : QStringLiteral("off"),
                                       [self, target](bool sent) {
                                           if (self && sent) {
                                               self->_audioMuted = target;
                                               self->rebuild();
                                           }
                                       });
}

void CallScreenWidget::handleHold()
{
    // A call held over SIP (the first step of a managed transfer) is resumed
    // over SIP: the PBX's parking knows nothing of it, and only a re-INVITE
    // with a sendrecv offer gives both sides their audio back. The UNHOLD
    // event that follows clears the held mark.
    if (_call && _call->isOnHold()) {
        if (const auto unheld = _call->tryUnhold(); !unheld.ok())
            print(QStringLiteral("unhold: ") + unheld.error);
        return;
    }
    if (!_sip || !_sip->wsClient)
        return;
    QPointer<CallScreenWidget> self(this);
    const QString user = _sip->auth_user;
    if (_held) {
        const SipChannelModel *peer = firstChannel(byConnectedLine, user);
        if (!peer)
            return;
        const QString peerNumber = peer->calleridnum;
        _sip->wsClient->sendWSAMIRedirec(peer->channel, user, peer->context, [self, peerNumber](bool sent) {
            if (!self || !sent)
                return;
            self->_held = false;
            self->rebuild();
            if (Globals::markExtensionOnHold(peerNumber, false))
                Globals::app().mainStreamController.post(busMessage(BusAction::unhold));
        });
        return;
    }
    const SipChannelModel *own = firstChannel(byCallerId, user);
    if (!own || own->connectedlinenum.isEmpty())
        return;
    const SipChannelModel *peer = firstChannel(byCallerId, own->connectedlinenum);
    if (!peer)
        return;
    const QString peerNumber = peer->calleridnum;
    _sip->wsClient->sendWSAMIPark(peer->channel, [self, peerNumber](bool sent) {
        if (!self || !sent)
            return;
        self->_held = true;
        self->rebuild();
        if (Globals::markExtensionOnHold(peerNumber, true))
            Globals::app().mainStreamController.post(busMessage(BusAction::hold));
    });
}

void CallScreenWidget::muteVideo()
{
    if (!_call)
        return;
    const auto done = _videoMuted ? _call->tryUnmute(false, true) : _call->tryMute(false, true);
    if (!done.ok())
        print(QStringLiteral("video mute: ") + done.error);
}

void CallScreenWidget::toggleSpeaker()
{
    const auto media = platform::unwrapMediaStream(_localStream);
    if (!_localStream)
        return;
    _speakerOn = !_speakerOn;
    rebuild();
    // On a desktop the sound keeps to the default output: the media layer takes it and changes nothing.
    if (media && !media->getAudioTracks().isEmpty())
        media->getAudioTracks().first()->enableSpeakerphone(_speakerOn);
}

void CallScreenWidget::switchCamera()
{
    const auto media = platform::unwrapMediaStream(_localStream);
    if (!media || media->getVideoTracks().isEmpty())
        return;
    detach(media->getVideoTracks().first()->switchCamera(), QStringLiteral("switch camera"));
}

void CallScreenWidget::minimize()
{
    postHome(busMessage(BusAction::callscreen_minimize, {{BusKey::uuid, _uuid}}));
    _maximized = false;
    rebuild();
}

void CallScreenWidget::setMaximized(bool maximized)
{
    _maximized = maximized;
    rebuild();
}

void CallScreenWidget::maximize()
{
    postHome(busMessage(BusAction::callscreen_maximize, {{BusKey::uuid, _uuid}}));
    _maximized = true;
    rebuild();
}
