#include "app/widgets/myPhone/callScreenWidget.h"

#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/globals/wssclient.h"
#include "app/models/myPhone/extensionModel.h"
#include "app/models/myPhone/moreExtensionsModel.h"
#include "app/models/myPhone/sipChannelModel.h"
#include "app/models/sessionModel.h"
#include "app/models/sip/attendedTransferModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/mediaCapture.h"
#include "app/models/sip/sipModel.h"
#include "app/widgets/action_button.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"
#include "platform/media/media_stream.h"
#include "platform/media/video_renderer.h"
#include "platform/media/video_view.h"
#include "platform/sip/uri.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "platform/window/window_manager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

using platform::sip::CallPtr;
using platform::sip::CallState;
using platform::sip::CallStateEvent;

namespace {

namespace glyph {
constexpr char32_t callEnd = 0xe0b1;
constexpr char32_t phone = 0xe0cd;
constexpr char32_t micOff = 0xe02b;
constexpr char32_t mic = 0xe029;
constexpr char32_t volumeOff = 0xe04f;
constexpr char32_t volumeUp = 0xe050;
constexpr char32_t videocam = 0xe04b;
constexpr char32_t videocamOff = 0xe04c;
constexpr char32_t dialpad = 0xe0bc;
constexpr char32_t switchVideo = 0xe41e;
constexpr char32_t play = 0xe037;
constexpr char32_t pause = 0xe034;
constexpr char32_t arrowDown = 0xe5db;
constexpr char32_t phoneForwarded = 0xe61c;
constexpr char32_t fullscreen = 0xe5d0;
constexpr char32_t fullscreenExit = 0xe5d1;
constexpr char32_t close = 0xe5cd;
} // namespace glyph

QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

const SipChannelModel *firstChannel(bool (*match)(const SipChannelModel &, const QString &), const QString &value)
{
    for (const SipChannelModel &c : Globals::sip_channels)
        if (match(c, value))
            return &c;
    return nullptr;
}

// The media layer's own stream behind one the agent reported; null for a
// stream of another kind (a test's fake).
std::shared_ptr<platform::MediaStream> mediaOf(const platform::sip::MediaStreamPtr &stream)
{
    return platform::unwrapMediaStream(stream);
}

bool byCallerId(const SipChannelModel &c, const QString &v)
{
    return c.calleridnum == v;
}
bool byConnectedLine(const SipChannelModel &c, const QString &v)
{
    return c.connectedlinenum == v;
}

// The directory's first extension of that number gets the busy flag.
bool markBusy(const QString &number, bool busy)
{
    for (ExtensionModel &e : Globals::more_extensions.items) {
        if (e.number == number) {
            e.onHold = busy;
            return true;
        }
    }
    return false;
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
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAutoFillBackground(true);
    QPalette barPal = bar->palette();
    barPal.setColor(QPalette::Window, Qt::white);
    bar->setPalette(barPal);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    _minMax = new ZKTapTarget(
        new MaterialGlyphView({glyph::fullscreenExit}, 24, QColor(0, 0, 0, 138)),
        [this] {
            if (_maximized)
                minimize();
            else
                maximize();
        },
        bar);
    barRow->addWidget(_minMax);
    auto *titles = new QVBoxLayout;
    _identity = new QLabel(bar);
    _identity->setTextFormat(Qt::PlainText);
    _durationLabel = new QLabel(_duration, bar);
    _durationLabel->setTextFormat(Qt::PlainText);
    QFont f = _identity->font();
    f.setPointSize(18);
    _identity->setFont(f);
    f.setPointSize(14);
    _durationLabel->setFont(f);
    for (QLabel *l : {_identity, _durationLabel}) {
        l->setAlignment(Qt::AlignHCenter);
        l->setStyleSheet(QStringLiteral("color: rgba(0,0,0,138);"));
        titles->addWidget(l);
    }
    barRow->addLayout(titles, 1);
    _close = new ZKTapTarget(
        new MaterialGlyphView({glyph::close}, 24, QColor(0, 0, 0, 138)), [this] { handleHangup(); }, bar);
    barRow->addWidget(_close);
    bar->setGeometry(0, 0, width(), 56);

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
    if (_call && !_call->isEnded()) {
        try {
            _call->hangup();
        } catch (const std::exception &) {
        }
    }
    cleanUp();
    for (platform::VideoRenderer *r : {_localRenderer, _remoteRenderer}) {
        try {
            r->setSrcObject(nullptr);
        } catch (const std::exception &) {
        }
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
    if (_rebuildPending)
        return;
    _rebuildPending = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildPending = false;
        buildNow();
    });
}

QString CallScreenWidget::durationFor(qint64 elapsedMs)
{
    const qint64 seconds = elapsedMs / 1000;
    return twoDigits((seconds / 60) % 60) + QLatin1Char(':') + twoDigits(seconds % 60);
}

void CallScreenWidget::tick()
{
    _duration = durationFor(_opened.elapsed());
    buildNow();
}

void CallScreenWidget::postHome(const QString &message)
{
    Globals::app().homeStreamController.post(message);
}

void CallScreenWidget::buildNow()
{
    _identity->setText(remote_identity());
    _durationLabel->setText(_duration);
    if (auto *view = qobject_cast<ZKTapTarget *>(_minMax))
        if (auto *g = qobject_cast<MaterialGlyphView *>(view->child()))
            g->setGlyph({_maximized ? glyph::fullscreenExit : glyph::fullscreen});
    applyToolTips();
    layOutVideo();
    buildControls();
}

void CallScreenWidget::buildControls()
{
    QList<QList<ActionButton::Options>> built;
    auto addRow = [&](const QList<ActionButton::Options> &buttons) {
        if (!buttons.isEmpty())
            built << buttons;
    };
    auto icon = [](char32_t c) { return MaterialGlyph{c}; };
    const std::optional<QString> hangupTitle =
        _maximized ? std::optional<QString>(QStringLiteral("hangup")) : std::optional<QString>(QString());
    const ActionButton::Options hangup{.title = hangupTitle,
                                       .icon = icon(glyph::callEnd),
                                       .fillColor = ZKPalette::red,
                                       .onPressed = [this] { handleHangup(); },
                                       .toolTip = QStringLiteral("hangup")};

    QList<ActionButton::Options> upper;
    QList<ActionButton::Options> lower;
    bool established = false;
    switch (_state) {
    case CallState::NONE:
    case CallState::PROGRESS:
        if (direction() == QLatin1String("INCOMING") && !_autoAnswer)
            lower << ActionButton::Options{.title = QStringLiteral("Accept"),
                                           .icon = icon(glyph::phone),
                                           .fillColor = ZKPalette::green,
                                           .onPressed = [this] { detach(handleAccept(), QStringLiteral("accept")); }};
        lower << hangup;
        break;
    case CallState::ACCEPTED:
    case CallState::CONFIRMED:
        established = true;
        if (!_maximized) {
            lower << hangup;
            break;
        }
        upper << ActionButton::Options{.title = _audioMuted ? QStringLiteral("unmute") : QStringLiteral("mute"),
                                       .icon = icon(_audioMuted ? glyph::micOff : glyph::mic),
                                       .checked = _audioMuted,
                                       .onPressed = [this] { muteAudio(); }};
        if (voiceonly()) {
            upper << ActionButton::Options{.title = _speakerOn ? QStringLiteral("speaker off")
                                                               : QStringLiteral("speaker on"),
                                           .icon = icon(_speakerOn ? glyph::volumeOff : glyph::volumeUp),
                                           .checked = _speakerOn,
                                           .onPressed = [this] { toggleSpeaker(); }};
            upper << ActionButton::Options{.title = QStringLiteral("keypad"),
                                           .icon = icon(glyph::dialpad),
                                           .onPressed = [this] { handleKeyPad(); }};
        } else {
            upper << ActionButton::Options{.title =
                                               _videoMuted ? QStringLiteral("camera on") : QStringLiteral("camera off"),
                                           .icon = icon(_videoMuted ? glyph::videocam : glyph::videocamOff),
                                           .checked = _videoMuted,
                                           .onPressed = [this] { muteVideo(); }};
            upper << ActionButton::Options{.title = QStringLiteral("switch camera"),
                                           .icon = icon(glyph::switchVideo),
                                           .onPressed = [this] { switchCamera(); }};
        }
        lower << ActionButton::Options{.title = _held ? QStringLiteral("unhold") : QStringLiteral("hold"),
                                       .icon = icon(_held ? glyph::play : glyph::pause),
                                       .checked = _held,
                                       .onPressed = [this] { handleHold(); }};
        lower << hangup;
        if (_keyPad) {
            lower << ActionButton::Options{.title = QStringLiteral("back"),
                                           .icon = icon(glyph::arrowDown),
                                           .onPressed = [this] { handleKeyPad(); }};
        } else {
            const auto record = outgoing();
            if (record && !record->attendedtransfercalluuid.isEmpty())
                lower << ActionButton::Options{
                    .title = QStringLiteral("complete xfer"), .icon = icon(glyph::phoneForwarded), .onPressed = [this] {
                        detach(completeAttendedTransfer(), QStringLiteral("complete xfer"));
                    }};
            else
                lower << ActionButton::Options{.title = QStringLiteral("transfer"),
                                               .icon = icon(glyph::phoneForwarded),
                                               .onPressed = [this] { showAttendedTransferDialog(); }};
        }
        break;
    case CallState::FAILED:
    case CallState::ENDED:
        Globals::stopRingtoneIfNeeded();
        lower << ActionButton::Options{
            .title = hangupTitle, .icon = icon(glyph::callEnd), .fillColor = ZKPalette::grey, .onPressed = [] {}};
        postHome(busMessage(BusAction::callscreen_hangup, {{BusKey::uuid, _uuid}}));
        break;
    case CallState::CONNECTING:
        break;
    default:
        print(QStringLiteral("++++++++ 475: Other state => ") + platform::sip::stateName(_state));
        break;
    }
    Q_UNUSED(established);

    if (_keyPad) {
        static const std::pair<const char *, const char *> keys[4][3] = {
            {{"1", ""}, {"2", "abc"}, {"3", "def"}},
            {{"4", "ghi"}, {"5", "jkl"}, {"6", "mno"}},
            {{"7", "pqrs"}, {"8", "tuv"}, {"9", "wxyz"}},
            {{"*", ""}, {"0", "+"}, {"#", ""}},
        };
        for (const auto &row : keys) {
            QList<ActionButton::Options> pad;
            for (const auto &[key, letters] : row) {
                const QString k = QString::fromLatin1(key);
                pad << ActionButton::Options{.title = k,
                                             .subTitle = QString::fromLatin1(letters),
                                             .number = true,
                                             .onPressed = [this, k] { handleDtmf(k); }};
            }
            addRow(pad);
        }
    } else {
        addRow(upper);
    }
    addRow(lower);

    // The clock rebuilds every second: buttons that look the same stay, so
    // that a press and its release on either side of a tick stay one tap.
    QString signature;
    for (const auto &row : built) {
        for (const ActionButton::Options &o : row) {
            signature += o.title.value_or(QString(QChar(1))) + QChar(0x1f) + o.subTitle + QChar(0x1f) +
                         QString::number(o.icon.codepoint) + QChar(o.checked ? u'c' : u'-') +
                         QChar(o.number ? u'n' : u'-') + QString::number(o.fillColor ? o.fillColor->rgba() : 0u) +
                         QChar(0x1e);
        }
        signature += QChar(0x1d);
    }
    if (!_controls || signature != _controlsSignature) {
        _controlsSignature = signature;
        if (_controls) {
            _controls->hide();
            _controls->deleteLater();
        }
        _rows.clear();
        _buttons.clear();
        _controls = new QWidget(this);
        auto *column = new QVBoxLayout(_controls);
        column->setContentsMargins(3, 3, 3, 3);
        for (const auto &buttons : built) {
            auto *row = new QHBoxLayout;
            QStringList titles;
            for (const ActionButton::Options &o : buttons) {
                auto *b = new ActionButton(o, _controls);
                row->addWidget(b);
                const QString title = o.title.value_or(QString());
                titles << title;
                _buttons.append({title, b});
            }
            column->addLayout(row);
            _rows << titles;
        }
    }

    const int areaWidth = _maximized ? 320 : 200;
    _controls->adjustSize();
    const int h = _controls->sizeHint().height();
    _controls->setGeometry((width() - areaWidth) / 2, height() - 24 - h, areaWidth, h);
    _controls->show();
    _controls->raise();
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

void CallScreenWidget::onNewMessage(const platform::sip::MessageEvent &message)
{
    print(QStringLiteral("+++++++++++++++ 588:") + message.toString());
}

void CallScreenWidget::handleStreams(const CallStateEvent &event)
{
    if (!event.stream) {
        print(QStringLiteral("Warning: Stream is null for originator: ") +
              platform::sip::originatorName(event.originator));
        return;
    }
    if (event.originator == platform::sip::Originator::local) {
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
    _localRenderer->setSrcObject(mediaOf(_localStream));
    _remoteRenderer->setSrcObject(mediaOf(_remoteStream));
    resizeLocalVideo();
    rebuild();
}

void CallScreenWidget::resizeLocalVideo()
{
    if (_remoteStream) {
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

void CallScreenWidget::onCallStream(const QString &message)
{
    print(QStringLiteral("+++++++++++++++++++ 551: callscreen _attachStreamListener2(data = ") + message +
          QStringLiteral(")"));
    const BusMessage m = BusMessage::parse(message);
    if (m.action() != BusAction::complete_attended_transfer)
        return;
    const QString uuid = m.value(BusKey::uuid);
    const QString target = m.value(BusKey::target_uuid);
    if (uuid.isEmpty() || uuid != _uuid || target.isEmpty())
        return;
    const auto *record = Globals::outgoingCalls.find(target);
    if (!record || !*record || !(*record)->call)
        return;
    _consultCall = (*record)->call;
    if (referTo(_call, _consultCall->remoteIdentity())) {
        try {
            _consultCall->hangup();
        } catch (const std::exception &e) {
            print(QStringLiteral("never reached ") + QString::fromStdString(e.what()));
        }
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
    try {
        call->answer(!video, stream);
        print(QStringLiteral("✅ Answer sent successfully."));
        Globals::stopRingtoneIfNeeded();
        if (_localStream != stream)
            mediaCapture::release(std::exchange(_localStream, stream));
        _state = CallState::ACCEPTED;
        rebuild();
    } catch (const std::exception &e) {
        print(QStringLiteral("❌ Error answering call: ") + QString::fromStdString(e.what()));
        // The capture was for this answer only.
        mediaCapture::release(stream);
    }
}

void CallScreenWidget::handleHangup()
{
    _timer.stop();
    try {
        if (_call)
            _call->hangup();
    } catch (const std::exception &) {
        print(QStringLiteral("never reached"));
    }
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
        try {
            _call->unhold();
        } catch (const std::exception &e) {
            print(QStringLiteral("unhold: ") + QString::fromUtf8(e.what()));
        }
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
            if (markBusy(peerNumber, false))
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
        if (markBusy(peerNumber, true))
            Globals::app().mainStreamController.post(busMessage(BusAction::hold));
    });
}

void CallScreenWidget::muteVideo()
{
    if (!_call)
        return;
    try {
        if (_videoMuted)
            _call->unmute(false, true);
        else
            _call->mute(false, true);
    } catch (const std::exception &e) {
        print(QStringLiteral("video mute: ") + QString::fromStdString(e.what()));
    }
}

void CallScreenWidget::toggleSpeaker()
{
    const auto media = mediaOf(_localStream);
    if (!_localStream)
        return;
    _speakerOn = !_speakerOn;
    // On a desktop the sound keeps to the default output: the media layer takes it and changes nothing.
    if (media && !media->getAudioTracks().isEmpty())
        media->getAudioTracks().first()->enableSpeakerphone(_speakerOn);
}

void CallScreenWidget::switchCamera()
{
    const auto media = mediaOf(_localStream);
    if (!media || media->getVideoTracks().isEmpty())
        return;
    detach(media->getVideoTracks().first()->switchCamera(), QStringLiteral("switch camera"));
}

void CallScreenWidget::handleDtmf(const QString &key)
{
    if (!_call)
        return;
    try {
        _call->sendDTMF(key);
    } catch (const std::exception &e) {
        print(QStringLiteral("dtmf: ") + QString::fromStdString(e.what()));
    }
}

void CallScreenWidget::handleKeyPad()
{
    _keyPad = !_keyPad;
    rebuild();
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

// ---------------------------------------------------------------- transfer

bool CallScreenWidget::referTo(const CallPtr &call, const QString &target)
{
    if (!call || !_sip)
        return false;
    // The target goes in as a user part with everything but the unreserved
    // characters escaped: the grammar lets ";" and "?" stand there raw, but a
    // peer that reads addresses loosely would take them for a parameter or a
    // header of the REFER's target.
    const QString user = QString::fromLatin1(QUrl::toPercentEncoding(target));
    const auto uri = platform::sip::Uri::parse(QStringLiteral("sip:") + user + QLatin1Char('@') + _sip->sip_server);
    if (!uri) {
        print(QStringLiteral("refer: no SIP address for ") + target);
        return false;
    }
    try {
        call->refer(uri->toString());
        return true;
    } catch (const std::exception &e) {
        print(QStringLiteral("refer: ") + QString::fromStdString(e.what()));
        return false;
    }
}

void CallScreenWidget::showAttendedTransferDialog()
{
    if (_dialog)
        return;
    auto *dialog = new QDialog(this);
    _dialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->setWindowTitle(tr("Enter extension#"));
    auto *column = new QVBoxLayout(dialog);
    auto *title = new QLabel(tr("Enter extension#"), dialog);
    column->addWidget(title);
    auto *field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("target"));
    field->setAlignment(Qt::AlignCenter);
    connect(field, &QLineEdit::textChanged, this, [this](const QString &text) {
        _transferTarget = text;
        rebuild();
    });
    column->addWidget(field);
    auto *row = new QHBoxLayout;
    auto *now = new QPushButton(tr("Txfer Now"), dialog);
    auto *managed = new QPushButton(tr("Managed Txfer"), dialog);
    auto *cancel = new QPushButton(tr("Cancel"), dialog);
    for (QPushButton *b : {now, managed, cancel}) {
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    column->addLayout(row);
    connect(now, &QPushButton::clicked, this, [this, dialog] {
        if (_transferTarget.isEmpty())
            return;
        dialog->close();
        blindTransfer(_transferTarget);
    });
    connect(managed, &QPushButton::clicked, this, [this, dialog] {
        if (_transferTarget.isEmpty())
            return;
        dialog->close();
        startAttendedTransfer(_transferTarget);
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    dialog->show();
}

void CallScreenWidget::blindTransfer(const QString &target)
{
    referTo(_call, target);
}

void CallScreenWidget::startAttendedTransfer(const QString &target)
{
    try {
        if (_call)
            _call->hold();
    } catch (const std::exception &) {
        // A call that cannot be held is transferred all the same.
    }
    Globals::attendedTransfers.insert(target, AttendedTransferModel{_call, _uuid});
    postHome(busMessage(BusAction::start_attended_transfer, {{BusKey::uuid, _uuid}, {BusKey::transfer_to, target}}));
}

QCoro::Task<void> CallScreenWidget::completeAttendedTransfer()
{
    const auto record = outgoing();
    if (!record || !record->attendedTransferCall)
        co_return;
    _heldCall = record->attendedTransferCall;
    const QString identity = _call ? _call->remoteIdentity() : QString();
    if (!referTo(_heldCall, identity))
        co_return; // the consult call stays up and the entry stays
    try {
        _call->hangup();
    } catch (const std::exception &) {
        print(QStringLiteral("never reached"));
    }
    Globals::attendedTransfers.erase(identity);
}
