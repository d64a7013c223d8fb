/*
 * Builds the call window's title bar once, then works out everything below it afresh from the
 * call's state. buildNow() refreshes the title bar, tells home when the call is over, and hands
 * the rows from controlOptions() to showControls(). The rows are plain descriptions, so
 * showControls() can compare them with those on screen and replace the widgets only when something
 * visible changed. buildTitleBar() has to run before buildNow(), which uses its labels without
 * checking them.
 */
#include "app/widgets/myPhone/callScreenWidget.h"

#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/calls.h"
#include "app/models/sip/callModel.h"
#include "app/ui/components/phoneGlyph.h"
#include "app/zeph_kit_core/components/material_glyph.h"
#include "app/zeph_kit_core/extensions/widget_extension/gesture_extension.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "app/zeph_kit_core/theme/kit_theme.h"
#include "base/async.h"
#include "base/console.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>

// The window's controls: the title bar (minimise or maximise, who, how
// long, hang up) and the rows of round buttons the call's state asks for.

using platform::sip::CallState;

namespace {

MaterialGlyph glyphIcon(char32_t codepoint)
{
    return MaterialGlyph{codepoint};
}

// A button that changes its title with its state (hold and unhold) is the
// same control to the keyboard.
QString controlOf(const QString &title)
{
    static const QHash<QString, QString> same = {
        {QStringLiteral("unhold"), QStringLiteral("hold")},
        {QStringLiteral("unmute"), QStringLiteral("mute")},
        {QStringLiteral("speaker off"), QStringLiteral("speaker on")},
        {QStringLiteral("camera on"), QStringLiteral("camera off")},
    };
    // A title without an entry stands for itself: "unhold" and "hold" both give "hold", and
    // "keypad" stays "keypad".
    return same.value(title, title);
}

// Compares what the user sees. onPressed and toolTip are left out, so a change in those alone
// keeps the old button with its old callback; callbacks therefore have to read the window's state
// when pressed, not capture it. fillColor matters in a minimised window, where the red hang-up and
// the grey one of an ended call have the same title and icon.
bool looksSame(const ActionButton::Options &a, const ActionButton::Options &b)
{
    return a.title == b.title && a.subTitle == b.subTitle && a.icon == b.icon && a.checked == b.checked &&
           a.number == b.number && a.fillColor == b.fillColor;
}

bool looksSame(const QList<QList<ActionButton::Options>> &a, const QList<QList<ActionButton::Options>> &b)
{
    // The sizes are compared before the elements, here and for each row, so that indexing b with
    // a's positions stays in range.
    if (a.size() != b.size())
        return false;
    for (qsizetype row = 0; row < a.size(); ++row) {
        if (a[row].size() != b[row].size())
            return false;
        for (qsizetype i = 0; i < a[row].size(); ++i)
            if (!looksSame(a[row][i], b[row][i]))
                return false;
    }
    return true;
}

// The states the controls know; any other is printed when it is shown.
bool knownState(CallState state)
{
    switch (state) {
    case CallState::NONE:
    case CallState::PROGRESS:
    case CallState::ACCEPTED:
    case CallState::CONFIRMED:
    case CallState::FAILED:
    case CallState::ENDED:
    case CallState::CONNECTING:
        return true;
    default:
        return false;
    }
}

} // namespace

// Creates the bar and the strip for other calls, with the texts and visibility left to buildNow().
// The widgets are children of this window or of the bar, so Qt deletes them with it.
void CallScreenWidget::buildTitleBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    // A plain child QWidget paints no background unless this is set; the white then comes from the
    // palette's Window role.
    bar->setAutoFillBackground(true);
    QPalette barPal = bar->palette();
    barPal.setColor(QPalette::Window, Qt::white);
    bar->setPalette(barPal);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 4, 8, 4);
    // One target serves both directions because its callback reads _maximized at the press. The
    // glyph given here is only a start: buildNow() sets the one that fits.
    _minMax = new ZKTapTarget(
        new MaterialGlyphView({PhoneGlyph::fullscreenExit}, 24, QColor(0, 0, 0, 138)),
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
    // QLabel guesses rich text by default; as plain text, a caller's name with markup characters
    // in it is shown as it came.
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
    // The stretch of 1 gives the titles all the spare width, which keeps the two targets at the
    // bar's ends.
    barRow->addLayout(titles, 1);
    _close = new ZKTapTarget(
        new MaterialGlyphView({PhoneGlyph::close}, 24, QColor(0, 0, 0, 138)), [this] { handleHangup(); }, bar);
    barRow->addWidget(_close);
    // The bar is placed by hand, not by a layout. buildNow() puts the strip for other calls at the
    // same 56, so the two numbers have to change together.
    bar->setGeometry(0, 0, width(), 56);

    // Below the bar: the calls that wait behind this window.
    _otherCalls = new QLabel(this);
    _otherCalls->setObjectName(QStringLiteral("otherCalls"));
    _otherCalls->setTextFormat(Qt::PlainText);
    _otherCalls->setAlignment(Qt::AlignCenter);
    _otherCalls->setStyleSheet(QStringLiteral("color: white; background: rgba(0,0,0,160); padding: 4px;"));
    _otherCalls->hide();
}

// Brings the whole window in line with the current state. The order counts for stacking: the strip
// is raised after the video is laid out, and the controls are raised last, by showControls().
void CallScreenWidget::buildNow()
{
    _identity->setText(remote_identity());
    _durationLabel->setText(_duration);
    // The glyph shows what a press will do, so a maximised window gets fullscreenExit. If either
    // cast fails the glyph is left as it is.
    if (auto *view = qobject_cast<ZKTapTarget *>(_minMax))
        if (auto *g = qobject_cast<MaterialGlyphView *>(view->child()))
            g->setGlyph({_maximized ? PhoneGlyph::fullscreenExit : PhoneGlyph::fullscreen});
    applyToolTips();
    layOutVideo();
    _otherCalls->setGeometry(0, 56, width(), 28);
    // A minimised window never shows the strip, and neither does one without other calls, whose
    // text is empty.
    _otherCalls->setVisible(_maximized && !_otherCalls->text().isEmpty());
    _otherCalls->raise();
    if (_state == CallState::FAILED || _state == CallState::ENDED) {
        // The call is over: home takes the window down.
        Globals::stopRingtoneIfNeeded();
        postHome(busMessage(BusAction::callscreen_hangup, {{BusKey::uuid, _uuid}}));
    } else if (!knownState(_state)) {
        // The build goes on after this: controlOptions() has no buttons of its own for such a
        // state.
        print(QStringLiteral("++++++++ 475: Other state => ") + platform::sip::stateName(_state));
    }
    showControls(controlOptions());
}

// Derives the button rows from the state without touching a widget. A ringing call gives one row,
// Accept and hang-up; an established, maximised voice call gives two, mute, speaker and keypad
// above hold, hang-up and transfer.
QList<QList<ActionButton::Options>> CallScreenWidget::controlOptions()
{
    // A minimised window's buttons carry no title.
    const std::optional<QString> hangupTitle = _maximized ? QStringLiteral("hangup") : QString();
    // Shared by the states before and during the call. While it rings in, the same button and
    // handler serve to decline, and only the tooltip says so.
    const ActionButton::Options hangup{.title = hangupTitle,
                                       .icon = glyphIcon(PhoneGlyph::callEnd),
                                       .fillColor = ZKPalette::red,
                                       .onPressed = [this] { handleHangup(); },
                                       .toolTip = ringing() ? declineToolTip() : hangupToolTip()};
    QList<ActionButton::Options> upper;
    QList<ActionButton::Options> lower;
    switch (_state) {
    case CallState::NONE:
    case CallState::PROGRESS:
        // A call the user placed, or one that answers itself, gets only the hang-up here.
        if (ringing())
            lower << ActionButton::Options{.title = QStringLiteral("Accept"),
                                           .icon = glyphIcon(PhoneGlyph::phone),
                                           .fillColor = ZKPalette::green,
                                           .onPressed = [this] { detach(handleAccept(), QStringLiteral("accept")); },
                                           .toolTip = answerToolTip()};
        lower << hangup;
        break;
    case CallState::ACCEPTED:
    case CallState::CONFIRMED:
        if (_maximized) {
            upper = upperControls();
            lower = establishedLowerControls(hangup);
        } else {
            lower << hangup;
        }
        break;
    case CallState::FAILED:
    case CallState::ENDED:
        // Keeps the hang-up's place but does nothing, as the call is already over. Its grey fill
        // makes looksSame() see a change from the red one, and showWaiting() puts its cover on it.
        lower << ActionButton::Options{.title = hangupTitle,
                                       .icon = glyphIcon(PhoneGlyph::callEnd),
                                       .fillColor = ZKPalette::grey,
                                       .onPressed = [] {},
                                       .toolTip = hangupToolTip()};
        break;
    default:
        break;
    }
    // The keypad takes the place of the upper row; the lower row stays last, which showWaiting()
    // relies on.
    QList<QList<ActionButton::Options>> rows = _keyPad ? keypadRows() : QList<QList<ActionButton::Options>>{upper};
    rows << lower;
    // Ringing and ended calls leave the upper row empty; dropping it spares showControls() a
    // layout with nothing in it.
    rows.removeIf([](const QList<ActionButton::Options> &row) { return row.isEmpty(); });
    return rows;
}

// Each title names what a press will do, so a muted call offers "unmute". A new pair of such
// titles also needs an entry in controlOf(), or the keyboard focus jumps to the first button when
// the title changes.
QList<ActionButton::Options> CallScreenWidget::upperControls()
{
    QList<ActionButton::Options> upper;
    upper << ActionButton::Options{.title = _audioMuted ? QStringLiteral("unmute") : QStringLiteral("mute"),
                                   .icon = glyphIcon(_audioMuted ? PhoneGlyph::micOff : PhoneGlyph::mic),
                                   .checked = _audioMuted,
                                   .onPressed = [this] { muteAudio(); }};
    // Only voice calls offer the keypad; a video call has the camera switch in its place, so both
    // kinds show three buttons.
    if (voiceonly()) {
        upper << ActionButton::Options{.title =
                                           _speakerOn ? QStringLiteral("speaker off") : QStringLiteral("speaker on"),
                                       .icon = glyphIcon(_speakerOn ? PhoneGlyph::volumeOff : PhoneGlyph::volumeUp),
                                       .checked = _speakerOn,
                                       .onPressed = [this] { toggleSpeaker(); }};
        upper << ActionButton::Options{.title = QStringLiteral("keypad"),
                                       .icon = glyphIcon(PhoneGlyph::dialpad),
                                       .onPressed = [this] { handleKeyPad(); }};
    } else {
        upper << ActionButton::Options{.title =
                                           _videoMuted ? QStringLiteral("camera on") : QStringLiteral("camera off"),
                                       .icon = glyphIcon(_videoMuted ? PhoneGlyph::videocam : PhoneGlyph::videocamOff),
                                       .checked = _videoMuted,
                                       .onPressed = [this] { muteVideo(); }};
        upper << ActionButton::Options{.title = QStringLiteral("switch camera"),
                                       .icon = glyphIcon(PhoneGlyph::switchVideo),
                                       .onPressed = [this] { switchCamera(); }};
    }
    return upper;
}

// Hold, hang up and, with the keypad shown, back to the buttons, else a
// transfer (completing the managed transfer this call is the second leg of).
QList<ActionButton::Options> CallScreenWidget::establishedLowerControls(const ActionButton::Options &hangup)
{
    QList<ActionButton::Options> lower;
    lower << ActionButton::Options{.title = _held ? QStringLiteral("unhold") : QStringLiteral("hold"),
                                   .icon = glyphIcon(_held ? PhoneGlyph::play : PhoneGlyph::pause),
                                   .checked = _held,
                                   .onPressed = [this] { handleHold(); }};
    // Always the second of three, so the hang-up keeps its place when the keypad opens or closes.
    lower << hangup;
    if (_keyPad) {
        // handleKeyPad() toggles, and _keyPad is set here, so this press closes the keypad.
        lower << ActionButton::Options{.title = QStringLiteral("back"),
                                       .icon = glyphIcon(PhoneGlyph::arrowDown),
                                       .onPressed = [this] { handleKeyPad(); }};
        return lower;
    }
    // The uuid marks this call as the second leg. completeAttendedTransfer() checks the record's
    // attendedTransferCall as well and returns without doing anything while that is unset.
    const auto record = outgoing();
    if (record && !record->attendedtransfercalluuid.isEmpty())
        lower << ActionButton::Options{
            .title = QStringLiteral("complete xfer"),
            .icon = glyphIcon(PhoneGlyph::phoneForwarded),
            .onPressed = [this] { detach(completeAttendedTransfer(), QStringLiteral("complete xfer")); }};
    else
        lower << ActionButton::Options{.title = QStringLiteral("transfer"),
                                       .icon = glyphIcon(PhoneGlyph::phoneForwarded),
                                       .onPressed = [this] { showAttendedTransferDialog(); }};
    return lower;
}

// Replaces the button widgets only if the rows look different, but places and raises them every
// time, since the window's size may have changed. Keeping the widgets also keeps their focus and
// busy cover.
void CallScreenWidget::showControls(const QList<QList<ActionButton::Options>> &rows)
{
    QPointer<ActionButton> focusTo;
    bool ringed = false;
    if (!_controls || !looksSame(rows, _shownOptions)) {
        _shownOptions = rows;
        // The keyboard stays among the controls when they are made anew: on
        // the button of the same title, else on the first one.
        std::optional<QString> focusedTitle;
        if (QWidget *focused = QApplication::focusWidget(); _controls && focused && _controls->isAncestorOf(focused)) {
            // An empty title means the focus is among the controls but its button is not known
            // yet; no value at all means it is elsewhere and must not be pulled here.
            focusedTitle = QString();
            // Noted now, because the ringed widget is about to go; the new button gets its focus
            // with a matching reason below.
            ringed = ZKFocusLook::ringedWidget() == focused;
            for (const auto &[title, button] : std::as_const(_buttons)) {
                if (button && button->isAncestorOf(focused))
                    focusedTitle = title;
            }
        }
        if (_controls) {
            // A press handler of one of these buttons can lead here, so the old widgets are hidden
            // at once but deleted only when control is back in the event loop.
            _controls->hide();
            _controls->deleteLater();
        }
        _rows.clear();
        _buttons.clear();
        _controls = new QWidget(this);
        auto *column = new QVBoxLayout(_controls);
        column->setContentsMargins(3, 3, 3, 3);
        for (const auto &buttons : rows) {
            auto *row = new QHBoxLayout;
            QStringList titles;
            for (const ActionButton::Options &o : buttons) {
                auto *b = new ActionButton(o, _controls);
                row->addWidget(b);
                // Buttons without a title are listed under an empty one, so a minimised window's
                // buttons cannot be told apart by title.
                const QString title = o.title.value_or(QString());
                titles << title;
                _buttons.append({title, b});
            }
            column->addLayout(row);
            _rows << titles;
        }
        if (focusedTitle && !_buttons.isEmpty()) {
            auto *to = qobject_cast<ActionButton *>(_buttons.front().second.data());
            for (const auto &[title, button] : std::as_const(_buttons)) {
                // After "hold" is pressed the new button reads "unhold"; controlOf() gives "hold"
                // for both, so it gets the focus. An empty title would match every untitled
                // button, so it is left to the first one.
                if (!focusedTitle->isEmpty() && controlOf(title) == controlOf(*focusedTitle))
                    to = qobject_cast<ActionButton *>(button.data());
            }
            focusTo = to;
        }
    }

    const int areaWidth = _maximized ? 320 : 200;
    _controls->adjustSize();
    const int h = _controls->sizeHint().height();
    // Centred, 24 pixels above the lower edge. In a maximised window of 400 by 600 with h = 100, x
    // is (400 - 320) / 2 = 40 and y is 600 - 24 - 100 = 476.
    _controls->setGeometry((width() - areaWidth) / 2, height() - 24 - h, areaWidth, h);
    // A child made after its parent was shown stays hidden until it is shown itself.
    _controls->show();
    _controls->raise();
    if (focusTo)
        focusTo->circle()->setFocus(ringed ? Qt::TabFocusReason : Qt::OtherFocusReason);
    showWaiting();
}

// Keeps at most one busy cover: on Accept while the answer is under way, else on the last button
// once the call has ended. With neither, the cover is dropped.
void CallScreenWidget::showWaiting()
{
    const bool ended = _state == CallState::ENDED || _state == CallState::FAILED;
    QWidget *waits = _accepting ? button(QStringLiteral("Accept")) : nullptr;
    if (!waits && ended && !_buttons.isEmpty())
        waits = _buttons.back().second;
    if (!waits) {
        _waiting.reset();
        return;
    }
    // A rebuild that kept the button keeps its cover (and the time it has
    // been waiting); a new button gets one of its own.
    if (!ZKBusyCover::of(waits))
        _waiting = std::make_unique<ZKBusyScope>(waits);
}
