#pragma once

#include "app/globals/broadcast_stream.h"
#include "app/globals/coalescedBuild.h"
#include "app/widgets/action_button.h"
#include "app/zeph_kit_core/components/loader/busy_cover.h"
#include "platform/sip/user_agent.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

class CallModel;

class QLabel;
class QPropertyAnimation;
class QVBoxLayout;
class SipModel;

namespace platform {
class MediaStream;
class VideoRenderer;
class VideoView;
} // namespace platform

// The window of one SIP call, incoming or outgoing. It hears the events of
// its own call only (and, once "complete xfer" has recorded it, of the held
// call), asks the PBX for mute and hold over the account's app WebSocket and
// the agent for the rest, and tells the shell when the call is over.
class CallScreenWidget final : public QWidget, public platform::sip::Listener {
    Q_OBJECT
public:
    CallScreenWidget(platform::sip::CallPtr call, QString uuid, bool autoAnswer, std::shared_ptr<SipModel> sip,
                     QWidget *parent = nullptr);
    ~CallScreenWidget() override;

    // The delays of the window; tests shorten them.
    static int &autoAnswerDelayMs;
    static int &tickMs;

    [[nodiscard]] const QString &uuid() const { return _uuid; }
    [[nodiscard]] const platform::sip::CallPtr &call() const { return _call; }
    [[nodiscard]] platform::sip::CallState shownState() const { return _state; }
    [[nodiscard]] bool maximized() const { return _maximized; }
    [[nodiscard]] bool audioMuted() const { return _audioMuted; }
    [[nodiscard]] bool videoMuted() const { return _videoMuted; }
    [[nodiscard]] bool held() const { return _held; }
    [[nodiscard]] bool keyPadShown() const { return _keyPad; }
    [[nodiscard]] QString durationText() const { return _duration; }
    // "mm:ss" of the time since opening, minutes and seconds each modulo 60.
    [[nodiscard]] static QString durationFor(qint64 elapsedMs);
    [[nodiscard]] QString transferTarget() const { return _transferTarget; }
    // The held call that "complete xfer" referred from this window, or null.
    [[nodiscard]] const platform::sip::CallPtr &referredHeldCall() const { return _heldCall; }

    // An incoming call that waits for the user's answer.
    [[nodiscard]] bool ringing() const;
    // Answered or confirmed: under way.
    [[nodiscard]] bool established() const;
    // The other calls' remote identities, as the shell tells them: the window
    // says that they wait behind it. The words shown, or "" when none.
    void setOtherCalls(const QStringList &identities);
    [[nodiscard]] QString otherCallsText() const;

    // "INCOMING", "OUTGOING" or "".
    [[nodiscard]] QString direction() const;
    [[nodiscard]] QString remote_identity() const;
    [[nodiscard]] bool voiceonly() const;
    [[nodiscard]] std::shared_ptr<CallModel> outgoing() const;

    // The buttons as last built: one list of titles per row, top row first
    // ("" for a button without a title); the buttons themselves by title.
    [[nodiscard]] QList<QStringList> controlRows() const { return _rows; }
    [[nodiscard]] QWidget *button(const QString &title) const;
    [[nodiscard]] QWidget *minimizeButton() const { return _minMax; }
    [[nodiscard]] QWidget *closeButton() const { return _close; }
    // The open transfer dialog, or null.
    [[nodiscard]] QDialog *transferDialog() const { return _dialog; }
    // The video area: the renderers of the local and the remote stream and
    // the views that show them (each shown only once its renderer has a frame).
    [[nodiscard]] platform::VideoRenderer *localRenderer() const { return _localRenderer; }
    [[nodiscard]] platform::VideoRenderer *remoteRenderer() const { return _remoteRenderer; }
    [[nodiscard]] platform::VideoView *localView() const { return _localView; }
    [[nodiscard]] platform::VideoView *remoteView() const { return _remoteView; }

    // Schedules one rebuild on the next turn (many requests make one).
    void rebuild();

    // The taps, callable from tests as from the buttons.
    [[nodiscard]] QCoro::Task<void> handleAccept();
    // One answer, however often a key asks (Enter, Space, the shortcut).
    void answerOnce();
    void handleHangup();
    void muteAudio();
    void handleHold();
    void muteVideo();
    void toggleSpeaker();
    void switchCamera();
    void handleDtmf(const QString &key);
    void handleKeyPad();
    void minimize();
    void maximize();
    // The shell sized the window itself (the held call of an attended
    // transfer): the controls follow, and the shell is not told again.
    void setMaximized(bool maximized);
    void showAttendedTransferDialog();
    [[nodiscard]] QCoro::Task<void> completeAttendedTransfer();

    // ---- the agent's events ----
    void callStateChanged(const platform::sip::CallPtr &call, const platform::sip::CallStateEvent &event) override;
    void onNewMessage(const platform::sip::MessageEvent &message) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    // The keyboard while the window has it: Enter or Space answers a ringing
    // call and Escape declines it; in a call the digits go out on the shown
    // keypad and Escape closes the keypad, never the call.
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    // Tab goes round the window's own controls while it fills the shell.
    bool focusNextPrevChild(bool next) override;

private:
    // The title bar's words for its icon-only controls.
    void applyToolTips();
    [[nodiscard]] static QString answerToolTip();
    [[nodiscard]] static QString declineToolTip();
    [[nodiscard]] static QString hangupToolTip();
    // The window takes the keys, and gives them back where they were when it goes.
    void takeFocus();
    // Back to where it was before the window took it, when the window has it.
    void giveFocusBack();
    // The title bar, made once; buildNow sets its texts and glyph.
    void buildTitleBar();
    void buildNow();
    // The rows of buttons for the shown state, top row first.
    [[nodiscard]] QList<QList<ActionButton::Options>> controlOptions();
    [[nodiscard]] QList<ActionButton::Options> upperControls();
    [[nodiscard]] QList<ActionButton::Options> establishedLowerControls(const ActionButton::Options &hangup);
    [[nodiscard]] QList<QList<ActionButton::Options>> keypadRows();
    // Makes the buttons again only when they would look different: a
    // press and its release on either side of a rebuild stay one tap.
    void showWaiting();
    void showControls(const QList<QList<ActionButton::Options>> &rows);
    // The clock's second: the duration label and nothing else.
    void tick();
    void backToDialPad();
    void cleanUp();
    void handleStreams(const platform::sip::CallStateEvent &event);
    [[nodiscard]] QCoro::Task<void> initRenderers();
    void showStreams();
    void resizeLocalVideo();
    void layOutVideo();
    void onMainStream(const QString &message);
    void onCallStream(const QString &message);
    [[nodiscard]] static bool transferRefused(const platform::sip::CallStateEvent &event);
    void blindTransfer(const QString &target);
    void startAttendedTransfer(const QString &target);
    // refer call to target as a SIP URI on the account's server, the
    // target escaped as a user part; false (printed) when it cannot be sent.
    bool referTo(const platform::sip::CallPtr &call, const QString &target);
    void postHome(const QString &message);

    platform::sip::CallPtr _call;
    QString _uuid;
    bool _autoAnswer;
    std::shared_ptr<SipModel> _sip;

    platform::sip::CallState _state = platform::sip::CallState::NONE;
    QString _duration = QStringLiteral("00:00");
    QTimer _timer;
    QElapsedTimer _opened;
    bool _maximized = true;
    bool _keyPad = false;
    bool _audioMuted = false;
    bool _videoMuted = false;
    bool _speakerOn = false;
    bool _held = false;
    bool _answeredOnce = false;
    bool _hangupOnce = false;
    bool _endHandled = false;
    bool _listening = false;
    // An answer is on its way (the capture can take a while): a second one
    // is not started, and Accept shows that it waits.
    bool _accepting = false;
    CoalescedBuild _build{this, [this] { buildNow(); }};
    platform::sip::MediaStreamPtr _localStream;
    platform::sip::MediaStreamPtr _remoteStream;
    QString _transferTarget;
    platform::sip::CallPtr _consultCall;
    platform::sip::CallPtr _heldCall;
    BroadcastStream::Subscription _mainSubscription;
    BroadcastStream::Subscription _callSubscription;

    QWidget *_video = nullptr;
    platform::VideoRenderer *_localRenderer = nullptr;
    platform::VideoRenderer *_remoteRenderer = nullptr;
    platform::VideoView *_localView = nullptr;
    platform::VideoView *_remoteView = nullptr;
    QPropertyAnimation *_localAnimation = nullptr;
    bool _renderersReady = false;
    // The local video's box: a quarter of the window at the top right once
    // the far end's video is there, else the whole window.
    QSize _localVideoSize;
    int _localVideoMargin = 0;
    QWidget *_minMax = nullptr;
    QWidget *_close = nullptr;
    QLabel *_identity = nullptr;
    QLabel *_durationLabel = nullptr;
    QLabel *_otherCalls = nullptr;
    QPointer<QWidget> _controls;
    QList<QList<ActionButton::Options>> _shownOptions; // what _controls shows
    QList<QStringList> _rows;
    QList<std::pair<QString, QPointer<QWidget>>> _buttons;
    QPointer<QDialog> _dialog;
    QPointer<QWidget> _focusBefore;
    // The busy look on the button that waits: Accept while answering, the
    // grey hang-up while the ended call's window waits to go.
    std::unique_ptr<ZKBusyScope> _waiting;
};
