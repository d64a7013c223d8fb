#include "platform/media/stun_servers.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/media/media_test_util.h"
#include "tests/media/stun_test_server.h"
#include "tests/support/test_main.h"

#include <QSignalSpy>

using namespace platform;
using namespace mediatest;
using namespace std::chrono_literals;

namespace {

// A loopback port where nothing listens: the kernel answers "port unreachable".
quint16 closedUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    const quint16 port = probe.localPort();
    probe.close();
    return port;
}

} // namespace

// ICE gathering ends as soon as the STUN server is known to give nothing,
// and a server that stayed silent is not waited for again by the calls
// that share what was learnt of it.
class TestStunGathering final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { _devices = std::make_unique<gstmedia::GstMediaDevices>(testOptions()); }

    void serversAreTold_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("expected");
        QTest::newRow("refuses") << QStringLiteral("stun:127.0.0.1:%1").arg(closedUdpPort())
                                 << int(StunServers::State::unusable);
        // Refused by the resolver itself: no lookup leaves the machine.
        QTest::newRow("name does not resolve")
            << QStringLiteral("stun:bad..name:3478") << int(StunServers::State::unusable);
        QTest::newRow("not a STUN URL") << QStringLiteral("turn:127.0.0.1:3478") << int(StunServers::State::unusable);
        QTest::newRow("bad port") << QStringLiteral("stun:127.0.0.1:99999") << int(StunServers::State::unusable);
    }

    void serversAreTold()
    {
        QFETCH(QString, url);
        QFETCH(int, expected);
        StunServers servers(60s);
        servers.check(url);
        QTRY_VERIFY2_WITH_TIMEOUT(!servers.pending(url), "the server's state settles without its wait", 10000);
        QCOMPARE(int(servers.state(url)), expected);
    }

    // The placeholder server's name is reserved to exist nowhere: it is known
    // unusable at once, without a query to the system's resolver.
    void invalidNamesAreNeverLookedUp_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("placeholder") << QStringLiteral("stun:stun.quorvel.invalid:19302");
        QTest::newRow("upper case") << QStringLiteral("stun:STUN.EXAMPLE.INVALID");
        QTest::newRow("the domain itself") << QStringLiteral("stun:invalid:3478");
    }

    void invalidNamesAreNeverLookedUp()
    {
        QFETCH(QString, url);
        StunServers servers(60s);
        servers.check(url);
        QCOMPARE(int(servers.state(url)), int(StunServers::State::unusable));
    }

    void answeringAndSilentServers()
    {
        StunServer answering(true);
        StunServer silent(false);
        StunServers servers(200ms);
        const QString good = QStringLiteral("stun:127.0.0.1:%1").arg(answering.port());
        const QString quiet = QStringLiteral("stun:127.0.0.1:%1").arg(silent.port());
        servers.check(good);
        servers.check(quiet);
        QTRY_VERIFY2_WITH_TIMEOUT(!servers.pending(good) && !servers.pending(quiet), "both servers settle", 10000);
        QCOMPARE(servers.state(good), StunServers::State::answers);
        QCOMPARE(servers.resolved(good), QStringLiteral("127.0.0.1:%1").arg(answering.port()));
        QCOMPARE(servers.state(quiet), StunServers::State::silent);
        QVERIFY(silent.requests() > 0);
        // Known: checking again asks nothing.
        servers.check(quiet);
        QCOMPARE(servers.state(quiet), StunServers::State::silent);
    }

    // The offer does not wait for a server that gives nothing: the wait of
    // the memory and the gathering cap are far longer than the test's bound.
    void offerGoesOutWhenStunGivesNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("refuses") << QStringLiteral("stun:127.0.0.1:%1").arg(closedUdpPort());
        QTest::newRow("name does not resolve") << QStringLiteral("stun:bad..name:19302");
    }

    void offerGoesOutWhenStunGivesNothing()
    {
        QFETCH(QString, url);
        auto config = loopbackConfig();
        config.iceServers = {url};
        config.stunServers = std::make_shared<StunServers>(60s);
        config.iceGatheringTimeout = 60s;
        const QString offer = offerOf(config);
        QVERIFY(offer.contains(QLatin1String(" typ host")));
        QVERIFY(!offer.contains(QLatin1String(" typ srflx")));
    }

    void silentServerIsWaitedForOnce()
    {
        StunServer silent(false);
        auto config = loopbackConfig();
        config.iceServers = {QStringLiteral("stun:127.0.0.1:%1").arg(silent.port())};
        config.stunServers = std::make_shared<StunServers>(300ms);
        config.iceGatheringTimeout = 60s;
        // The first offer waits the memory's wait, not the gathering cap.
        const QString first = offerOf(config);
        QVERIFY(first.contains(QLatin1String(" typ host")));
        QVERIFY(silent.requests() > 0);
        QCOMPARE(config.stunServers->state(config.iceServers.front()), StunServers::State::silent);
        // The next call of the same memory leaves the server out altogether:
        // its gathering comes to its end (with a silent server it could not
        // before the 60 s cap).
        const QString second = offerOf(config);
        QVERIFY(second.contains(QLatin1String("a=end-of-candidates")));
        // A memory of its own (a new registration) asks again.
        const int asked = silent.requests();
        config.stunServers = std::make_shared<StunServers>(300ms);
        (void)offerOf(config);
        QTRY_VERIFY2_WITH_TIMEOUT(silent.requests() > asked, "the server is asked again", 10000);
    }

    void answeringServerIsUsed()
    {
        StunServer answering(true);
        auto config = loopbackConfig();
        config.iceServers = {QStringLiteral("stun:127.0.0.1:%1").arg(answering.port())};
        config.stunServers = std::make_shared<StunServers>(60s);
        config.iceGatheringTimeout = 60s;
        for (int call = 0; call < 2; ++call) {
            const int before = answering.requests();
            const QString offer = offerOf(config);
            QVERIFY(offer.contains(QLatin1String("a=end-of-candidates")));
            // ICE asks the server itself on each call.
            QVERIFY(answering.requests() > before);
        }
        QCOMPARE(config.stunServers->state(config.iceServers.front()), StunServers::State::answers);
    }

    // Gathering ends once the server has answered every component, not
    // when ICE is done with every local address: the server here answers
    // the bindings from one address and never those from the other, so ICE
    // itself would go on asking for seconds (and only then say that
    // gathering is complete, which the offer tells by its end-of-candidates).
    void gatheringEndsOnceEveryComponentIsAnswered()
    {
        StunServer server(true);
        server.answerOnlyFrom(QHostAddress(QStringLiteral("127.0.0.1")));
        server.mapTo(QHostAddress(QStringLiteral("127.0.0.3")));
        auto config = loopbackConfig();
        config.localAddresses = {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2")};
        config.iceServers = {QStringLiteral("stun:127.0.0.1:%1").arg(server.port())};
        config.stunServers = std::make_shared<StunServers>(60s);
        config.iceGatheringTimeout = 60s;
        const QString offer = offerOf(config);
        QVERIFY(offer.contains(QLatin1String("127.0.0.2")));
        QVERIFY(offer.contains(QLatin1String("127.0.0.3")));
        QVERIFY(offer.contains(QLatin1String(" typ srflx")));
        QVERIFY2(!offer.contains(QLatin1String("a=end-of-candidates")), "the offer did not wait for ICE's own end");
    }

    // The SIP agent's sessions share the memory of their registration: a
    // server found silent for one call (or while a call rang) is left out
    // of the next; a new registration's memory asks again.
    void sessionsShareTheirRegistrationsMemory()
    {
        StunServer silent(false);
        SipMediaEndpoint endpoint(_devices.get());
        auto media = await(_devices->getUserMedia(MediaConstraints::of(true, false)), "the capture of the test tone");
        sip::MediaSessionConfig config;
        config.iceServers = {sip::IceServer{{QStringLiteral("stun:127.0.0.1:%1").arg(silent.port())}}};
        config.localStream = wrapMediaStream(media);
        config.iceMemory = endpoint.newIceMemory();
        QVERIFY(config.iceMemory);
        endpoint.prepare(config); // an INVITE rings
        QTRY_VERIFY2_WITH_TIMEOUT(silent.requests() > 0, "the server is asked while the call rings", 10000);
        auto offerOfSession = [&] {
            auto session = endpoint.createSession(config);
            const QString offer =
                await(session->createOffer(sip::MediaDirection::sendrecv), "the session's offer", 20s);
            session->close();
            return offer;
        };
        // Made as the server is being asked: handed out once it is found
        // silent, without the end of gathering (ICE still asks it).
        QVERIFY(!offerOfSession().contains(QLatin1String("a=end-of-candidates")));
        // Known silent: left out, gathering ends.
        QVERIFY(offerOfSession().contains(QLatin1String("a=end-of-candidates")));
        config.iceMemory = endpoint.newIceMemory();
        QVERIFY(!offerOfSession().contains(QLatin1String("a=end-of-candidates")));
        media->dispose();
    }

private:
    QString offerOf(const PeerConnectionConfig &config)
    {
        auto media = await(_devices->getUserMedia(MediaConstraints::of(true, false)), "the capture of the test tone");
        auto pc = _devices->createPeerConnection(config);
        pc->addStream(media);
        const QString offer = await(pc->createOffer(), "the offer", 20s);
        pc->close();
        media->dispose();
        return offer;
    }

    std::unique_ptr<gstmedia::GstMediaDevices> _devices;
};

QUORVEL_TEST_MAIN(TestStunGathering)
#include "tst_stun_gathering.moc"
