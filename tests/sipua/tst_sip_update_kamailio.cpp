// UPDATE across real peers: our agent registered at Kamailio over WSS, sipp
// over UDP calling it. The signalling rows a softphone's UPDATEs take:
// session refreshes both ways that keep a call past its session interval,
// hold and resume as UPDATE offers, glare, and 405 against 501. Media are
// the fake endpoint's fixed descriptions.
#include "base/tls.h"
#include "platform/sip/fake_user_agent.h"
#include "platform/sip/ws_user_agent.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/sipua/sip_test_listener.h"
#include "tests/support/core_test_main.h"

using namespace platform::sip;
using namespace std::chrono_literals;

class TestSipUpdateKamailio final : public QObject {
    Q_OBJECT

    std::unique_ptr<sipsupport::Kamailio> _kamailio;
    std::shared_ptr<FakeMediaEndpoint> _media;
    std::unique_ptr<WsUserAgent> _agent;
    RecordingListener _listener;

    static QString passwordOf(const QString &user) { return QStringLiteral("pw-%1-Up").arg(user); }

    // Our agent registered as user, with a Min-SE of 4 s: sipp's session
    // intervals run out within the test.
    bool registerAs(const QString &user)
    {
        Settings s;
        s.webSocketUrl = _kamailio->wssUrl();
        s.uri = user + QLatin1Char('@') + _kamailio->address();
        s.authorizationUser = user;
        s.password = passwordOf(user);
        s.userAgent = QStringLiteral("Quorvel test");
        s.t1 = 100ms;
        s.minSessionExpires = 4s;
        _agent = std::make_unique<WsUserAgent>(_media);
        _agent->addListener(&_listener);
        _agent->start(s);
        return QTest::qWaitFor([&] { return _listener.has(RegistrationState::registered); }, 10000);
    }

    bool waitState(const CallPtr &call, CallState state, int ms = 10000) const
    {
        return QTest::qWaitFor([&] { return call && _listener.hasCallState(call, state); }, ms);
    }

    // sipp's call, answered; "" or why there is none.
    QString answerTheCall(sipsupport::SippRun &sipp, CallPtr &call)
    {
        if (!QTest::qWaitFor([&] { return _listener.firstCall() != nullptr; }, 10000)) {
            const sipsupport::Sipp::Result result = sipp.wait();
            return QStringLiteral("no call arrived; sipp exit %1:\n%2").arg(result.exitCode).arg(result.output);
        }
        call = _listener.firstCall();
        call->answer(true, nullptr);
        return {};
    }

    // Registered as user, our agent answers the call of sipp's scenario,
    // which runs to its end and ends the call within 20 s; "" or what failed.
    QString answeredUntilItEnds(const QString &user, const QString &scenario, CallPtr &call)
    {
        if (!registerAs(user))
            return QStringLiteral("not registered");
        sipsupport::SippRun sipp(*_kamailio, scenario, user, {}, 30s);
        if (!sipp.started())
            return QStringLiteral("sipp did not start");
        if (const QString noCall = answerTheCall(sipp, call); !noCall.isEmpty())
            return noCall;
        if (!waitState(call, CallState::ENDED, 20000))
            return QStringLiteral("the call did not end: ") + _listener.events.join(QStringLiteral(", "));
        const auto result = sipp.wait();
        if (result.exitCode != 0)
            return QStringLiteral("sipp failed:\n") + result.output + _kamailio->log().right(3000);
        return {};
    }

private Q_SLOTS:
    void initTestCase()
    {
        sipsupport::Kamailio::Options o;
        o.users = {{QStringLiteral("1101"), passwordOf(QStringLiteral("1101"))},
                   {QStringLiteral("1102"), passwordOf(QStringLiteral("1102"))},
                   {QStringLiteral("1103"), passwordOf(QStringLiteral("1103"))}};
        _kamailio = std::make_unique<sipsupport::Kamailio>(o);
        QVERIFY2(_kamailio->start(), qPrintable(_kamailio->error()));
        QVERIFY(tls::installCaFile(_kamailio->caFile()));
    }

    void init()
    {
        _media = std::make_shared<FakeMediaEndpoint>();
        _listener = RecordingListener{};
    }

    void cleanup()
    {
        if (_agent) {
            _agent->removeListener(&_listener);
            _agent->stop();
        }
        _agent.reset();
    }

    void cleanupTestCase() { _kamailio.reset(); }

    void updatesInACallAndTheMethodsItRefuses()
    {
        QVERIFY(registerAs(QStringLiteral("1101")));
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uac-update.xml"), QStringLiteral("1101"), {}, 30s);
        QVERIFY(sipp.started());
        CallPtr call;
        const QString noCall = answerTheCall(sipp, call);
        QVERIFY2(noCall.isEmpty(), qPrintable(noCall));
        // sipp's rows run up to its resume by UPDATE; then our hold crosses its UPDATE.
        QVERIFY(waitState(call, CallState::UNHOLD));
        QCOMPARE(_listener.last(call, CallState::UNHOLD).originator, Originator::remote);
        call->hold();
        QVERIFY(QTest::qWaitFor([&] { return call->isOnHold(); }, 10000));
        call->hangup();
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output + _kamailio->log().right(3000)));
        QCOMPARE(_listener.statesOf(call),
                 (QStringList{QStringLiteral("CALL_INITIATION remote"), QStringLiteral("PROGRESS local"),
                              QStringLiteral("ACCEPTED local"), QStringLiteral("CONFIRMED remote"),
                              QStringLiteral("HOLD remote"), QStringLiteral("UNHOLD remote"),
                              QStringLiteral("HOLD local"), QStringLiteral("ENDED local")}));
        // The refresh left the media alone; each offer was taken and answered once.
        QCOMPARE(
            _media->sessions[0]->operations,
            (QStringList{QStringLiteral("remote offer"), QStringLiteral("answer sendrecv"),
                         QStringLiteral("remote offer"), QStringLiteral("answer recvonly"),
                         QStringLiteral("remote offer"), QStringLiteral("answer sendrecv"),
                         QStringLiteral("offer sendonly"), QStringLiteral("remote answer"), QStringLiteral("close")}));
    }

    void aCallRefreshedByUpdateOutlivesItsSessionInterval()
    {
        // sipp ends the call after about 8.5 s, more than twice the 4 s interval.
        CallPtr call;
        const QString failed =
            answeredUntilItEnds(QStringLiteral("1102"), QStringLiteral("uac-update-refresh.xml"), call);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(_listener.last(call, CallState::ENDED).originator, Originator::remote);
        QCOMPARE(_listener.last(call, CallState::ENDED).cause, QStringLiteral("Bye"));
        // Refreshes without offers: the media saw the first offer only.
        QCOMPARE(
            _media->sessions[0]->operations,
            (QStringList{QStringLiteral("remote offer"), QStringLiteral("answer sendrecv"), QStringLiteral("close")}));
    }

    // Our refreshes refused across real peers: a 500 with Retry-After is
    // sent again and goes through; a 403 ends the call with our BYE before
    // the session expires.
    void refusedRefreshesAreSentAgainOrEndTheCall()
    {
        CallPtr call;
        const QString failed =
            answeredUntilItEnds(QStringLiteral("1103"), QStringLiteral("uac-refresh-refused.xml"), call);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QCOMPARE(_listener.last(call, CallState::ENDED).originator, Originator::system);
        QCOMPARE(_listener.last(call, CallState::ENDED).cause, QStringLiteral("Session expired"));
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipUpdateKamailio)
#include "tst_sip_update_kamailio.moc"
