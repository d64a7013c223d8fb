/*
 * Drives FloatingCallWindows with SIP and the ring tone replaced by fakes. init() builds a fresh
 * account, shell widget and window manager before each test run, and cleanup() takes them down. A
 * test puts a call into the account and a matching record into Globals, opens the window through
 * the manager, then reads callScreens() for the layout and the fake call's operations for what was
 * done to the call. Call and record both have to be in place before a window is opened, because
 * the manager finds them by their ids.
 */
#include "app/floatingCallWindows.h"
#include "app/globals/globals.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/sipModel.h"
#include "app/widgets/action_button.h"
#include "app/widgets/myPhone/callScreenWidget.h"
#include "base/console.h"
#include "platform/audio/fake_tone_player.h"
#include "platform/sip/fake_user_agent.h"
#include "tests/calls/callTestSupport.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

using platform::sip::CallState;
using platform::sip::Direction;
using platform::sip::FakeCall;
using platform::sip::FakeUserAgent;

// QTest runs the private slots as tests, apart from init(), cleanup() and the _data ones, and runs
// a slot with a _data twin once per row. The members are shared by all runs, so whatever must not
// leak from one to the next has to be rebuilt in init().
class TestCallWindows final : public QObject {
    Q_OBJECT

    std::shared_ptr<SipModel> _sip;
    // Declared before _windows, so that if destruction is left to the members the manager still
    // goes before the widget it was given.
    std::unique_ptr<QWidget> _shell;
    std::unique_ptr<FloatingCallWindows> _windows;

    // An outgoing call in progress with its record, as the dial chain leaves it.
    std::shared_ptr<FakeCall> dialled(const QString &uuid, const QString &callId, CallState state = CallState::PROGRESS)
    {
        // The call and its record are filed under different keys: the call under callId in the
        // account, the record under uuid in Globals. That lets a test give one uuid two calls in
        // turn, as announcedAgainKeepsTheWindow() does.
        auto call = std::make_shared<FakeCall>();
        call->callId = callId;
        call->dir = Direction::outgoing;
        call->identity = QStringLiteral("1002");
        call->currentState = state;
        _sip->calls.insert(callId, call);
        auto record = CallModel::defaultOutgoing(QStringLiteral("1002"), QString());
        record->uuid = uuid;
        record->call = call;
        Globals::outgoingCalls.insert(uuid, record);
        return call;
    }

    // Passes the host and user of the fixture's account, so the account is found and only the
    // record and the call are left to vary.
    void open(const QString &uuid, const QString &callId)
    {
        _windows->openOutgoing(uuid, _sip->sip_server, _sip->auth_user, callId);
    }

private Q_SLOTS:
    void init()
    {
        // Globals outlive a single test, so records left by an earlier run could otherwise be
        // found by this one.
        Globals::resetForTests();
        // Set before the SipModel is made, so the account's agent is the fake one. Tests rely on
        // this: they cast agent() to a FakeUserAgent reference, which throws std::bad_cast for any
        // other type.
        platform::sip::setUserAgentFactory([] { return std::make_unique<FakeUserAgent>(); });
        platform::FakeTonePlayer::install();
        _sip = std::make_shared<SipModel>();
        _sip->sip_server = QStringLiteral("pbx.test");
        _sip->auth_user = QStringLiteral("1001");
        Globals::sips = {_sip};
        _shell = std::make_unique<QWidget>();
        // Expected geometry is worked out from this size: a full window is 1000 by 700, and the
        // first two minimised squares start at x 800 and 600.
        _shell->resize(1000, 700);
        _windows = std::make_unique<FloatingCallWindows>(_shell.get());
    }

    void cleanup()
    {
        // The manager goes while the shell it was given still exists, and Globals is reset before
        // the fixture drops its own reference to the account.
        _windows.reset();
        _shell.reset();
        Globals::resetForTests();
        _sip.reset();
    }

    // Squares are 200 on a side and fill from the right edge. At width 1000 the first is at 1000 -
    // 200 = 800 and the next at 600. At 500 they take 300 and 100; a third would start at -100, so
    // it returns to x 300 one row down, at y 200. At 150 not even one fits: x is 150 - 200 = -50,
    // and the second square gets its own row.
    void minimisedWindowsLineUpFromTheRight_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<QPoint>>("offsets");
        QTest::newRow("two") << 1000 << 2 << QList<QPoint>{{800, 0}, {600, 0}};
        QTest::newRow("wraps a row lower") << 500 << 3 << QList<QPoint>{{300, 0}, {100, 0}, {300, 200}};
        QTest::newRow("narrower than a square") << 150 << 2 << QList<QPoint>{{-50, 0}, {-50, 200}};
    }

    void minimisedWindowsLineUpFromTheRight()
    {
        QFETCH(int, width);
        QFETCH(int, count);
        QFETCH(QList<QPoint>, offsets);
        _shell->resize(width, 700);
        for (int i = 0; i < count; ++i)
            dialled(QStringLiteral("u%1").arg(i), QStringLiteral("c%1").arg(i));
        for (int i = 0; i < count; ++i)
            open(QStringLiteral("u%1").arg(i), QStringLiteral("c%1").arg(i));
        QCOMPARE(_windows->callScreens().size(), std::size_t(count));
        // Minimising one window assigns a slot to every window, in the order they were opened, but
        // changes the state of the named one alone. So the loop expects new offsets on all of them
        // and visible false on the last.
        _windows->minimize(QStringLiteral("u%1").arg(count - 1));
        int i = 0;
        for (const auto &[uuid, screen] : _windows->callScreens()) {
            QCOMPARE(screen.offset, offsets[i]);
            QCOMPARE(screen.visible, i != count - 1);
            ++i;
        }
        // visible false goes together with a 200 by 200 square at the offset: the flag tells full
        // from minimised.
        const auto *last = _windows->callScreens().find(QStringLiteral("u%1").arg(count - 1));
        QCOMPARE(last->content->geometry(), QRect(offsets.last(), QSize(200, 200)));
    }

    void restoreMovesNoOther()
    {
        dialled(QStringLiteral("a"), QStringLiteral("ca"));
        dialled(QStringLiteral("b"), QStringLiteral("cb"));
        open(QStringLiteral("a"), QStringLiteral("ca"));
        open(QStringLiteral("b"), QStringLiteral("cb"));
        _windows->minimize(QStringLiteral("a"));
        _windows->minimize(QStringLiteral("b"));
        // At this point a holds the slot at x 800 and b the one at x 600. Restoring a sends it to
        // (0, 0) at the full shell size, and b has to stay at 600 rather than slide into the slot
        // that came free.
        _windows->maximize(QStringLiteral("a"));
        const auto *a = _windows->callScreens().find(QStringLiteral("a"));
        const auto *b = _windows->callScreens().find(QStringLiteral("b"));
        QVERIFY(a->visible);
        QCOMPARE(a->offset, QPoint(0, 0));
        QCOMPARE(a->content->geometry(), QRect(0, 0, 1000, 700));
        QCOMPARE(b->offset, QPoint(600, 0));
        // drag() takes a distance, not a position: (600, 0) moved by (-10, 25) ends at (590, 25).
        _windows->drag(QStringLiteral("b"), QPoint(-10, 25));
        QCOMPARE(b->offset, QPoint(590, 25));
        _windows->drag(QStringLiteral("a"), QPoint(5, 5)); // full windows do not move
        QCOMPARE(a->offset, QPoint(0, 0));
        // Unknown uuids change nothing.
        _windows->minimize(QStringLiteral("zz"));
        _windows->maximize(QStringLiteral("zz"));
        QVERIFY(a->visible);
    }

    // The keys printed after the removal tell whether a window went: none for the known uuid,
    // still a for an unknown or empty one.
    void removePrintsAndReloads_data()
    {
        QTest::addColumn<QString>("uuid");
        QTest::addColumn<QString>("after");
        QTest::newRow("known") << QStringLiteral("a") << QStringLiteral("After removal: []");
        QTest::newRow("unknown") << QStringLiteral("x") << QStringLiteral("After removal: [a]");
        QTest::newRow("empty") << QString() << QStringLiteral("After removal: [a]");
    }

    void removePrintsAndReloads()
    {
        QFETCH(QString, uuid);
        QFETCH(QString, after);
        dialled(QStringLiteral("a"), QStringLiteral("ca"));
        open(QStringLiteral("a"), QStringLiteral("ca"));
        QStringList main;
        auto sub = Globals::app().mainStreamController.listen([&](const QString &m) { main << m; });
        console::Capture console;
        _windows->remove(uuid);
        QVERIFY(console.contains(QStringLiteral("UUID to remove: ") + uuid));
        QVERIFY(console.contains(QStringLiteral("Existing keys: [a]")));
        QVERIFY(console.contains(after));
        // One reload message is expected whether or not the uuid was known. QTRY_COMPARE keeps the
        // event loop turning until it arrives, so the check does not depend on delivery inside
        // remove().
        QTRY_COMPARE(main, QStringList{QStringLiteral("action=reload_cdr")});
    }

    // An incoming call's window waits for Accept and starts the ring tone
    // (once); without its record, account or call nothing happens.
    void openIncoming_data()
    {
        // The last three rows each leave out one thing the lookup needs; missing is empty in the
        // rows that open a window.
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("ringing");
        QTest::newRow("opens") << "" << false;
        QTest::newRow("opens, ring tone already playing") << "" << true;
        QTest::newRow("no record") << "record" << false;
        QTest::newRow("no account") << "account" << false;
        QTest::newRow("no call") << "call" << false;
    }

    void openIncoming()
    {
        QFETCH(QString, missing);
        QFETCH(bool, ringing);
        platform::FakeTonePlayer &ring = calltest::ringTone();
        ring.operations.clear();
        ring.playing = ringing;
        auto &agent = dynamic_cast<FakeUserAgent &>(_sip->agent());
        const auto call = agent.makeIncomingCall(QStringLiteral("in-call-7"), QStringLiteral("1002"));
        call->currentState = CallState::PROGRESS;
        // defaultOutgoing() serves as a ready-made record that is then turned into an incoming
        // one: its uuid becomes the call's id and isIncoming is set.
        auto record = CallModel::defaultOutgoing(_sip->auth_user, QString());
        record->uuid = call->id();
        // The account counts as missing when the record's host matches no entry in Globals::sips,
        // which holds pbx.test alone.
        record->toHostname = missing == "account" ? QStringLiteral("other.test") : _sip->sip_server;
        record->isIncoming = true;
        if (missing != "call")
            record->call = call;
        if (missing != "record")
            Globals::sip_incoming_calls.insert(call->id(), record);
        _windows->openIncoming(call->id());
        const bool opens = missing.isEmpty();
        QCOMPARE(_windows->callScreens().size(), std::size_t(opens ? 1 : 0));
        // The tone starts when a window opens and nothing is playing yet. In the row with the tone
        // already playing the log stays empty although the window opens.
        QCOMPARE(ring.operations, opens && !ringing ? QStringList{"play ringtone.wav"} : QStringList());
        if (!opens)
            return;
        const auto *screen = _windows->callScreens().find(call->id());
        QVERIFY(screen && screen->visible);
        // QCOMPARE needs the same type on both sides, hence the cast. Pointers are compared: the
        // window must hold this very call, not one that looks like it.
        QCOMPARE(screen->content->call(), std::static_pointer_cast<platform::sip::Call>(call));
        QTRY_COMPARE(calltest::rowsText(*screen->content), QStringLiteral("Accept,hangup"));
    }

    // Each progress of an incoming call announces it again: its window stays
    // the one it was (replacing it would drop the window and so hang the call
    // up), shown full again.
    void announcedAgainKeepsTheWindow()
    {
        auto &agent = dynamic_cast<FakeUserAgent &>(_sip->agent());
        const auto call = agent.makeIncomingCall(QStringLiteral("in-call-8"), QStringLiteral("1002"));
        call->currentState = CallState::PROGRESS;
        auto record = CallModel::defaultOutgoing(_sip->auth_user, QString());
        record->uuid = call->id();
        record->toHostname = _sip->sip_server;
        record->call = call;
        Globals::sip_incoming_calls.insert(call->id(), record);
        _windows->openIncoming(call->id());
        // QPointer goes null when its widget is destroyed, so it can tell a kept window from a
        // replaced one.
        const QPointer<CallScreenWidget> first = _windows->callScreens().find(call->id())->content;
        _windows->minimize(call->id());
        _windows->openIncoming(call->id());
        // A widget released with deleteLater() lives until its DeferredDelete event is delivered.
        // Delivering it here makes a replaced window show as a null pointer in the checks below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(_windows->callScreens().size(), std::size_t(1));
        const auto *screen = _windows->callScreens().find(call->id());
        QVERIFY(first);
        QCOMPARE(screen->content.data(), first.data());
        QVERIFY(screen->visible);
        QCOMPARE(screen->offset, QPoint(0, 0));
        QVERIFY(call->operations.isEmpty());

        // The same uuid for another call is a new window.
        dialled(QStringLiteral("u"), QStringLiteral("c-u"));
        open(QStringLiteral("u"), QStringLiteral("c-u"));
        const QPointer<CallScreenWidget> outgoingWindow = _windows->callScreens().find(QStringLiteral("u"))->content;
        // Files a new record under the same uuid, now with call c-u2. The uuid alone therefore
        // cannot decide whether a window is reused; the call behind it has to match as well.
        dialled(QStringLiteral("u"), QStringLiteral("c-u2"));
        open(QStringLiteral("u"), QStringLiteral("c-u2"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!outgoingWindow);
        QCOMPARE(_windows->callScreens().find(QStringLiteral("u"))->content->call()->id(), QStringLiteral("c-u2"));
    }

    // Accept on a second call holds the calls that were up (our SIP hold,
    // as a managed transfer holds): the first call's window, under the new
    // one, shows it held with resume and hang-up. Declining the second
    // leaves the first as it was.
    void aSecondCallAnsweredHoldsTheFirst_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("accepted") << true;
        QTest::newRow("declined") << false;
    }

    void aSecondCallAnsweredHoldsTheFirst()
    {
        QFETCH(bool, accept);
        calltest::Media media;
        const auto first = dialled(QStringLiteral("u1"), QStringLiteral("c1"), CallState::CONFIRMED);
        first->established = true;
        open(QStringLiteral("u1"), QStringLiteral("c1"));
        // A call already on hold is left as it is.
        const auto parked = dialled(QStringLiteral("u0"), QStringLiteral("c0"), CallState::CONFIRMED);
        parked->established = true;
        parked->onHold = true;

        auto &agent = dynamic_cast<FakeUserAgent &>(_sip->agent());
        const auto second = agent.makeIncomingCall(QStringLiteral("in-2"), QStringLiteral("1003"));
        second->currentState = CallState::PROGRESS;
        _sip->calls.insert(second->id(), second);
        auto record = CallModel::defaultOutgoing(_sip->auth_user, QString());
        record->uuid = second->id();
        record->toHostname = _sip->sip_server;
        record->isIncoming = true;
        record->call = second;
        Globals::sip_incoming_calls.insert(second->id(), record);
        _windows->openIncoming(second->id());
        CallScreenWidget *ringing = _windows->callScreens().find(second->id())->content;
        QVERIFY(ringing);
        if (accept) {
            // The answer is asynchronous, so it is awaited before the logs are read.
            testsupport::await(ringing->handleAccept(), "the answer");
        } else {
            auto *hangup = qobject_cast<ActionButton *>(ringing->button(QStringLiteral("hangup")));
            QVERIFY(hangup);
            // Runs the button's handler directly, since the shell is not shown in this test and no
            // mouse event is needed.
            hangup->options().onPressed();
        }
        // value(0) gives an empty string for an empty log, so a call that nothing was done to
        // fails the comparison instead of reading out of range.
        QCOMPARE(second->operations.value(0), accept ? QStringLiteral("answer") : QStringLiteral("hangup"));
        QCOMPARE(first->operations, accept ? QStringList{QStringLiteral("hold")} : QStringList());
        QVERIFY(parked->operations.isEmpty());
        if (!accept)
            return;
        // The fake only logged the hold. The test plays the other half by setting the flag and
        // raising the HOLD state, after which the first window has to show itself held.
        first->onHold = true;
        agent.raiseCallState(first, CallState::HOLD, platform::sip::Originator::local);
        calltest::settle();
        const auto *screen = _windows->callScreens().find(QStringLiteral("u1"));
        QVERIFY(screen && screen->visible);
        QVERIFY(screen->content->held());
        QVERIFY2(calltest::rowsText(*screen->content).contains(QStringLiteral("unhold,hangup")),
                 qPrintable(calltest::rowsText(*screen->content)));
        // The answered call's window is the one in front.
        QCOMPARE(_windows->callScreens().keys().back(), second->id());
    }

    // A call that rings in while the user types keeps the keys in the field:
    // Enter and Escape go on being the field's. The shell's shortcuts answer,
    // decline and hang up from anywhere, and the buttons name them.
    void ringingLeavesTheKeysAndShortcutsAct()
    {
        calltest::Media media;
        auto *field = new QLineEdit(_shell.get());
        _shell->show();
        // Keyboard focus needs an active window; without it focusWidget() would not return the
        // field.
        QVERIFY(QTest::qWaitForWindowActive(_shell.get()));
        field->setFocus();
        auto &agent = dynamic_cast<FakeUserAgent &>(_sip->agent());
        // The record is in Globals before the window is opened, and settle() comes last, so a
        // focus change caused by opening would already have happened when the test looks.
        const auto ringingIn = [&](const QString &id) {
            const auto call = agent.makeIncomingCall(id, QStringLiteral("1002"));
            call->currentState = CallState::PROGRESS;
            auto record = CallModel::defaultOutgoing(_sip->auth_user, QString());
            record->uuid = call->id();
            record->toHostname = _sip->sip_server;
            record->isIncoming = true;
            record->call = call;
            Globals::sip_incoming_calls.insert(call->id(), record);
            _windows->openIncoming(call->id());
            calltest::settle();
            return call;
        };
        const auto first = ringingIn(QStringLiteral("in-keys-1"));
        CallScreenWidget *w = _windows->callScreens().find(first->id())->content;
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, QStringLiteral("12"));
        QTest::keyClick(field, Qt::Key_Return);
        QTest::keyClick(field, Qt::Key_Escape);
        // An absence cannot be polled for, so the test allows 200 ms for a wrongly triggered
        // answer or decline to reach the log.
        testsupport::expectQuietFor(std::chrono::milliseconds(200));
        QCOMPARE(field->text(), QStringLiteral("12"));
        QVERIFY(first->operations.isEmpty());
        QCOMPARE(w->button(QStringLiteral("Accept"))->toolTip(), QStringLiteral("Answer (Ctrl+Shift+A)"));
        QCOMPARE(w->button(QStringLiteral("hangup"))->toolTip(), QStringLiteral("Decline (Ctrl+Shift+D)"));

        // Sent to the field on purpose: the shortcut has to act while a text field has the focus.
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(first->operations, QStringList{"answer"});
        QTRY_COMPARE(w->shownState(), CallState::ACCEPTED);
        calltest::settle();
        // One button serves both purposes: it declines while the call rings and hangs up once it
        // is answered, and its tooltip names a different shortcut for each.
        QCOMPARE(w->button(QStringLiteral("hangup"))->toolTip(), QStringLiteral("Hang up (Ctrl+Shift+H)"));

        // A second call rings behind the first: the window on top says so, and
        // Ctrl+Shift+D declines the one that rings, not the one under way.
        const auto second = ringingIn(QStringLiteral("in-keys-2"));
        QCOMPARE(w->otherCallsText(), QStringLiteral("Another call: 1002"));
        // Goes to whichever widget has the focus now, which need not be the field any more once
        // the call is answered.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(second->operations, QStringList{"hangup"});
        QCOMPARE(first->operations, QStringList{"answer"});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QTRY_COMPARE(first->operations, (QStringList{"answer", "hangup"}));
    }

    // The window on top says what waits behind it, in words that are painted.
    void secondCallIsNamed()
    {
        dialled(QStringLiteral("a"), QStringLiteral("ca"), CallState::CONFIRMED);
        dialled(QStringLiteral("b"), QStringLiteral("cb"), CallState::CONFIRMED);
        open(QStringLiteral("a"), QStringLiteral("ca"));
        QCOMPARE(_windows->callScreens().find(QStringLiteral("a"))->content->otherCallsText(), QString());
        open(QStringLiteral("b"), QStringLiteral("cb"));
        _shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(_shell.get()));
        CallScreenWidget *top = _windows->callScreens().find(QStringLiteral("b"))->content;
        calltest::settle();
        QCOMPARE(top->otherCallsText(), QStringLiteral("Another call: 1002"));
        auto *label = top->findChild<QLabel *>(QStringLiteral("otherCalls"));
        // isVisible() is true only if the label's ancestors are shown too, which is why the shell
        // is shown first.
        QVERIFY(label && label->isVisible());
        QVERIFY(top->geometry().contains(label->geometry()));
        // Removing the window behind has to refresh the one that stays. The text is read with no
        // settling in between, so the refresh must happen within remove().
        _windows->remove(QStringLiteral("a"));
        QCOMPARE(top->otherCallsText(), QString());
    }

    // Each call has one thing wrong: a host that matches no account, a call id the account does
    // not hold, a uuid without a record. The other arguments are valid, so each lookup is tested
    // by itself.
    void outgoingWithoutAccountOpensNothing()
    {
        dialled(QStringLiteral("a"), QStringLiteral("ca"));
        _windows->openOutgoing(QStringLiteral("a"), QStringLiteral("other.test"), QStringLiteral("1001"),
                               QStringLiteral("ca"));
        _windows->openOutgoing(QStringLiteral("a"), _sip->sip_server, _sip->auth_user, QStringLiteral("nope"));
        _windows->openOutgoing(QStringLiteral("nope"), _sip->sip_server, _sip->auth_user, QStringLiteral("ca"));
        QCOMPARE(_windows->callScreens().size(), std::size_t(0));
    }
};

QUORVEL_TEST_MAIN(TestCallWindows)
#include "tst_call_windows.moc"
