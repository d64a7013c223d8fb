// Transfers from the call window, end to end on the signalling: the shell
// runs against the simulator's PBX (its app WebSocket records the frames),
// its account's real agent registers at Kamailio over WSS, and sipp plays
// every far end over UDP behind Kamailio. Media are the fake endpoint's
// fixed descriptions. Each sipp scenario checks what it is sent (the hold's
// direction, the exact Refer-To) and fails on anything else, such as a
// REFER to the consult target or a resume of the held party.
#include "app/floatingCallWindows.h"
#include "app/globals/bus_message.h"
#include "app/globals/globals.h"
#include "app/homePage.h"
#include "app/models/sip/attendedTransferModel.h"
#include "app/models/sip/callModel.h"
#include "app/models/sip/mediaCapture.h"
#include "app/models/sip/sipModel.h"
#include "app/widgets/myPhone/callScreenWidget.h"
#include "app/zeph_kit_core/helper/navigation_service.h"
#include "platform/audio/fake_tone_player.h"
#include "platform/network/fake_network.h"
#include "platform/sip/fake_user_agent.h"
#include "sim/pbx/pbx_server.h"
#include "sim/pbx/pbx_websocket.h"
#include "tests/joins/pbxFixture.h"
#include "tests/kit1/kit_test_util.h"
#include "tests/shell/shellTestSupport.h"
#include "tests/sipaccounts/kamailioPbx.h"
#include "tests/sipaccounts/sipFixture.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;
using platform::sip::CallState;

namespace {

const QString kUser = QStringLiteral("1001");
const QString kPassword = QStringLiteral("pw-SECRET-1001");

bool established(const CallScreenWidget *w)
{
    return w && (w->shownState() == CallState::ACCEPTED || w->shownState() == CallState::CONFIRMED);
}

} // namespace

class TestCallTransferSipp final : public QObject {
    Q_OBJECT

    siptest::KamailioRun _k{kUser, kPassword};
    std::unique_ptr<ZKNavigator> _navigator;
    HomePageWidget *_shell = nullptr;

    FloatingCallWindows *windows() const
    {
        return _shell ? dynamic_cast<FloatingCallWindows *>(_shell->callWindows()) : nullptr;
    }

    const FloatingCallWindows::CallScreen *screen(const QString &uuid) const
    {
        return windows() ? windows()->callScreens().find(uuid) : nullptr;
    }

    CallScreenWidget *window(const QString &uuid) const
    {
        const auto *s = screen(uuid);
        return s ? s->content.data() : nullptr;
    }

    // The uuid of the one window other than those given, once there is one.
    QString otherWindow(const QStringList &known) const
    {
        if (!windows())
            return {};
        for (const auto &[uuid, s] : windows()->callScreens()) {
            if (!known.contains(uuid))
                return uuid;
        }
        return {};
    }

    static std::shared_ptr<SipModel> account() { return shelltest::account(Globals::sipSelected->sip_server, kUser); }

    // Dials target from the selected account as the dial pad does and
    // waits until its window shows the call established; its uuid.
    QString dialEstablished(const QString &target)
    {
        const std::shared_ptr<CallModel> record =
            testsupport::await(Globals::doDial(target, false), "the dial over Kamailio", 15s);
        if (!record) {
            qWarning("the dial placed no call");
            return {};
        }
        if (!QTest::qWaitFor([&] { return established(window(record->uuid)); }, 10000)) {
            const CallScreenWidget *w = window(record->uuid);
            qWarning("no established window: %s", w ? qPrintable(platform::sip::stateName(w->shownState())) : "none");
            return {};
        }
        return record->uuid;
    }

    // Opens the window's transfer dialog from its "transfer" button, types
    // the target and presses the dialog's button of that title.
    static void transfer(CallScreenWidget *w, const QString &target, const QString &action)
    {
        QTRY_VERIFY(w->button(QStringLiteral("transfer")));
        kittest::tap(w->button(QStringLiteral("transfer")));
        QTRY_VERIFY(w->transferDialog());
        auto *field = w->transferDialog()->findChild<QLineEdit *>(QStringLiteral("target"));
        QVERIFY(field);
        QTest::keyClicks(field, target);
        QCOMPARE(w->transferTarget(), target);
        QPushButton *pressed = nullptr;
        for (QPushButton *b : w->transferDialog()->findChildren<QPushButton *>()) {
            if (b->text() == action)
                pressed = b;
        }
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
        QTRY_VERIFY(!w->transferDialog());
    }

    // Calls held, chooses "Managed Txfer" to target in its window and waits
    // until the call is held by re-INVITE and its window minimised; the
    // window's uuid, or "" (the test failed).
    QString startManagedTransfer(const sipsupport::SippRun &held, const sipsupport::SippRun &target)
    {
        if (!held.started() || !target.started())
            return {};
        const QString uuid = dialEstablished(held.uasTarget());
        CallScreenWidget *w = window(uuid);
        if (!w)
            return {};
        transfer(w, target.uasTarget(), QStringLiteral("Managed Txfer"));
        if (QTest::currentTestFailed() || !QTest::qWaitFor([&] { return w->held(); }, 10000))
            return {};
        const bool minimised =
            !screen(uuid)->visible && w->size() == QSize(FloatingCallWindows::kSquare, FloatingCallWindows::kSquare);
        if (!minimised || !w->call()->isOnHold() || !Globals::attendedTransfers.contains(target.uasTarget()))
            return {};
        return uuid;
    }

    // The window's call reported to the PBX as opened.
    bool ringReported(const CallScreenWidget *w) const
    {
        return QTest::qWaitFor(
            [&] {
                for (const Json &frame : _k.ws->framesOfType(QStringLiteral("SIP_RING"))) {
                    if (qs(frame.value("call_id", std::string())) == w->call()->id() &&
                        frame.value("state", std::string()) == "CallScreenWidget initState()")
                        return true;
                }
                return false;
            },
            5000);
    }

    static void finished(sipsupport::SippRun &sipp)
    {
        const sipsupport::Sipp::Result result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
    }

    QString referToLog() const { return _k.kamailio->logLines(QStringLiteral("REFER-TO")).join(QLatin1Char('\n')); }

private Q_SLOTS:
    void initTestCase() { QVERIFY2(_k.startKamailio(), qPrintable(_k.kamailio->error())); }

    void init()
    {
        QVERIFY(_k.startPbx({_k.account(QStringLiteral("Reception"))}, shelltest::signedIn));
        siptest::approveJoins(*_k.f, {_k.pbx->host()});

        shelltest::useFakePlatformForAStart();
        callWindows::setFactory({}); // the app's own floating windows
        platform::FakeTonePlayer::install();
        platform::sip::setMediaEndpoint(std::make_shared<platform::sip::FakeMediaEndpoint>());
        mediaCapture::setCapture([](bool audio, bool video) -> QCoro::Task<platform::sip::MediaStreamPtr> {
            co_return std::make_shared<platform::sip::FakeMediaStream>(audio, video);
        });

        _shell = shelltest::showShell(_navigator);
        QTRY_VERIFY_WITH_TIMEOUT(account(), 15000);
        QVERIFY(QTest::qWaitFor(
            [&] { return account()->registrationState == platform::sip::RegistrationState::registered; }, 15000));
        QVERIFY(QTest::qWaitFor([&] { return _k.ws->openConnections() == 1; }, 10000));
        QVERIFY(windows());
    }

    void cleanup()
    {
        _navigator.reset();
        _shell = nullptr;
        _k.unregister();
        const QString problems = _k.endPbx();
        QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }

    void cleanupTestCase() { _k.stopKamailio(); }

    // A call that is refused says why, once, in the shell's error snack: the
    // final answer's reason phrase (sipp's "Busy Here", Kamailio's "Not
    // Found" for an extension nobody registered). A call the user cancels
    // says nothing.
    void aFailedCallSaysWhy_data()
    {
        QTest::addColumn<QString>("scenario"); // "": nobody behind the number
        QTest::addColumn<bool>("userCancels");
        QTest::addColumn<QString>("shown");
        QTest::newRow("busy") << "uas-busy.xml" << false << "Busy Here!";
        QTest::newRow("nobody registered") << "" << false << "Not Found!";
        QTest::newRow("cancelled by the user") << "uas-cancelled.xml" << true << "";
    }
    void aFailedCallSaysWhy()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, userCancels);
        QFETCH(QString, shown);
        std::unique_ptr<sipsupport::SippRun> peer;
        QString target = QStringLiteral("1009");
        if (!scenario.isEmpty()) {
            peer = std::make_unique<sipsupport::SippRun>(*_k.kamailio, scenario);
            QVERIFY(peer->started());
            target = peer->uasTarget();
        }
        shelltest::SnackLog snacks;
        const std::shared_ptr<CallModel> record =
            testsupport::await(Globals::doDial(target, false), "the dial over Kamailio", 15s);
        QVERIFY(record);
        if (userCancels) {
            QTRY_VERIFY_WITH_TIMEOUT(window(record->uuid) && window(record->uuid)->closeButton(), 10000);
            QTRY_VERIFY_WITH_TIMEOUT(record->call && window(record->uuid)->shownState() == CallState::PROGRESS, 10000);
            kittest::tap(window(record->uuid)->closeButton());
        }
        if (peer) {
            finished(*peer);
            QVERIFY(!QTest::currentTestFailed());
        }
        QTRY_VERIFY_WITH_TIMEOUT(record->call && record->call->isEnded(), 10000);
        QTRY_VERIFY(!screen(record->uuid));
        testsupport::expectQuietFor(500ms);
        QCOMPARE(snacks.texts, shown.isEmpty() ? QStringList() : QStringList{shown});
    }

    // "Txfer Now": one REFER to the typed target on the account's server,
    // the user part escaped; the peer's 202 and NOTIFY 200 end our leg by
    // BYE, and the window goes.
    void blindTransferRefersAndEndsTheLeg_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("user"); // as the Refer-To carries it
        QTest::newRow("extension") << "1003"
                                   << "1003";
        QTest::newRow("bracket and semicolon escaped") << "1003>;x"
                                                       << "1003%3E%3Bx";
    }

    void blindTransferRefersAndEndsTheLeg()
    {
        QFETCH(QString, typed);
        QFETCH(QString, user);
        const QString referTo = QStringLiteral("sip:%1@%2").arg(user, _k.kamailio->address());
        sipsupport::SippRun transferee(*_k.kamailio, QStringLiteral("uas-transferee.xml"), QStringLiteral("sipp"),
                                       {QStringLiteral("-set"), QStringLiteral("refer_to"), referTo});
        QVERIFY(transferee.started());
        const QString uuid = dialEstablished(transferee.uasTarget());
        QVERIFY(!uuid.isEmpty());
        CallScreenWidget *w = window(uuid);
        QVERIFY(ringReported(w));
        const platform::sip::CallPtr call = w->call();

        transfer(w, typed, QStringLiteral("Txfer Now"));
        QVERIFY(!QTest::currentTestFailed());
        finished(transferee);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY(call->isEnded());
        QTRY_VERIFY(!screen(uuid));
        QVERIFY(Globals::attendedTransfers.empty());
        QVERIFY2(_k.kamailio->waitForLog(QStringLiteral("REFER-TO [<%1>]").arg(referTo)), qPrintable(referToLog()));
        // Nothing of the typed text reached the wire unescaped.
        QVERIFY(!_k.kamailio->log().contains(QStringLiteral("1003>")));
        QVERIFY(!_k.kamailio->log().contains(QStringLiteral("1003%3E;")));
    }

    // "Managed Txfer": the call is held by re-INVITE (sendonly) and its
    // window minimised, the consult call goes to the target in a window of
    // its own, and "complete xfer" there refers the held party to the
    // consult call's remote identity (a plain REFER) and hangs the consult
    // call up. Both legs end and both windows go.
    void managedTransferCompletesFromTheConsultWindow()
    {
        sipsupport::SippRun target(*_k.kamailio, QStringLiteral("uas-answer-bye.xml"));
        const QString referTo = QStringLiteral("sip:%1@%2").arg(target.uasTarget(), _k.kamailio->address());
        sipsupport::SippRun held(*_k.kamailio, QStringLiteral("uas-held-transferee.xml"), QStringLiteral("sipp"),
                                 {QStringLiteral("-set"), QStringLiteral("refer_to"), referTo});
        const qsizetype refersBefore = _k.kamailio->logLines(QStringLiteral("REFER-TO")).size();
        const QString heldUuid = startManagedTransfer(held, target);
        QVERIFY(!heldUuid.isEmpty());
        CallScreenWidget *heldWindow = window(heldUuid);
        const platform::sip::CallPtr heldCall = heldWindow->call();

        QTRY_VERIFY_WITH_TIMEOUT(!otherWindow({heldUuid}).isEmpty(), 10000);
        const QString consultUuid = otherWindow({heldUuid});
        CallScreenWidget *consultWindow = window(consultUuid);
        QTRY_VERIFY_WITH_TIMEOUT(established(consultWindow), 10000);
        QVERIFY(ringReported(consultWindow));
        const platform::sip::CallPtr consultCall = consultWindow->call();
        QCOMPARE(consultCall->remoteIdentity(), target.uasTarget());
        QCOMPARE(consultWindow->outgoing()->attendedtransfercalluuid, heldUuid);
        QVERIFY(screen(consultUuid)->visible);
        // The held window hears none of the consult call's events.
        QVERIFY(heldWindow->held());
        QVERIFY(established(heldWindow));

        QTRY_VERIFY(consultWindow->button(QStringLiteral("complete xfer")));
        QVERIFY(!consultWindow->button(QStringLiteral("transfer")));
        kittest::tap(consultWindow->button(QStringLiteral("complete xfer")));
        finished(target);
        finished(held);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY(consultCall->isEnded() && heldCall->isEnded());
        QTRY_VERIFY(windows()->callScreens().empty());
        QVERIFY(!Globals::attendedTransfers.contains(target.uasTarget()));
        QVERIFY2(_k.kamailio->waitForLog(QStringLiteral("REFER-TO [<%1>]").arg(referTo)), qPrintable(referToLog()));
        QCOMPARE(_k.kamailio->logLines(QStringLiteral("REFER-TO")).size(), refersBefore + 1);
    }

    // A consult call that fails (486) or that the target ends ends its own
    // window only. The held call, still held over SIP, gets its window back
    // full size with its controls: it shows "unhold", and "unhold" resumes
    // the call by re-INVITE (sendrecv), after which the window no longer
    // shows it held. The user then hangs it up.
    void consultGoneGivesTheHeldCallBack_data()
    {
        QTest::addColumn<QString>("consult");
        QTest::newRow("consult busy") << "uas-busy.xml";
        QTest::newRow("target hangs up") << "uas-answer-hangs-up.xml";
    }
    void consultGoneGivesTheHeldCallBack()
    {
        QFETCH(QString, consult);
        sipsupport::SippRun target(*_k.kamailio, consult);
        sipsupport::SippRun held(*_k.kamailio, QStringLiteral("uas-held-resumed.xml"));
        const QString heldUuid = startManagedTransfer(held, target);
        QVERIFY(!heldUuid.isEmpty());
        CallScreenWidget *heldWindow = window(heldUuid);
        const platform::sip::CallPtr heldCall = heldWindow->call();
        finished(target);
        QVERIFY(!QTest::currentTestFailed());
        // The consult call's window came (on its 180) and went.
        const QStringList opened = siptest::withAction(_k.f->home, QStringLiteral("outgoing"));
        QCOMPARE(opened.size(), 2);
        const QString consultUuid = BusMessage::parse(opened.last()).value(QStringLiteral("uuid"));
        QVERIFY(consultUuid != heldUuid);
        QTRY_VERIFY(_k.f->home.contains(
            busMessage(QStringLiteral("callscreen_hangup"), {{QStringLiteral("uuid"), consultUuid}})));
        QTRY_VERIFY(!screen(consultUuid));

        QTRY_VERIFY(screen(heldUuid) && screen(heldUuid)->visible);
        QVERIFY(heldWindow->maximized());
        QVERIFY(heldWindow->held());
        QVERIFY(established(heldWindow));
        QVERIFY(!heldCall->isEnded());
        QVERIFY(heldCall->isOnHold());
        QVERIFY(held.isRunning());
        QVERIFY(!_k.f->console.contains(QStringLiteral("target is null!!!")));
        QTRY_VERIFY(heldWindow->button(QStringLiteral("unhold")));

        kittest::tap(heldWindow->button(QStringLiteral("unhold")));
        QTRY_VERIFY_WITH_TIMEOUT(!heldCall->isOnHold(), 10000);
        QTRY_VERIFY(!heldWindow->held());
        QTRY_VERIFY(heldWindow->button(QStringLiteral("hold")));

        kittest::tap(heldWindow->closeButton());
        finished(held);
        QVERIFY(!QTest::currentTestFailed());
        QTRY_VERIFY(heldCall->isEnded());
        QTRY_VERIFY(windows()->callScreens().empty());
    }
};

QUORVEL_TEST_MAIN(TestCallTransferSipp)
#include "tst_call_transfer_sipp.moc"
