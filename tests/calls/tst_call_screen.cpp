// The call screen on a fake agent, fake media and a fake window manager: its
// controls, its clock, answering, which events it takes, what becomes of its
// capture, and the transfer paths. No app WebSocket here (tst_call_pbx has it).
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/models/sip/attendedTransferModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipModel.h"
#include "app/widgets/action_button.h"
#include "app/widgets/myPhone/callScreenWidget.h"
#include "app/zeph_kit_core/components/loader/busy_cover.h"
#include "app/zeph_kit_core/helper/focus_look.h"
#include "base/console.h"
#include "platform/audio/fake_tone_player.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/window/fake_window.h"
#include "tests/calls/callTestSupport.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <QCoro/QCoroTask>

using platform::sip::CallState;
using platform::sip::CallStateEvent;
using platform::sip::Direction;
using platform::sip::FakeCall;
using platform::sip::FakeMediaStream;
using platform::sip::FakeUserAgent;
using platform::sip::Originator;

// Data columns and QFETCH carry values in a QVariant, so Qt's meta-type system has to know these
// enums. The macro specialises a Qt template and therefore stands outside the anonymous namespace.
Q_DECLARE_METATYPE(platform::sip::CallState)
Q_DECLARE_METATYPE(platform::sip::Originator)

namespace {

// Uuid for windows of outgoing calls. It differs from the SIP call id on purpose of the checks,
// which would notice if one were used for the other; windows of incoming calls use the call id for
// both.
const QString kUuid = QStringLiteral("4c1e9a52-0b7d-4f7e-9d59-2f1f0f2c9e11");

// The whole home-stream message a window of that uuid sends when it is done, so tests can compare
// complete strings.
QString hangupOf(const QString &uuid)
{
    return busMessage(QStringLiteral("callscreen_hangup"), {{QStringLiteral("uuid"), uuid}});
}

void press(QWidget *button)
{
    // A missing button gives null here and fails the test, but the check returns from press()
    // alone: the calling test goes on with its next line.
    auto *b = qobject_cast<ActionButton *>(button);
    QVERIFY2(b, "no such button");
    // Runs the action directly, without a mouse or key event, so it works on windows that are not
    // shown and on disabled buttons. The test of the busy dots needs the latter for its second
    // Accept.
    b->options().onPressed();
}

QPushButton *dialogButton(QDialog *dialog, const QString &text)
{
    // The text must match exactly; the result is null when no button has it.
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

} // namespace

// Each test starts from reset globals and new fakes, and reads its outcome from the operations of
// the fake call, the streams recorded in _media and the messages in _home. Operations on a fake
// call are recorded when they succeed, so an empty list also covers refused ones.
class TestCallScreen final : public QObject {
    Q_OBJECT

    std::shared_ptr<SipModel> _sip;
    // Lives until the windows and calls are gone, since streams are given back through it.
    std::unique_ptr<calltest::Media> _media;
    // Borrowed: platform::setWindowManager has taken the ownership.
    platform::FakeWindowManager *_windowManager = nullptr;
    // Home-stream messages since init, in order. Hang-up notices, error messages and transfer
    // requests are looked up here.
    QStringList _home;
    BroadcastStream::Subscription _homeSubscription;
    std::vector<std::unique_ptr<CallScreenWidget>> _windows;

    FakeUserAgent &agent() { return dynamic_cast<FakeUserAgent &>(_sip->agent()); }

    std::shared_ptr<FakeCall> incoming(const QString &id, CallState state = CallState::PROGRESS, bool video = false)
    {
        auto call = agent().makeIncomingCall(id, QStringLiteral("1002"), QStringLiteral("Bob"), video);
        // Written without raising an event, so it has to be done before a window opens. The state
        // of an open window is changed through agent().raiseCallState.
        call->currentState = state;
        return call;
    }

    // An outgoing call with its record, as the dial chain leaves it: the
    // capture is already on the call.
    std::shared_ptr<FakeCall> outgoing(const QString &uuid, const QString &id, CallState state, bool video = false,
                                       const QString &identity = QStringLiteral("1002"))
    {
        auto call = std::make_shared<FakeCall>();
        call->callId = id;
        call->dir = Direction::outgoing;
        call->identity = identity;
        call->currentState = state;
        // A call counts as up in these two states; one that still rings or is over is not
        // established.
        call->established = state == CallState::ACCEPTED || state == CallState::CONFIRMED;
        // This stream did not come from the capture in _media, yet it has to be given back through
        // the same release.
        call->local = std::make_shared<FakeMediaStream>(true, video);
        auto record = CallModel::defaultOutgoing(identity, QString());
        record->uuid = uuid;
        record->call = call;
        // Tests fetch the record again by this uuid to link a consult call to the call it was made
        // for.
        Globals::outgoingCalls.insert(uuid, record);
        return call;
    }

    CallScreenWidget *open(const std::shared_ptr<FakeCall> &call, const QString &uuid, bool autoAnswer)
    {
        // The window is built but not shown, which is enough to read its rows and use press(). The
        // returned pointer is valid until drop() or cleanup.
        _windows.push_back(std::make_unique<CallScreenWidget>(call, uuid, autoAnswer, _sip));
        _windows.back()->resize(400, 700);
        return _windows.back().get();
    }

    // A window of a call under way, shown, active and built; null when it
    // never became active.
    CallScreenWidget *openActive(const std::shared_ptr<FakeCall> &call, const QString &uuid)
    {
        CallScreenWidget *w = open(call, uuid, true);
        w->show();
        w->activateWindow();
        // Activation takes place later in the event loop, and QApplication::focusWidget() stays
        // null without an active window, so the focus tests cannot start before it.
        if (!QTest::qWaitForWindowActive(w))
            return nullptr;
        calltest::settle();
        return w;
    }

    // An incoming call answered in its window.
    CallScreenWidget *answered(const std::shared_ptr<FakeCall> &call)
    {
        CallScreenWidget *w = open(call, call->id(), false);
        // Waits for the whole answer including the capture, so the stream is in _media->made on
        // return.
        testsupport::await(w->handleAccept(), "the answer");
        return w;
    }

    void drop(CallScreenWidget *window)
    {
        for (auto it = _windows.begin(); it != _windows.end(); ++it) {
            if (it->get() == window) {
                // Destroys the window at once. The erase invalidates the iterator, hence the
                // return straight after it.
                _windows.erase(it);
                return;
            }
        }
    }

    // The transfer dialog of an established window, with target typed in.
    QDialog *typeTarget(CallScreenWidget *w, const QString &target)
    {
        // The dialog opens without blocking, so it can be filled in and clicked from the test.
        // Null is returned when none has opened.
        press(w->button(QStringLiteral("transfer")));
        QDialog *dialog = w->transferDialog();
        if (dialog)
            dialog->findChild<QLineEdit *>()->setText(target);
        return dialog;
    }

private Q_SLOTS:
    void init()
    {
        Globals::resetForTests();
        // The factory and the tone player go in before the account and the windows, as agent() and
        // ringTone() cast to the fakes and throw on anything else.
        platform::sip::setUserAgentFactory([] { return std::make_unique<FakeUserAgent>(); });
        platform::FakeTonePlayer::install();
        // Long enough to check that nothing is captured before the delay, short enough not to slow
        // the rows that wait for the answer.
        CallScreenWidget::autoAnswerDelayMs = 40;
        _sip = std::make_shared<SipModel>();
        _sip->sip_server = QStringLiteral("pbx.test");
        _sip->auth_user = QStringLiteral("1001");
        Globals::sips = {_sip};
        _media = std::make_unique<calltest::Media>();
        auto wm = std::make_unique<platform::FakeWindowManager>();
        // Taken before the move, after which wm is null.
        _windowManager = wm.get();
        platform::setWindowManager(std::move(wm));
        // The player is global, so the operations and the playing flag of an earlier test are
        // removed.
        calltest::ringTone().operations.clear();
        calltest::ringTone().playing = false;
        _home.clear();
        _homeSubscription = Globals::app().homeStreamController.listen([this](const QString &m) { _home << m; });
    }

    void cleanup()
    {
        // A window that goes while its call is up hangs up and gives its stream back. That has to
        // happen, together with what it posts, while the account and _media still exist.
        _windows.clear();
        calltest::settle();
        _homeSubscription = {};
        _windowManager = nullptr;
        // The calls go while their fakes still live.
        Globals::resetForTests();
        _sip.reset();
        _media.reset();
    }

    // ------------------------------------------------------------ controls

    void controlsByStateAndSize_data()
    {
        // rows is the text of rowsText(): rows divided by a bar, titles by commas, and a dash for
        // a button without a title. setup is searched for "min" and "pad", so "min pad" does both;
        // "video" and "consult" are compared as a whole.
        QTest::addColumn<bool>("isIncoming");
        QTest::addColumn<bool>("autoAnswer");
        QTest::addColumn<CallState>("state");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("rows");
        const QString audioUpper = QStringLiteral("mute,speaker on,keypad | ");
        const QString pad = QStringLiteral("1,2,3 | 4,5,6 | 7,8,9 | *,0,# | ");
        QTest::newRow("incoming, none yet") << true << false << CallState::NONE << ""
                                            << "Accept,hangup";
        QTest::newRow("incoming ringing") << true << false << CallState::PROGRESS << ""
                                          << "Accept,hangup";
        // A minimised window keeps Accept with its title, while the hang-up button loses its own
        // and shows as a dash.
        QTest::newRow("incoming ringing, minimised") << true << false << CallState::PROGRESS << "min"
                                                     << "Accept,-";
        // The call will be answered by itself, so Accept is not offered.
        QTest::newRow("incoming with auto-answer") << true << true << CallState::PROGRESS << ""
                                                   << "hangup";
        QTest::newRow("outgoing in progress") << false << true << CallState::PROGRESS << ""
                                              << "hangup";
        QTest::newRow("accepted, audio") << false << true << CallState::ACCEPTED << ""
                                         << audioUpper + "hold,hangup,transfer";
        QTest::newRow("confirmed incoming")
            << true << false << CallState::CONFIRMED << "" << audioUpper + "hold,hangup,transfer";
        QTest::newRow("accepted, video") << false << true << CallState::CONFIRMED << "video"
                                         << "mute,camera off,switch camera | hold,hangup,transfer";
        QTest::newRow("accepted, minimised") << false << true << CallState::ACCEPTED << "min"
                                             << "-";
        QTest::newRow("accepted, key pad") << false << true << CallState::ACCEPTED << "pad" << pad + "hold,hangup,back";
        // Minimising keeps the twelve keys and reduces the last row to the untitled hang-up
        // button.
        QTest::newRow("accepted, minimised key pad") << false << true << CallState::ACCEPTED << "min pad" << pad + "-";
        QTest::newRow("consult call") << false << true << CallState::ACCEPTED << "consult"
                                      << audioUpper + "hold,hangup,complete xfer";
        QTest::newRow("ended") << false << true << CallState::ENDED << ""
                               << "hangup";
        QTest::newRow("failed, minimised") << true << false << CallState::FAILED << "min"
                                           << "-";
        // These last two states have no controls at all, not even hang-up, so the button checks
        // below are skipped for them.
        QTest::newRow("call initiation") << false << true << CallState::CALL_INITIATION << ""
                                         << "";
        QTest::newRow("connecting") << false << true << CallState::CONNECTING << ""
                                    << "";
    }

    void controlsByStateAndSize()
    {
        QFETCH(bool, isIncoming);
        QFETCH(bool, autoAnswer);
        QFETCH(CallState, state);
        QFETCH(QString, setup);
        QFETCH(QString, rows);
        const auto call = isIncoming ? incoming(QStringLiteral("in-1"), state)
                                     : outgoing(kUuid, QStringLiteral("out-1"), state, setup == "video");
        // A held call's uuid on the record is what makes this a consult call and puts "complete
        // xfer" in the place of "transfer".
        if (setup == "consult")
            (*Globals::outgoingCalls.find(kUuid))->attendedtransfercalluuid = QStringLiteral("held-uuid");
        const QString uuid = isIncoming ? call->id() : kUuid;
        // Started before the window opens, since the line checked at the end is printed for a
        // state the call has from the beginning.
        console::Capture console;
        CallScreenWidget *w = open(call, uuid, autoAnswer);
        if (setup.contains("min"))
            w->minimize();
        if (setup.contains("pad"))
            w->handleKeyPad();
        calltest::settle();
        QCOMPARE(calltest::rowsText(*w), rows);
        // Every icon-only control says what it does.
        QCOMPARE(shelltest::iconControlsWithoutWords(w), QStringList{});

        const bool over = state == CallState::ENDED || state == CallState::FAILED;
        if (!rows.isEmpty()) {
            // The hang-up button: red and live, or grey and dead once the call is over.
            auto *hangup = qobject_cast<ActionButton *>(w->button(w->maximized() ? "hangup" : ""));
            QVERIFY(hangup);
            const QColor fill = hangup->options().fillColor.value_or(QColor());
            // A saturation of 0 means grey, whatever the brightness; the red of a live button has
            // more.
            QCOMPARE(fill.hsvSaturation() == 0, over);
            // The action is run on the grey button too, to show that a call that is over gets no
            // hang-up.
            hangup->options().onPressed();
            QCOMPARE(call->operations.contains("hangup"), !over);
        }
        // A window opened on a call that is already over still asks the shell to close it. The
        // message arrives later and is waited for.
        if (over)
            QTRY_VERIFY(_home.contains(hangupOf(uuid)));
        QCOMPARE(console.contains("++++++++ 475: Other state => CALL_INITIATION"), state == CallState::CALL_INITIATION);
    }

    // The key pad sends each key as DTMF on the window's call.
    void keyPadSendsDtmf()
    {
        const auto call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
        CallScreenWidget *w = open(call, kUuid, true);
        w->handleKeyPad();
        calltest::settle();
        // The titles double as the tones, including # and *, and each press must give one DTMF
        // operation in the same order.
        for (const char *key : {"1", "#", "0", "*"})
            press(w->button(QString::fromLatin1(key)));
        QCOMPARE(call->operations, (QStringList{"dtmf 1", "dtmf #", "dtmf 0", "dtmf *"}));
        auto *two = qobject_cast<ActionButton *>(w->button("2"));
        // The letters are kept apart from the title, which is why the key is found as "2".
        QCOMPARE(two->options().subTitle, QStringLiteral("abc"));
        press(w->button("back"));
        calltest::settle();
        QVERIFY(!w->keyPadShown());
    }

    // The keyboard on the window: Enter answers a ringing call once, Escape
    // declines it; in a call the digits go out only while the keypad shows.
    void keysOnTheWindow_data()
    {
        // keys is a list divided by blanks: "enter", "escape" and "space" name a key, and anything
        // else is typed as characters.
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("pad");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("operations");
        // The second Enter meets a call that is already answered and must add nothing.
        QTest::newRow("ringing, Enter answers once")
            << CallState::PROGRESS << false << "enter enter" << QStringList{"answer"};
        QTest::newRow("ringing, Space answers") << CallState::PROGRESS << false << "space" << QStringList{"answer"};
        QTest::newRow("ringing, Escape declines") << CallState::PROGRESS << false << "escape" << QStringList{"hangup"};
        QTest::newRow("ringing, digits do nothing") << CallState::PROGRESS << false << "1" << QStringList{};
        QTest::newRow("in a call, keypad shown")
            << CallState::CONFIRMED << true << "1 # *" << QStringList{"dtmf 1", "dtmf #", "dtmf *"};
        QTest::newRow("in a call, keypad hidden") << CallState::CONFIRMED << false << "1 enter" << QStringList{};
        QTest::newRow("in a call, Escape never hangs up")
            << CallState::CONFIRMED << false << "escape escape" << QStringList{};
        // The first Escape hides the key pad, so the 1 after it sends no tone, and the second
        // Escape finds nothing left to close.
        QTest::newRow("in a call, Escape closes the keypad, not the call")
            << CallState::CONFIRMED << true << "escape 1 escape" << QStringList{};
    }

    void keysOnTheWindow()
    {
        QFETCH(CallState, state);
        QFETCH(bool, pad);
        QFETCH(QString, keys);
        QFETCH(QStringList, operations);
        const auto call = incoming(QStringLiteral("in-keys"), state);
        CallScreenWidget *w = open(call, call->id(), false);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        if (pad)
            w->handleKeyPad();
        calltest::settle();
        for (const QString &key : keys.split(' ')) {
            if (key == "enter")
                QTest::keyClick(w, Qt::Key_Return);
            else if (key == "escape")
                QTest::keyClick(w, Qt::Key_Escape);
            else if (key == "space")
                QTest::keyClick(w, Qt::Key_Space);
            else
                QTest::keyClicks(w, key);
            // Lets the window rebuild between the keys, so that each key meets the state the one
            // before it has left.
            calltest::settle();
        }
        // An empty list would match at once and hide an operation that comes late. For those rows
        // a quiet time follows, and the list is then compared again.
        QTRY_COMPARE(call->operations, operations);
        if (operations.isEmpty())
            testsupport::expectQuietFor(std::chrono::milliseconds(100));
        QCOMPARE(call->operations, operations);
        if (!operations.contains(QStringLiteral("hangup")))
            QVERIFY(w->shownState() != CallState::ENDED);
    }

    // The controls are made anew when the key pad opens or closes: the
    // keyboard stays among them, with its focus look, on the button of the
    // same title or else on the first.
    void theKeyboardStaysOnTheControls()
    {
        // Installed before the window opens; ringedWidget() then tells which widget carries the
        // focus look.
        ZKFocusLook::install();
        const auto call = outgoing(kUuid, QStringLiteral("out-focus"), CallState::CONFIRMED);
        CallScreenWidget *w = openActive(call, kUuid);
        QVERIFY(w);
        auto *keypad = qobject_cast<ActionButton *>(w->button(QStringLiteral("keypad")));
        QVERIFY(keypad);
        // Focus is given the way the Tab key gives it, so that the focus look applies. It goes to
        // the circle, the part of the button that takes the keys.
        keypad->circle()->setFocus(Qt::TabFocusReason);
        QCOMPARE(ZKFocusLook::ringedWidget(), keypad->circle());
        // Return opens the key pad, and the rebuild removes the button that had the focus. No
        // button titled "keypad" is left, so the first one, 1, takes over.
        QTest::keyClick(keypad->circle(), Qt::Key_Return);
        calltest::settle();
        QVERIFY(w->keyPadShown());
        auto *one = qobject_cast<ActionButton *>(w->button(QStringLiteral("1")));
        QVERIFY(one);
        QCOMPARE(QApplication::focusWidget(), one->circle());
        QCOMPARE(ZKFocusLook::ringedWidget(), one->circle());
        // The same on the way back: the key 1 disappears, and the first button is now mute.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        calltest::settle();
        QVERIFY(!w->keyPadShown());
        auto *mute = qobject_cast<ActionButton *>(w->button(QStringLiteral("mute")));
        QVERIFY(mute);
        QCOMPARE(QApplication::focusWidget(), mute->circle());
        // Neither Return nor Escape has sent anything on the call.
        QVERIFY(call->operations.isEmpty());
    }

    // An outgoing call still ringing out, or a held one, is not ended by
    // Escape: the key stays in the window and ends nothing.
    void escapeNeverEndsACall_data()
    {
        QTest::addColumn<CallState>("state");
        QTest::addColumn<bool>("held");
        QTest::newRow("ringing out") << CallState::PROGRESS << false;
        QTest::newRow("held") << CallState::CONFIRMED << true;
    }

    void escapeNeverEndsACall()
    {
        QFETCH(CallState, state);
        QFETCH(bool, held);
        const auto call = outgoing(kUuid, QStringLiteral("out-esc"), state);
        CallScreenWidget *w = open(call, kUuid, true);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // The event reaches the window and sets its held flag, which writing currentState would
        // not do. The state shown stays CONFIRMED, as the last check expects.
        if (held)
            agent().raiseCallState(call, CallState::HOLD, Originator::local);
        calltest::settle();
        QCOMPARE(w->held(), held);
        // The event object is the test's own and not made by keyClick, so its accepted flag can be
        // read afterwards. Qt passes a key that is not accepted on to the parent widget.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(w, &escape);
        QVERIFY2(escape.isAccepted(), "Escape went on to the page behind the call");
        testsupport::expectQuietFor(std::chrono::milliseconds(150));
        QVERIFY(call->operations.isEmpty());
        QCOMPARE(w->shownState(), state);
    }

    // A slow capture: Accept shows the kit's busy dots, painted over it in
    // the window at the app's size, and a second Accept (a tap, the key, the
    // bus) starts no second answer; the answer ends the wait. Once hung up,
    // the grey button waits the same way until the window goes.
    void acceptAndHangupShowTheyWait()
    {
        // Keeps the capture running while the busy dots appear, are painted and Accept is used
        // again.
        _media->delay = std::chrono::milliseconds(900);
        const auto call = incoming(QStringLiteral("in-slow"), CallState::PROGRESS);
        CallScreenWidget *w = open(call, call->id(), false);
        w->resize(1280, 720);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        calltest::settle();
        QWidget *accept = w->button(QStringLiteral("Accept"));
        press(accept);
        QTRY_VERIFY2(ZKBusyCover::of(accept) && ZKBusyCover::of(accept)->isVisible(), "no busy dots on Accept");
        QVERIFY(!accept->isEnabled());
        // A visible cover could still draw nothing, so what it paints is measured as well.
        QVERIFY2(kittest::countPaintedBy(w, ZKBusyCover::of(accept), QStringLiteral("call_accept_busy")) > 200,
                 "the busy cover is not painted");
        // press() goes round the disabled state and ANSWER comes in over the main stream, both
        // while the first capture is still running. One capture and one answer must be the result.
        press(accept);
        Globals::app().mainStreamController.post(QStringLiteral("ANSWER"));
        QTRY_COMPARE(call->operations, QStringList{"answer"});
        QCOMPARE(_media->captures.size(), 1);
        calltest::settle();
        QCOMPARE(w->shownState(), CallState::ACCEPTED);
        QVERIFY(!w->button(QStringLiteral("Accept")));

        // Nobody here acts on the request to close the window, so it stays and its grey button can
        // be seen waiting.
        press(w->button(QStringLiteral("hangup")));
        calltest::settle();
        QCOMPARE(w->shownState(), CallState::ENDED);
        QWidget *ended = w->button(QStringLiteral("hangup"));
        QVERIFY(ended);
        QTRY_VERIFY2(ZKBusyCover::of(ended) && ZKBusyCover::of(ended)->isVisible(), "no busy dots once hung up");
        QVERIFY(kittest::countPaintedBy(w, ZKBusyCover::of(ended), QStringLiteral("call_hangup_busy")) > 200);
    }

    // A ringing window leaves the keys with the field the user types in (a
    // key meant for the field answers or declines nothing); answering takes
    // them, as a call the user placed does. The window keeps Tab among its
    // own controls and gives the focus back when it goes.
    void windowHoldsTheFocus_data()
    {
        QTest::addColumn<bool>("ringing");
        QTest::newRow("rings in, then answered") << true;
        QTest::newRow("placed by the user") << false;
    }

    void windowHoldsTheFocus()
    {
        QFETCH(bool, ringing);
        // Stands for the page behind the call. The call window becomes its child, so both share
        // one active window and compete for its focus.
        QWidget shell;
        shell.resize(400, 700);
        auto *field = new QLineEdit(&shell);
        shell.show();
        QVERIFY(QTest::qWaitForWindowActive(&shell));
        field->setFocus();
        const auto call = ringing ? incoming(QStringLiteral("in-focus"), CallState::PROGRESS)
                                  : outgoing(kUuid, QStringLiteral("out-focus"), CallState::PROGRESS);
        // Owned by the shell and not by _windows. The test deletes it by hand to see where the
        // focus goes, and a check that fails earlier leaves it to the shell. autoAnswer is set for
        // the outgoing call alone.
        auto *w = new CallScreenWidget(call, ringing ? call->id() : kUuid, !ringing, _sip, &shell);
        w->setGeometry(shell.rect());
        w->show();
        calltest::settle();
        if (ringing) {
            QCOMPARE(QApplication::focusWidget(), field);
            // In a ringing window these keys would answer or decline the call. Sent to the field,
            // they must have no effect on it.
            QTest::keyClick(field, Qt::Key_Return);
            QTest::keyClick(field, Qt::Key_Escape);
            QTest::keyClick(field, Qt::Key_Space);
            testsupport::expectQuietFor(std::chrono::milliseconds(150));
            QVERIFY(call->operations.isEmpty());
            // Answering moves the focus from the field into the window, so from here on both rows
            // expect the same.
            testsupport::await(w->handleAccept(), "the answer");
            calltest::settle();
        }
        QVERIFY(w->hasFocus());
        // The outgoing call that still rings has hangup as its single control besides the two bar
        // buttons, so eight steps force the focus to wrap round.
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget *now = QApplication::focusWidget();
            QVERIFY2(now && w->isAncestorOf(now), "Tab left the call window");
        }
        QVERIFY(!w->closeButton()->toolTip().isEmpty());
        QVERIFY(!w->minimizeButton()->toolTip().isEmpty());
        delete w;
        // The focus must return to the field that had it before the window took it.
        QCOMPARE(QApplication::focusWidget(), field);
    }

    // A button whose title follows its state (hold, unhold) keeps the keys
    // when it changes: the next Space is for it again, not for mute.
    void holdKeepsTheFocus()
    {
        ZKFocusLook::install();
        const auto call = outgoing(kUuid, QStringLiteral("out-hold"), CallState::CONFIRMED);
        CallScreenWidget *w = openActive(call, kUuid);
        QVERIFY(w);
        auto *hold = qobject_cast<ActionButton *>(w->button(QStringLiteral("hold")));
        QVERIFY(hold);
        hold->circle()->setFocus(Qt::TabFocusReason);
        // Held, the button comes back as "unhold", so no button has the old title any more.
        // Falling back to the first button would move the keyboard to mute.
        agent().raiseCallState(call, CallState::HOLD, Originator::local);
        calltest::settle();
        auto *unhold = qobject_cast<ActionButton *>(w->button(QStringLiteral("unhold")));
        QVERIFY(unhold);
        QCOMPARE(QApplication::focusWidget(), unhold->circle());
        QCOMPARE(ZKFocusLook::ringedWidget(), unhold->circle());
        // The change back is tested too, as it is again a change of title.
        agent().raiseCallState(call, CallState::UNHOLD, Originator::local);
        calltest::settle();
        auto *holdAgain = qobject_cast<ActionButton *>(w->button(QStringLiteral("hold")));
        QVERIFY(holdAgain);
        QCOMPARE(QApplication::focusWidget(), holdAgain->circle());
    }

    // A screen reader tells the six buttons of a call apart: each is a
    // button with a name of its own, and the checked ones say so.
    void buttonsHaveAccessibleNames()
    {
        const auto call = outgoing(kUuid, QStringLiteral("out-names"), CallState::CONFIRMED);
        CallScreenWidget *w = open(call, kUuid, true);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        // Held first, so that the names also cover a button whose title follows its state.
        agent().raiseCallState(call, CallState::HOLD, Originator::local);
        calltest::settle();
        QStringList names;
        for (const QStringList &row : w->controlRows()) {
            for (const QString &title : row) {
                auto *b = qobject_cast<ActionButton *>(w->button(title));
                QVERIFY(b);
                // Asked of the circle, because that is the widget that takes the focus and so the
                // one a screen reader announces.
                QAccessibleInterface *a = QAccessible::queryAccessibleInterface(b->circle());
                QVERIFY(a);
                QCOMPARE(a->role(), QAccessible::Button);
                names << a->text(QAccessible::Name);
                // Compared with the button's own options, so the row stays right whichever buttons
                // count as checked.
                QCOMPARE(a->state().checked, b->options().checked);
            }
        }
        // Hang-up has a name that differs from its title: it carries the keyboard shortcut, while
        // the button is still found as "hangup".
        QCOMPARE(names, (QStringList{"mute", "speaker on", "keypad", "unhold", "Hang up (Ctrl+Shift+H)", "transfer"}));
        // The bar buttons are not part of controlRows(), so they are checked apart; for them a
        // name that is not empty is enough.
        for (QWidget *bar : {w->minimizeButton(), w->closeButton()}) {
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(bar);
            QVERIFY(a && !a->text(QAccessible::Name).isEmpty());
        }
    }

    // Enter in the transfer dialog's field transfers at once; a dialog closed
    // without a transfer gives the keys back to the transfer button.
    void transferDialogByKeys()
    {
        const auto call = outgoing(kUuid, QStringLiteral("out-dlg"), CallState::CONFIRMED);
        CallScreenWidget *w = openActive(call, kUuid);
        QVERIFY(w);
        auto *transfer = qobject_cast<ActionButton *>(w->button(QStringLiteral("transfer")));
        transfer->circle()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(transfer->circle(), Qt::Key_Space);
        QDialog *dialog = w->transferDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        // Closes the dialog from its field without a transfer; the call must not notice the key.
        QTest::keyClick(dialog->findChild<QLineEdit *>(), Qt::Key_Escape);
        QTRY_VERIFY(!w->transferDialog());
        // focusWidget() of the window names the control that has the focus inside it, even while
        // the window is inactive. The check of the application after it also needs the window to
        // be active again.
        QTRY_COMPARE(w->window()->focusWidget(), transfer->circle());
        QTRY_COMPARE(QApplication::focusWidget(), transfer->circle());
        QVERIFY(call->operations.isEmpty());

        QTest::keyClick(transfer->circle(), Qt::Key_Space);
        // Fetched anew, since the first dialog is gone and the old pointer with it.
        dialog = w->transferDialog();
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        QTest::keyClicks(dialog->findChild<QLineEdit *>(), QStringLiteral("1003"));
        QTest::keyClick(dialog->findChild<QLineEdit *>(), Qt::Key_Return);
        QTRY_VERIFY(!w->transferDialog());
        // The dialog that was closed by Escape has sent nothing, so this single REFER comes from
        // Return in the second one.
        QCOMPARE(call->operations, QStringList{"refer sip:1003@pbx.test"});
    }

    // A transfer the other side refuses, at once or by its NOTIFY, is told
    // once; the call stays up with its controls. One that goes on is not told.
    void refusedTransferIsTold_data()
    {
        // The originator tells the two sources apart: local for the answer to the REFER itself,
        // remote for a NOTIFY about its progress. An empty told means that nothing may be
        // reported.
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("originator");
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("told");
        QTest::newRow("REFER answered 405")
            << 405 << int(Originator::local) << "Transfer refused: 405 Method Not Allowed"
            << "Transfer refused: 405 Method Not Allowed";
        QTest::newRow("NOTIFY says 486") << 486 << int(Originator::remote) << "Transfer failed: 486 Busy Here"
                                         << "Transfer failed: 486 Busy Here";
        // Status 0 goes with a subscription that ended before a final answer came, which counts as
        // a failed transfer.
        QTest::newRow("subscription ends, no answer")
            << 0 << int(Originator::remote) << "Transfer failed: no final answer"
            << "Transfer failed: no final answer";
        // 202 accepts the REFER and 100 is provisional, so neither is a refusal.
        QTest::newRow("accepted") << 202 << int(Originator::local) << "Accepted"
                                  << "";
        QTest::newRow("trying") << 100 << int(Originator::remote) << "Trying"
                                << "";
    }

    void refusedTransferIsTold()
    {
        QFETCH(int, status);
        QFETCH(int, originator);
        QFETCH(QString, cause);
        QFETCH(QString, told);
        const auto call = outgoing(kUuid, QStringLiteral("out-refer"), CallState::CONFIRMED);
        CallScreenWidget *w = open(call, kUuid, true);
        calltest::settle();
        const QString before = calltest::rowsText(*w);
        // The refer itself succeeds on the fake call; the outcome arrives afterwards as an event.
        dialogButton(typeTarget(w, "1003"), "Txfer Now")->click();
        CallStateEvent event;
        event.state = CallState::REFER;
        event.originator = Originator(originator);
        event.statusCode = status;
        event.cause = cause;
        agent().raiseCallState(call, event);
        calltest::settle();
        // With an empty told this would look for a message with empty text and prove little, so
        // those rows also check that no error_message of any kind was sent.
        const QString error = busMessage(QStringLiteral("error_message"), {{QStringLiteral("message"), told}});
        QCOMPARE(_home.count(error), told.isEmpty() ? 0 : 1);
        if (told.isEmpty())
            QVERIFY(!_home.join(' ').contains(QStringLiteral("error_message")));
        // A refused transfer must leave the call as it was, in its state and in its buttons.
        QCOMPARE(w->shownState(), CallState::CONFIRMED);
        QCOMPARE(calltest::rowsText(*w), before);
    }

    // ------------------------------------------------------------- clock

    void durationLabel_data()
    {
        // Milliseconds are cut off and not rounded: 7900 gives 00:07 and 3599999 gives 59:59. Full
        // hours are dropped: 3661000 ms are 3661 s, less 3600 leaves 61 s, shown as 01:01.
        QTest::addColumn<qint64>("elapsedMs");
        QTest::addColumn<QString>("label");
        QTest::newRow("opening") << qint64(0) << "00:00";
        QTest::newRow("seven seconds") << qint64(7900) << "00:07";
        QTest::newRow("a minute and a second") << qint64(61000) << "01:01";
        QTest::newRow("last second of the hour") << qint64(3599999) << "59:59";
        QTest::newRow("an hour starts again") << qint64(3600000) << "00:00";
        QTest::newRow("an hour, a minute and a second") << qint64(3661000) << "01:01";
    }

    void durationLabel()
    {
        QFETCH(qint64, elapsedMs);
        QFETCH(QString, label);
        QCOMPARE(CallScreenWidget::durationFor(elapsedMs), label);
    }

    // The clock shows the whole seconds since the window opened: "00:01"
    // after the first tick; on a loaded machine the first tick may come
    // later, and then shows more of them.
    void clockTicksEverySecond()
    {
        const auto call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
        // Started before the window opens, so its time is at least that of the window's own clock
        // and serves as an upper limit.
        QElapsedTimer sinceBeforeOpen;
        sinceBeforeOpen.start();
        CallScreenWidget *w = open(call, kUuid, true);
        QCOMPARE(w->durationText(), QStringLiteral("00:00"));
        QTRY_VERIFY_WITH_TIMEOUT(w->durationText() != QStringLiteral("00:00"), 15000);
        const qint64 atMost = sinceBeforeOpen.elapsed();
        // Collects the labels from one second up to the limit. With 2300 ms measured, the division
        // gives 2, and both 00:01 and 00:02 are accepted.
        QStringList possible;
        for (qint64 seconds = 1; seconds <= atMost / 1000; ++seconds)
            possible << CallScreenWidget::durationFor(seconds * 1000);
        QVERIFY2(possible.contains(w->durationText()),
                 qPrintable(w->durationText() + QStringLiteral(" after ") + QString::number(atMost) + " ms"));
    }

    // A press and its release on either side of a clock tick are one tap:
    // the tick must not replace the button under the finger.
    void tapSpanningATickCounts()
    {
        // The short tick has to be set before the window opens. It is put back to a second
        // directly afterwards, so that a check that fails below cannot leave it to later tests.
        CallScreenWidget::tickMs = 20;
        const auto call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
        CallScreenWidget *w = open(call, kUuid, true);
        CallScreenWidget::tickMs = 1000;
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        calltest::settle();
        // A QPointer turns null when a tick replaces the button, which the check between press and
        // release can see; a plain pointer would dangle.
        QPointer<ActionButton> keypad = qobject_cast<ActionButton *>(w->button(QStringLiteral("keypad")));
        QVERIFY(keypad);
        const QPoint keypadAt = keypad->circle()->mapTo(w, keypad->circle()->rect().center());
        // Sent to the window's handle, so that Qt finds the widget under the point as it does for
        // real input. press() would not show whether the button survived between the two events.
        QTest::mousePress(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, keypadAt);
        // About four ticks of 20 ms each fall between press and release.
        QTest::qWait(80); // a few ticks
        QVERIFY(keypad);
        QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, keypadAt);
        calltest::settle();
        QVERIFY(w->keyPadShown());
    }

    // ----------------------------------------------------------- answering

    void acceptAnswersWithCapture_data()
    {
        // The ways to answer must all end the same; video says what the caller offers and
        // therefore what is captured.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("video");
        QTest::newRow("auto-answer, audio offer") << "auto" << false;
        QTest::newRow("auto-answer, video offer") << "auto" << true;
        QTest::newRow("Accept tapped") << "tap" << false;
        QTest::newRow("main-stream ANSWER") << "ANSWER" << true;
    }

    void acceptAnswersWithCapture()
    {
        QFETCH(QString, how);
        QFETCH(bool, video);
        // The tone is started by hand, so that there is one for the answer to stop.
        calltest::ringTone().play(QStringLiteral("ringtone.wav"));
        const auto call = incoming(QStringLiteral("in-1"), CallState::PROGRESS, video);
        console::Capture console;
        CallScreenWidget *w = open(call, call->id(), how == "auto");
        if (how == "auto")
            QVERIFY(_media->captures.isEmpty()); // not before the delay
        else if (how == "tap")
            press(w->button("Accept"));
        else
            Globals::app().mainStreamController.post(QStringLiteral("ANSWER"));
        QTRY_COMPARE(call->operations, QStringList{"answer"});
        // Audio is asked for in either case and video only when offered. The answer is then voice
        // only exactly when video is not offered, and it carries the stream that this one capture
        // made.
        QCOMPARE(_media->captures, (QList<std::pair<bool, bool>>{{true, video}}));
        QCOMPARE(call->lastAnswerVoiceOnly, !video);
        QCOMPARE(call->lastAnswerStream, _media->made.value(0));
        // Answering brings the app forward, first shown and then given the focus.
        QCOMPARE(_windowManager->calls, (QStringList{"show", "focus"}));
        QCOMPARE(w->shownState(), CallState::ACCEPTED);
        QVERIFY(!calltest::ringTone().playing);
        QVERIFY(console.contains("✅ Answer sent successfully."));
    }

    // What Accept must not answer, and an answer that fails: nothing is
    // answered, the window stays as it was, and no capture is left running.
    void acceptAnswersNothing_data()
    {
        QTest::addColumn<QString>("why");
        // captures counts requests: 0 where the call is turned down before media is touched, 1
        // where the capture itself fails or the answer after it does.
        QTest::addColumn<int>("captures");
        QTest::addColumn<QString>("printed");
        QTest::newRow("outgoing call") << "outgoing" << 0 << "❌ Not an incoming call; refusing to answer().";
        QTest::newRow("outgoing call, auto-answer set") << "outgoing auto" << 0 << "";
        QTest::newRow("capture fails") << "capture" << 1 << "❌ Error answering call: NotAllowedError";
        QTest::newRow("answer refused") << "answer" << 1 << "❌ Error answering call: fake call refuses answer";
    }

    void acceptAnswersNothing()
    {
        QFETCH(QString, why);
        QFETCH(int, captures);
        QFETCH(QString, printed);
        console::Capture console;
        std::shared_ptr<FakeCall> call;
        CallScreenWidget *w = nullptr;
        if (why.startsWith("outgoing")) {
            call = outgoing(kUuid, QStringLiteral("out-1"), CallState::PROGRESS);
            w = open(call, kUuid, why.endsWith("auto"));
        } else {
            call = incoming(QStringLiteral("in-1"));
            w = open(call, call->id(), false);
        }
        _media->failures = why == "capture" ? 1 : 0;
        // The fake call refuses the operations named in failing and does not record them.
        if (why == "answer")
            call->failing << QStringLiteral("answer");
        // Three times the delay, 120 ms here, is enough for an auto-answer to show if one had been
        // started.
        if (why == "outgoing auto")
            testsupport::expectQuietFor(std::chrono::milliseconds(CallScreenWidget::autoAnswerDelayMs * 3));
        else
            testsupport::await(w->handleAccept(), "the refused answer");
        calltest::settle();
        QVERIFY(call->operations.isEmpty());
        QCOMPARE(_media->captures.size(), captures);
        // A failed capture makes no stream, so this loop matters where the answer is refused: the
        // stream captured for it must be given back once.
        for (const auto &stream : _media->made)
            QCOMPARE(_media->releasesOf(stream), 1);
        QCOMPARE(w->shownState(), CallState::PROGRESS);
        if (!printed.isEmpty())
            QVERIFY2(console.contains(printed), qPrintable(console.text()));
    }

    // A capture that completes after its call or its window has gone is
    // stopped at once, and nothing is answered.
    void lateCaptureIsStopped_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("call ended") << "ended";
        QTest::newRow("window dropped") << "drop";
    }

    void lateCaptureIsStopped()
    {
        QFETCH(QString, meanwhile);
        // Leaves the test time to end the call or drop the window between the tap and the finished
        // capture.
        _media->delay = std::chrono::milliseconds(30);
        const auto call = incoming(QStringLiteral("in-1"));
        CallScreenWidget *w = open(call, call->id(), false);
        press(w->button("Accept"));
        // Compared without waiting: the capture is asked for within the press itself, so what
        // follows falls into its delay.
        QCOMPARE(_media->captures.size(), qsizetype(1));
        if (meanwhile == "ended")
            agent().raiseCallState(call, CallState::FAILED, Originator::remote);
        else
            drop(w);
        // The capture completes all the same. With the call over or the window gone, its stream
        // has no other user and must be given back once.
        QTRY_COMPARE(_media->made.size(), qsizetype(1));
        QTRY_COMPARE(_media->releasesOf(_media->made.front()), 1);
        QVERIFY(!call->operations.contains("answer"));
    }

    // The main-stream commands name no call: every window takes each once.
    void mainStreamCommandsOnce()
    {
        const auto call = incoming(QStringLiteral("in-1"));
        // The returned windows are not needed, as both stay in _windows and hear the stream from
        // there.
        open(call, call->id(), false);
        const auto second = incoming(QStringLiteral("in-2"));
        open(second, second->id(), false);
        console::Capture console;
        for (int i = 0; i < 2; ++i)
            Globals::app().mainStreamController.post(QStringLiteral("ANSWER"));
        // The line is printed for a repeated command. Waiting for it means that the second ANSWER
        // has come through before HANGUP is posted.
        QTRY_VERIFY(console.contains("!!!! 122: _answeredOnce detected. callscreen"));
        for (int i = 0; i < 2; ++i)
            Globals::app().mainStreamController.post(QStringLiteral("HANGUP"));
        QTRY_VERIFY(console.contains("!!!! 122: _hangupOnce detected. callscreen"));
        // Each command was posted twice and reached both windows, yet each call shows one answer
        // and one hang-up.
        QCOMPARE(call->operations, (QStringList{"answer", "hangup"}));
        QCOMPARE(second->operations, (QStringList{"answer", "hangup"}));
        QVERIFY(console.contains("+++++++++++++++++++ 551: callscreen _attachStreamListener(data = HANGUP)"));
    }

    // --------------------------------------------------------- own events

    // Another call of the same account (a second incoming call, the other
    // leg of a transfer) never ends, rings, holds, mutes or feeds this window.
    void otherCallsEventsChangeNothing_data()
    {
        // shown is the state the window is in; state and originator describe an event of the other
        // call.
        QTest::addColumn<CallState>("shown");
        QTest::addColumn<CallState>("state");
        QTest::addColumn<Originator>("originator");
        QTest::newRow("ended") << CallState::ACCEPTED << CallState::ENDED << Originator::remote;
        QTest::newRow("failed") << CallState::ACCEPTED << CallState::FAILED << Originator::remote;
        QTest::newRow("incoming progress while ringing out")
            << CallState::PROGRESS << CallState::PROGRESS << Originator::local;
        QTest::newRow("remote video stream") << CallState::ACCEPTED << CallState::STREAM << Originator::remote;
        QTest::newRow("hold") << CallState::ACCEPTED << CallState::HOLD << Originator::local;
        QTest::newRow("muted") << CallState::ACCEPTED << CallState::MUTED << Originator::local;
        QTest::newRow("confirmed") << CallState::PROGRESS << CallState::CONFIRMED << Originator::remote;
    }

    void otherCallsEventsChangeNothing()
    {
        QFETCH(CallState, shown);
        QFETCH(CallState, state);
        QFETCH(Originator, originator);
        const auto mine = outgoing(kUuid, QStringLiteral("out-1"), shown);
        CallScreenWidget *w = open(mine, kUuid, true);
        // Offers video while the window's own call is voice only, so an event taken by mistake
        // would show in voiceonly().
        const auto other = incoming(QStringLiteral("in-2"), CallState::PROGRESS, true);
        CallStateEvent event;
        event.state = state;
        event.originator = originator;
        // Set in every row, so that a MUTED event taken by mistake would set both mute flags.
        event.audio = true;
        event.video = true;
        if (state == CallState::STREAM)
            event.stream = std::make_shared<FakeMediaStream>(true, true);
        agent().raiseCallState(other, event);
        calltest::settle();
        QCOMPARE(w->shownState(), shown);
        QVERIFY(!w->held());
        QVERIFY(!w->audioMuted());
        QVERIFY(!w->videoMuted());
        QVERIFY(w->voiceonly());
        QVERIFY(calltest::ringTone().operations.isEmpty());
        QVERIFY(!_home.contains(hangupOf(kUuid)));
        QVERIFY(mine->operations.isEmpty());
        // The end of the other call must not stop the local stream of this one.
        QVERIFY(_media->released.isEmpty());
    }

    // The window's own call: hold, mute and the remote stream apply.
    void ownCallsEventsApply()
    {
        const auto call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
        CallScreenWidget *w = open(call, kUuid, true);
        agent().raiseCallState(call, CallState::HOLD, Originator::local);
        CallStateEvent muted;
        muted.state = CallState::MUTED;
        // Only the video part is set, so the audio flag has to stay false: the event mutes what it
        // names and nothing else.
        muted.video = true;
        agent().raiseCallState(call, muted);
        CallStateEvent stream;
        stream.state = CallState::STREAM;
        stream.originator = Originator::remote;
        // The call began as voice only. A remote stream with video turns the window into a video
        // window, with the camera buttons in its first row.
        stream.stream = std::make_shared<FakeMediaStream>(true, true);
        agent().raiseCallState(call, stream);
        calltest::settle();
        QVERIFY(w->held());
        QVERIFY(w->videoMuted());
        QVERIFY(!w->audioMuted());
        QVERIFY(!w->voiceonly());
        QCOMPARE(calltest::rowsText(*w), QStringLiteral("mute,camera on,switch camera | unhold,hangup,transfer"));
        // The title names what a press will do: with the camera muted it says "camera on", and the
        // press sends the unmute.
        press(w->button("camera on"));
        QCOMPARE(call->operations, QStringList{"unmute video"});
    }

    // -------------------------------------------------------------- capture

    // No capture outlives its call: whichever way the window's call ends or
    // the window goes, its local stream is stopped once; a window dropped
    // while its call is up hangs the call up.
    void noCaptureOutlivesItsCall_data()
    {
        QTest::addColumn<bool>("isIncoming");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("hangsUp");
        // Two directions with six ways to end give twelve rows. hangsUp is false where the other
        // side has ended the call already and true where this side has to.
        for (const bool in : {true, false}) {
            const char *dir = in ? "answered incoming, " : "outgoing, ";
            QTest::addRow("%shang-up", dir) << in << "hangup" << true;
            QTest::addRow("%sclose button", dir) << in << "close" << true;
            QTest::addRow("%sended", dir) << in << "ended" << false;
            QTest::addRow("%sfailed", dir) << in << "failed" << false;
            QTest::addRow("%sdropped while up", dir) << in << "drop" << true;
            // The later steps find the work done and must add neither a second hang-up nor a
            // second release.
            QTest::addRow("%shang-up, ended, dropped", dir) << in << "hangup ended drop" << true;
        }
    }

    void noCaptureOutlivesItsCall()
    {
        QFETCH(bool, isIncoming);
        QFETCH(QString, how);
        QFETCH(bool, hangsUp);
        std::shared_ptr<FakeCall> call;
        CallScreenWidget *w = nullptr;
        platform::sip::MediaStreamPtr stream;
        QString uuid;
        if (isIncoming) {
            call = incoming(QStringLiteral("in-1"));
            w = answered(call);
            // This stream came from the window's own capture, while the one of an outgoing call
            // was on the call before the window opened. Both fall under the same rule.
            stream = _media->made.value(0);
            uuid = call->id();
        } else {
            call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
            w = open(call, kUuid, true);
            stream = call->local;
            uuid = kUuid;
        }
        QVERIFY(stream);
        QCOMPARE(_media->releasesOf(stream), 0);
        console::Capture console;
        // "drop" destroys the window that w points to, so it has to be the last step of a row.
        for (const QString &step : how.split(' ')) {
            if (step == "hangup")
                press(w->button("hangup"));
            else if (step == "close")
                QTest::mouseClick(w->closeButton(), Qt::LeftButton);
            else if (step == "ended")
                agent().raiseCallState(call, CallState::ENDED, Originator::remote);
            else if (step == "failed")
                agent().raiseCallState(call, CallState::FAILED, Originator::remote);
            else if (step == "drop")
                drop(w);
            calltest::settle();
        }
        QCOMPARE(_media->releasesOf(stream), 1);
        QCOMPARE(call->operations.count("hangup"), hangsUp ? 1 : 0);
        // A window that is merely dropped need not ask the shell to close it; after any other step
        // the request must have been sent.
        if (how != "drop")
            QVERIFY(_home.contains(hangupOf(uuid)));
        if (how.contains("drop"))
            QVERIFY(console.contains("++++++++++++++ callscreen: dispose()"));
    }

    // The end step runs once: a second end event only prints.
    void endStepRunsOnce()
    {
        const auto call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
        open(call, kUuid, true);
        console::Capture console;
        // The first end event does the work of closing; the second finds it done and leaves the
        // line checked below.
        agent().raiseCallState(call, CallState::ENDED, Originator::remote);
        agent().raiseCallState(call, CallState::ENDED, Originator::remote);
        QVERIFY(console.contains("++++++ 231: _backToDialPad SKIPPED"));
    }

    // ------------------------------------------------------------ transfer

    void transferDialogNeedsATarget()
    {
        const auto call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
        CallScreenWidget *w = open(call, kUuid, true);
        QDialog *dialog = typeTarget(w, QString());
        QVERIFY(dialog);
        // Modal, but opened without an event loop of its own, so the test can go on and look at
        // it.
        QVERIFY(dialog->isModal());
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Enter extension#"));
        QStringList texts;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            texts << b->text();
        QCOMPARE(texts, (QStringList{"Txfer Now", "Managed Txfer", "Cancel"}));
        QCOMPARE(dialog->findChild<QLineEdit *>()->alignment(), Qt::AlignCenter);
        // With an empty field neither button may act: the dialog stays open, nothing is sent on
        // the call and no pending transfer is noted.
        dialogButton(dialog, "Txfer Now")->click();
        dialogButton(dialog, "Managed Txfer")->click();
        calltest::settle();
        QVERIFY(dialog->isVisible());
        QVERIFY(call->operations.isEmpty());
        QVERIFY(Globals::attendedTransfers.empty());
        dialogButton(dialog, "Cancel")->click();
        // Waited for, as the dialog goes away after the click and not within it.
        QTRY_VERIFY(!w->transferDialog());
        QVERIFY(call->operations.isEmpty());
    }

    // The target goes into the REFER as a user part with every character that
    // is not unreserved escaped.
    void blindTransferRefersEscapedTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("referTo");
        QTest::newRow("extension") << "1002"
                                   << "sip:1002@pbx.test";
        // The blank becomes %20, so "10 02" turns into 10%2002: the escape %20 followed by the
        // digits 02.
        QTest::newRow("a blank stays, escaped") << "10 02"
                                                << "sip:10%2002@pbx.test";
        // > becomes %3E and ; becomes %3B. Left as they are, they could end the address or begin a
        // parameter.
        QTest::newRow("no raw > or ;") << "1003>;x"
                                       << "sip:1003%3E%3Bx@pbx.test";
        // The @ becomes %40, so the text after it stays in the user part and the host remains
        // pbx.test.
        QTest::newRow("no second address") << "1003@evil.test"
                                           << "sip:1003%40evil.test@pbx.test";
        // ? becomes %3F and = becomes %3D, so no header part can begin inside the target.
        QTest::newRow("no headers") << "1003?Route=x"
                                    << "sip:1003%3FRoute%3Dx@pbx.test";
    }

    void blindTransferRefersEscapedTarget()
    {
        QFETCH(QString, target);
        QFETCH(QString, referTo);
        const auto call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
        CallScreenWidget *w = open(call, kUuid, true);
        QDialog *dialog = typeTarget(w, target);
        // The window keeps the text as typed; the escaping belongs to the REFER.
        QCOMPARE(w->transferTarget(), target);
        dialogButton(dialog, "Txfer Now")->click();
        QTRY_VERIFY(!w->transferDialog());
        QCOMPARE(call->operations, QStringList{"refer " + referTo});
        // A blind transfer is done with its REFER and leaves no pending entry, unlike a managed
        // one.
        QVERIFY(Globals::attendedTransfers.empty());
    }

    // A refer the agent refuses ends the tap: printed, nothing else.
    void refusedReferIsPrinted()
    {
        const auto call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
        // Makes the fake refuse the refer at the call itself, before there could be an event about
        // the transfer.
        call->failing << QStringLiteral("refer");
        CallScreenWidget *w = open(call, kUuid, true);
        console::Capture console;
        dialogButton(typeTarget(w, "1002"), "Txfer Now")->click();
        QVERIFY(console.contains("refer: fake call refuses refer"));
        QVERIFY(call->operations.isEmpty());
        QCOMPARE(w->shownState(), CallState::CONFIRMED);
    }

    void managedTransferHoldsAndAsksTheShell_data()
    {
        // A hold that is refused must not stop the transfer: both rows expect the same entry and
        // the same request to the shell.
        QTest::addColumn<bool>("holdRefused");
        QTest::newRow("held") << false;
        QTest::newRow("hold refused, goes on") << true;
    }

    void managedTransferHoldsAndAsksTheShell()
    {
        QFETCH(bool, holdRefused);
        const auto call = outgoing(kUuid, QStringLiteral("out-1"), CallState::CONFIRMED);
        if (holdRefused)
            call->failing << QStringLiteral("hold");
        CallScreenWidget *w = open(call, kUuid, true);
        // The leading blank shows that the text is kept as typed. The & and = would add a field x
        // to the bus message if the value went in unescaped, which the last check rules out.
        const QString typed = QStringLiteral(" 1003&x=1");
        dialogButton(typeTarget(w, typed), "Managed Txfer")->click();
        QTRY_VERIFY(!w->transferDialog());
        QCOMPARE(call->operations, holdRefused ? QStringList() : QStringList{"hold"});
        // The pending transfer is filed under the text as typed, so the lookup needs the same
        // blank and signs.
        const AttendedTransferModel *entry = Globals::attendedTransfers.find(typed);
        QVERIFY(entry);
        // The entry holds a pointer to the base class, and QCOMPARE needs the same type on both
        // sides.
        QCOMPARE(entry->call, std::static_pointer_cast<platform::sip::Call>(call));
        QCOMPARE(entry->uuid, kUuid);
        QTRY_COMPARE(actionsOf("start_attended_transfer").size(), 1);
        const BusMessage m = BusMessage::parse(actionsOf("start_attended_transfer").front());
        QCOMPARE(m.value("uuid"), kUuid);
        QCOMPARE(m.value("transfer_to"), typed);
        QVERIFY(!m.has("x"));
    }

    // "complete xfer" in the consult window, and the call-stream command in
    // the held one: the held call is referred to the consult call's remote
    // identity, then the consult call is hung up.
    void completeTransfer_data()
    {
        // refers says whether the held call is referred and the consult call then hung up; both
        // happen or neither does. entryStays tells whether the pending entry under 1003 is still
        // there afterwards.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<bool>("referRefused");
        QTest::addColumn<bool>("refers");
        QTest::addColumn<bool>("entryStays");
        QTest::newRow("complete xfer") << "button" << true << false << true << false;
        QTest::newRow("complete xfer, refer refused") << "button" << true << true << false << true;
        QTest::newRow("complete xfer, no held call linked") << "button" << false << false << false << true;
        // The command refers like the button but leaves the pending entry in place; only a
        // successful "complete xfer" removes it.
        QTest::newRow("call-stream command") << "stream" << true << false << true << true;
        QTest::newRow("call-stream command, refer refused") << "stream" << true << true << false << true;
        QTest::newRow("call-stream command for another window") << "stream other" << true << false << false << true;
    }

    void completeTransfer()
    {
        QFETCH(QString, how);
        QFETCH(bool, linked);
        QFETCH(bool, referRefused);
        QFETCH(bool, refers);
        QFETCH(bool, entryStays);
        const QString heldUuid = QStringLiteral("held-uuid");
        const auto held = outgoing(heldUuid, QStringLiteral("out-held"), CallState::CONFIRMED);
        held->onHold = true;
        const auto consult =
            outgoing(kUuid, QStringLiteral("out-consult"), CallState::CONFIRMED, false, QStringLiteral("1003"));
        if (referRefused)
            held->failing << QStringLiteral("refer");
        std::shared_ptr<CallModel> record = *Globals::outgoingCalls.find(kUuid);
        // Set even when no call is linked, so that the consult window still offers "complete
        // xfer". What then stops the transfer is the missing call on the record.
        record->attendedtransfercalluuid = heldUuid;
        if (linked)
            record->attendedTransferCall = held;
        Globals::attendedTransfers.insert(QStringLiteral("1003"), AttendedTransferModel{held, heldUuid});
        CallScreenWidget *heldWindow = open(held, heldUuid, true);
        CallScreenWidget *consultWindow = open(consult, kUuid, true);
        calltest::settle();
        if (how == "button") {
            press(consultWindow->button("complete xfer"));
        } else {
            // "someone-else" is the uuid of neither window, so both must ignore the command.
            const QString uuid = how == "stream" ? heldUuid : QStringLiteral("someone-else");
            Globals::app().callStreamController.post(
                busMessage(QStringLiteral("complete_attended_transfer"),
                           {{QStringLiteral("uuid"), uuid}, {QStringLiteral("target_uuid"), kUuid}}));
        }
        calltest::settle();
        QCOMPARE(held->operations, refers ? QStringList{"refer sip:1003@pbx.test"} : QStringList());
        // The consult call is hung up only after a refer that went through. If it was refused,
        // both calls stay as they are.
        QCOMPARE(consult->operations, refers ? QStringList{"hangup"} : QStringList());
        QCOMPARE(Globals::attendedTransfers.contains(QStringLiteral("1003")), entryStays);
        Q_UNUSED(heldWindow);
    }

    // After "complete xfer" the held call's states also set the consult
    // window's: the referred call's end closes both windows.
    void heldCallEndsConsultWindowAfterCompletion()
    {
        const QString heldUuid = QStringLiteral("held-uuid");
        const auto held = outgoing(heldUuid, QStringLiteral("out-held"), CallState::CONFIRMED);
        const auto consult =
            outgoing(kUuid, QStringLiteral("out-consult"), CallState::CONFIRMED, false, QStringLiteral("1003"));
        std::shared_ptr<CallModel> record = *Globals::outgoingCalls.find(kUuid);
        record->attendedtransfercalluuid = heldUuid;
        record->attendedTransferCall = held;
        open(held, heldUuid, true);
        CallScreenWidget *consultWindow = open(consult, kUuid, true);
        // Awaited directly and not started by a press, so that the completion is finished before
        // the first event of the held call is raised.
        testsupport::await(consultWindow->completeAttendedTransfer(), "completing the attended transfer");
        // The held call's media stay in the held call's window.
        CallStateEvent stream;
        stream.state = CallState::STREAM;
        stream.originator = Originator::local;
        stream.stream = std::make_shared<FakeMediaStream>(true, true);
        // The consult window now follows the states of the held call, and this event tests the
        // limit of that: the stream must neither make it a video window nor make it give back its
        // own stream.
        agent().raiseCallState(held, stream);
        calltest::settle();
        QVERIFY(consultWindow->voiceonly());
        QCOMPARE(_media->releasesOf(consult->local), 0);
        // One end event on the held call must close both windows, each with its own uuid on the
        // home stream, and the consult call's stream is released although that call has not ended
        // itself.
        agent().raiseCallState(held, CallState::ENDED, Originator::remote);
        calltest::settle();
        QCOMPARE(consultWindow->shownState(), CallState::ENDED);
        QCOMPARE(_media->releasesOf(consult->local), 1);
        QCOMPARE(_media->releasesOf(stream.stream), 1); // by the held window alone
        QVERIFY(_home.contains(hangupOf(kUuid)));
        QVERIFY(_home.contains(hangupOf(heldUuid)));
    }

private:
    QStringList actionsOf(const QString &action) const
    {
        // Compares the parsed action and leaves the other fields open, so a test can count the
        // messages of one kind and then look into them. Their order is kept.
        QStringList out;
        for (const QString &m : _home) {
            if (BusMessage::parse(m).action() == action)
                out << m;
        }
        return out;
    }
};

// The moc include after it is needed because the class with Q_OBJECT is declared in a .cpp file.
QUORVEL_TEST_MAIN(TestCallScreen)
#include "tst_call_screen.moc"
