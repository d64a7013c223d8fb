// Our agents with real media against peers that do not speak as webrtcbin
// does: one side's descriptions without mids or BUNDLE (two of our agents
// through Kamailio, one of them stripping what it sends), and sipp over UDP
// behind Kamailio with plain RTP, whose offer we refuse before ringing and
// whose answer ends the call with a BYE that says why.
#include "base/tls.h"
#include "platform/sip/ws_user_agent.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/media/media_test_util.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/sipua/sip_test_listener.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QPointer>
#include <QRegularExpression>

using namespace platform;
using namespace std::chrono_literals;
using mediatest::RemoteTone;
using sip::CallPtr;
using sip::CallState;

namespace {

constexpr double kCallerHz = 440;
constexpr double kCalleeHz = 660;
constexpr double kToneBand = 15;

QString withoutMids(QString text)
{
    return text.remove(QRegularExpression(QStringLiteral("a=(mid|group:BUNDLE)[^\r\n]*\r?\n")));
}

// The system's connection, sending its descriptions without mids or BUNDLE
// group, as a peer without them would.
class StrippingConnection final : public PeerConnection {
    Q_OBJECT
public:
    explicit StrippingConnection(std::unique_ptr<PeerConnection> inner) : _inner(std::move(inner))
    {
        connect(_inner.get(), &PeerConnection::remoteStreamAdded, this, &PeerConnection::remoteStreamAdded);
        connect(_inner.get(), &PeerConnection::connectionStateChanged, this, &PeerConnection::connectionStateChanged);
        connect(_inner.get(), &PeerConnection::telephoneEventReceived, this, &PeerConnection::telephoneEventReceived);
    }

    void addStream(std::shared_ptr<MediaStream> stream) override { _inner->addStream(std::move(stream)); }
    QCoro::Task<QString> createOffer() override { co_return withoutMids(co_await _inner->createOffer()); }
    QCoro::Task<QString> createAnswer() override { co_return withoutMids(co_await _inner->createAnswer()); }
    QCoro::Task<void> setRemoteDescription(SdpType type, QString sdp) override
    {
        return _inner->setRemoteDescription(type, std::move(sdp));
    }
    void rollbackLocalOffer() override { _inner->rollbackLocalOffer(); }
    void rollbackRemoteOffer() override { _inner->rollbackRemoteOffer(); }
    QString localDescription() const override { return _inner->localDescription(); }
    QString remoteDescription() const override { return _inner->remoteDescription(); }
    void setLocalDirection(MediaDirection direction) override { _inner->setLocalDirection(direction); }
    MediaDirection localDirection() const override { return _inner->localDirection(); }
    bool remoteHold() const override { return _inner->remoteHold(); }
    bool sendingAudio() const override { return _inner->sendingAudio(); }
    bool canInsertDtmf() const override { return _inner->canInsertDtmf(); }
    bool insertDtmf(const QString &tones, int durationMs, int gapMs) override
    {
        return _inner->insertDtmf(tones, durationMs, gapMs);
    }
    std::shared_ptr<MediaStream> localStream() const override { return _inner->localStream(); }
    std::shared_ptr<MediaStream> remoteStream() const override { return _inner->remoteStream(); }
    PeerConnectionState connectionState() const override { return _inner->connectionState(); }
    MediaStats stats() const override { return _inner->stats(); }
    void close() override { _inner->close(); }

private:
    std::unique_ptr<PeerConnection> _inner;
};

// The system's devices, keeping every connection they make; the one made
// `strip`-th (0: the caller's, 1: the callee's) sends without mids.
class StrippingDevices final : public MediaDevices {
public:
    explicit StrippingDevices(MediaDevices *inner) : _inner(inner) {}

    QCoro::Task<std::shared_ptr<MediaStream>> getUserMedia(MediaConstraints constraints) override
    {
        return _inner->getUserMedia(std::move(constraints));
    }
    QList<MediaDeviceInfo> enumerateDevices() override { return _inner->enumerateDevices(); }
    std::unique_ptr<PeerConnection> createPeerConnection(const PeerConnectionConfig &config) override
    {
        std::unique_ptr<PeerConnection> pc = _inner->createPeerConnection(config);
        if (connections.size() == strip)
            pc = std::make_unique<StrippingConnection>(std::move(pc));
        connections.append(pc.get());
        return pc;
    }

    QList<QPointer<PeerConnection>> connections;
    int strip = -1;

private:
    MediaDevices *_inner;
};

struct InteropParty {
    QString user;
    std::shared_ptr<MediaStream> media;
    std::unique_ptr<sip::WsUserAgent> agent;
    RecordingListener listener;

    ~InteropParty()
    {
        if (agent) {
            agent->removeListener(&listener);
            agent->stop();
        }
        if (media)
            media->dispose();
    }
};

QString interopPassword(const QString &user)
{
    return QStringLiteral("pw-%1-Ix").arg(user);
}

bool waitForState(const RecordingListener &l, const CallPtr &call, CallState state, int ms = 10000)
{
    return QTest::qWaitFor([&] { return call && l.hasCallState(call, state); }, ms);
}

} // namespace

class TestSipInterop final : public QObject {
    Q_OBJECT

    std::unique_ptr<sipsupport::Kamailio> _kamailio;
    std::unique_ptr<gstmedia::GstMediaDevices> _gst;
    std::unique_ptr<StrippingDevices> _devices;
    std::shared_ptr<SipMediaEndpoint> _endpoint;

    std::unique_ptr<InteropParty> registered(const QString &user, double toneHz, bool video)
    {
        auto p = std::make_unique<InteropParty>();
        p->user = user;
        _gst->setTestToneFrequency(toneHz);
        p->media = testsupport::await(_gst->getUserMedia(MediaConstraints::of(true, video)), "getUserMedia", 30s);
        sip::Settings s;
        s.webSocketUrl = _kamailio->wssUrl();
        s.extraHeaders = {{QStringLiteral("Origin"), QStringLiteral("https://pbx.test")},
                          {QStringLiteral("Host"), QStringLiteral("pbx.test:8089")}};
        s.uri = user + QLatin1Char('@') + _kamailio->address();
        s.authorizationUser = user;
        s.password = interopPassword(user);
        s.t1 = 100ms;
        p->agent = std::make_unique<sip::WsUserAgent>(_endpoint);
        p->agent->addListener(&p->listener);
        p->agent->start(s);
        if (!QTest::qWaitFor([&] { return p->listener.has(sip::RegistrationState::registered); }, 10000))
            return nullptr;
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        _gst = std::make_unique<gstmedia::GstMediaDevices>(mediatest::testOptions());
        _devices = std::make_unique<StrippingDevices>(_gst.get());
        _endpoint = std::make_shared<SipMediaEndpoint>(_devices.get());
        sipsupport::Kamailio::Options o;
        o.users.clear();
        for (const char *user : {"2101", "2102", "2103", "2104"})
            o.users.insert(QString::fromLatin1(user), interopPassword(QString::fromLatin1(user)));
        _kamailio = std::make_unique<sipsupport::Kamailio>(o);
        QVERIFY2(_kamailio->start(), qPrintable(_kamailio->error()));
        QVERIFY(tls::installCaFile(_kamailio->caFile()));
    }

    void cleanup()
    {
        QTRY_COMPARE_WITH_TIMEOUT(gstmedia::GstMediaDevices::livePipelines(), 0, 10000);
        _devices->connections.clear();
        _devices->strip = -1;
    }

    void cleanupTestCase() { _kamailio.reset(); }

    void callWhoseOneSideSendsNoMids_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("strip");
        QTest::newRow("voice, offer without mids") << false << 0;
        QTest::newRow("voice, answer without mids") << false << 1;
        QTest::newRow("video, offer without mids") << true << 0;
        QTest::newRow("video, answer without mids") << true << 1;
    }
    void callWhoseOneSideSendsNoMids()
    {
        QFETCH(bool, video);
        QFETCH(int, strip);
        _devices->strip = strip;
        auto alice = registered(QStringLiteral("2101"), kCallerHz, video);
        auto bob = registered(QStringLiteral("2102"), kCalleeHz, video);
        QVERIFY(alice && bob);
        const CallPtr out = alice->agent->call(bob->user, !video, wrapMediaStream(alice->media));
        QVERIFY(QTest::qWaitFor([&] { return bob->listener.firstCall() != nullptr; }, 10000));
        const CallPtr in = bob->listener.firstCall();
        QVERIFY(waitForState(bob->listener, in, CallState::PROGRESS));
        QCOMPARE(in->remoteHasVideo(), video);
        in->answer(!video, wrapMediaStream(bob->media));
        QVERIFY2(waitForState(alice->listener, out, CallState::CONFIRMED),
                 qPrintable(alice->listener.events.join(QStringLiteral(", "))));
        QVERIFY(waitForState(bob->listener, in, CallState::CONFIRMED));
        QTRY_VERIFY_WITH_TIMEOUT(out->remoteStream() && in->remoteStream(), 20000);
        QCOMPARE(_devices->connections.size(), 2);

        RemoteTone atAlice(unwrapMediaStream(out->remoteStream()));
        RemoteTone atBob(unwrapMediaStream(in->remoteStream()));
        QVERIFY(atBob.hears(kCallerHz, kToneBand, 20000));
        QVERIFY(atAlice.hears(kCalleeHz, kToneBand, 20000));
        if (video) {
            QTRY_VERIFY_WITH_TIMEOUT(_devices->connections[0]->stats().videoPacketsReceived > 0, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(_devices->connections[1]->stats().videoPacketsReceived > 0, 20000);
        }
        // The side that got no mids sent none back.
        const QString stripped = _devices->connections[1 - strip]->remoteDescription();
        QVERIFY2(!stripped.contains(QLatin1String("a=mid")) && !stripped.contains(QLatin1String("a=group")),
                 qPrintable(stripped));

        out->hangup();
        QVERIFY(waitForState(bob->listener, in, CallState::ENDED));
        QVERIFY(waitForState(alice->listener, out, CallState::ENDED));
    }

    void offerWeCannotTakeIsRefusedBeforeRinging()
    {
        auto me = registered(QStringLiteral("2103"), kCallerHz, false);
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uac-unacceptable-offer.xml"), me->user);
        QVERIFY(sipp.started());
        const auto result = sipp.wait();
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        QVERIFY(me->listener.firstCall() == nullptr);
        QVERIFY(_devices->connections.isEmpty());
    }

    void answerWeCannotTakeEndsTheCallWithByeAndReason()
    {
        auto me = registered(QStringLiteral("2104"), kCallerHz, false);
        QVERIFY(me);
        sipsupport::SippRun sipp(*_kamailio, QStringLiteral("uas-answer-refused.xml"));
        QVERIFY(sipp.started());
        const CallPtr call = me->agent->call(sipp.uasTarget(), true, wrapMediaStream(me->media));
        QVERIFY(call);
        const bool ended = waitForState(me->listener, call, CallState::ENDED, 20000);
        const auto result = sipp.wait();
        QVERIFY2(ended, qPrintable(me->listener.events.join(QStringLiteral(", ")) + result.output));
        QVERIFY2(result.exitCode == 0, qPrintable(result.output));
        const QString cause = me->listener.last(call, CallState::ENDED).cause;
        QVERIFY2(cause.startsWith(QStringLiteral("Media error: ")), qPrintable(cause));
    }
};

QUORVEL_TEST_MAIN(TestSipInterop)
#include "tst_sip_interop.moc"
