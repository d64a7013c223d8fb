// Calls between our SIP agent and a browser softphone that nobody here
// wrote: a JavaScript SIP library in headless Chromium (Firefox ESR with
// QUORVEL_BROWSER=firefox, the ctest entry tst_browser_calls_firefox) with
// a fake microphone (a pure tone) and camera, registered as two more
// extensions at Kamailio over WSS. Our side runs the agent's sessions on webrtcbin with
// test sources. The whole suite runs in a network namespace whose only
// interface is loopback (netns_run.sh), and every ICE candidate of either
// side is checked to be a loopback address.
#include "base/tls.h"
#include "platform/media/sdp.h"
#include "platform/sip/ws_user_agent.h"
#include "platform/sipmedia/sip_media_endpoint.h"
#include "platform/sipmedia/sip_media_stream.h"
#include "tests/interop/browser_peer.h"
#include "tests/media/media_test_util.h"
#include "tests/sipsupport/kamailio_fixture.h"
#include "tests/sipua/sip_test_listener.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <QPointer>
#include <QRegularExpression>

#include <optional>

using namespace platform;
using namespace std::chrono_literals;
using interop::BrowserPeer;
using mediatest::RemoteTone;
using mediatest::WatchedDevices;
using sip::CallPtr;
using sip::CallState;

namespace {

constexpr double kOurHz = 440;
constexpr double kBand = 20;
const QString kOurs = QStringLiteral("3001");
const QString kPageA = QStringLiteral("a"); // extension 3002
const QString kPageB = QStringLiteral("b"); // extension 3003
const QString kUserA = QStringLiteral("3002");
const QString kUserB = QStringLiteral("3003");

QString passwordOf(const QString &user)
{
    return QStringLiteral("pw-%1-Br").arg(user);
}

// The address of every a=candidate line of a description.
QStringList candidateAddresses(const QString &sdp)
{
    QStringList out;
    static const QRegularExpression line(QStringLiteral("^a=candidate:\\S+ \\d+ \\S+ \\d+ (\\S+) \\d+"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(sdp); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// A loopback address, or the unspecified one of an active TCP candidate
// (RFC 6544: port 9, it only ever connects out), which Firefox lists.
bool isLoopback(const QString &address)
{
    const QHostAddress a(address);
    return !a.isNull() && (a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv4));
}

} // namespace

class TestBrowserCalls final : public QObject {
    Q_OBJECT

    std::unique_ptr<sipsupport::Kamailio> _kamailio;
    std::unique_ptr<gstmedia::GstMediaDevices> _gst;
    std::unique_ptr<WatchedDevices> _devices;
    std::shared_ptr<SipMediaEndpoint> _endpoint;
    std::unique_ptr<BrowserPeer> _browser;
    std::unique_ptr<sip::WsUserAgent> _agent;
    RecordingListener _listener;
    QList<std::shared_ptr<MediaStream>> _media; // captured for this test's calls

    // One call between our agent and a page, with our side's connection.
    struct Call {
        CallPtr ours;
        QString page;
        int index = -1; // the page's call
        std::shared_ptr<MediaStream> media;
        QPointer<PeerConnection> pc;
    };

    std::shared_ptr<MediaStream> capture(bool video)
    {
        auto media =
            testsupport::await(_gst->getUserMedia(MediaConstraints::of(true, video)), "getUserMedia of our side", 30s);
        _media << media;
        return media;
    }

    PeerConnection *connectionOf(const std::shared_ptr<MediaStream> &media) const
    {
        for (const auto &pc : _devices->connections)
            if (pc && pc->localStream() == media)
                return pc;
        return nullptr;
    }

    // The calls our agent told of, each once, in order.
    QList<CallPtr> ourCalls() const
    {
        QList<CallPtr> out;
        for (const auto &[call, e] : _listener.calls)
            if (!out.contains(call))
                out << call;
        return out;
    }

    bool waitState(const CallPtr &call, CallState state, std::chrono::milliseconds bound = 20s) const
    {
        return QTest::qWaitFor([&] { return call && _listener.hasCallState(call, state); },
                               static_cast<int>(bound.count()));
    }

    QString trace(const Call &) const
    {
        // Whether the browser's ACKs reached the proxy at all, or only not us.
        const qsizetype acks = _kamailio->logLines(QStringLiteral("REQ ACK")).size();
        return QStringLiteral("ours: %1; %2; %3; ACKs at Kamailio: %4")
            .arg(_listener.events.join(QStringLiteral(", ")), _browser->summary(kPageA), _browser->summary(kPageB))
            .arg(acks);
    }

    QString sipUri(const QString &user) const { return QStringLiteral("sip:%1@%2").arg(user, _kamailio->address()); }

    QJsonObject phone(const QString &page, const QString &fn, const QJsonArray &args = {},
                      std::chrono::milliseconds bound = 30s)
    {
        const interop::BrowserReply r = _browser->call(page, fn, args, bound);
        if (!r.ok)
            qWarning("%s", qPrintable(r.error));
        return r.ok ? QJsonObject{{QStringLiteral("value"), r.value}} : QJsonObject{};
    }
    bool phoneOk(const QString &page, const QString &fn, const QJsonArray &args = {},
                 std::chrono::milliseconds bound = 30s)
    {
        return !phone(page, fn, args, bound).isEmpty();
    }
    QJsonObject stats(const QString &page) { return phone(page, QStringLiteral("stats")).value("value").toObject(); }

    // The page calls our agent, which answers; both sides confirmed and our
    // side has the page's stream.
    bool browserCalls(Call &c, const QString &page, bool video, const QString &refreshMethod = QStringLiteral("UPDATE"),
                      std::optional<bool> offersVideo = std::nullopt)
    {
        c.page = page;
        const qsizetype known = ourCalls().size();
        const QJsonObject placed =
            phone(page, QStringLiteral("call"),
                  {sipUri(kOurs), QJsonObject{{QStringLiteral("video"), video}, {"refreshMethod", refreshMethod}}});
        if (placed.isEmpty())
            return false;
        c.index = placed.value("value").toInt();
        if (!QTest::qWaitFor([&] { return ourCalls().size() > known; }, 20000))
            return fail(c, "the browser's call did not reach us");
        c.ours = ourCalls().at(known);
        if (!waitState(c.ours, CallState::PROGRESS) || c.ours->remoteHasVideo() != offersVideo.value_or(video))
            return fail(c, "the browser's call did not ring as it should");
        c.media = capture(video);
        c.ours->answer(!video, wrapMediaStream(c.media));
        // Our 2xx waits for the media to be set up and for its candidates,
        // which for video takes seconds on a loaded machine: the peer's ACK
        // has its own span from the moment the 2xx is out, and a failure
        // says which of the two stalled.
        if (!waitState(c.ours, CallState::ACCEPTED))
            return fail(c, "our side sent no 2xx");
        return confirmed(c);
    }

    // Our agent calls the page, which answers.
    bool weCall(Call &c, const QString &page, const QString &user, bool video, QJsonObject answerOptions = {})
    {
        c.page = page;
        const int known = _browser->count(page, QStringLiteral("incoming"));
        c.media = capture(video);
        c.ours = _agent->call(user, !video, wrapMediaStream(c.media));
        if (!c.ours)
            return fail(c, "our agent placed no call");
        if (!_browser->waitFor(page, QStringLiteral("incoming"), -1, known + 1))
            return fail(c, "our call did not reach the browser");
        const QJsonObject incoming = _browser->last(page, QStringLiteral("incoming"));
        c.index = incoming.value("call").toInt();
        if (incoming.value("video").toBool() != video)
            return fail(c, "the browser saw the wrong media offered");
        answerOptions.insert(QStringLiteral("video"), video);
        if (!phoneOk(page, QStringLiteral("answer"), {answerOptions}))
            return fail(c, "the browser could not answer");
        return confirmed(c);
    }

    bool confirmed(Call &c)
    {
        if (!waitState(c.ours, CallState::CONFIRMED) ||
            !_browser->waitFor(c.page, QStringLiteral("confirmed"), c.index))
            return fail(c, "the call was not confirmed on both sides");
        if (!QTest::qWaitFor([&] { return c.ours->remoteStream() != nullptr; }, 20000))
            return fail(c, "no remote stream on our side");
        c.pc = connectionOf(c.media);
        if (!c.pc)
            return fail(c, "our side's connection is unknown");
        // Every call of the suite stays on loopback, whatever it tests.
        const QString outside = nonLoopbackCandidate(c);
        if (!outside.isEmpty())
            qWarning("a candidate is not a loopback address: %s", qPrintable(outside));
        return outside.isEmpty() || fail(c, "a candidate of the call is not on loopback");
    }

    bool fail(const Call &c, const char *what) const
    {
        qWarning("%s; %s", what, qPrintable(trace(c)));
        return false;
    }

    // Every ICE candidate either side offered or used is a loopback address:
    // the first that is not, "(no candidate at all)", or nothing. Our side's
    // descriptions when `pc` is given, and the page's current call.
    QString nonLoopbackCandidate(const QString &page, const PeerConnection *pc)
    {
        QStringList addresses;
        if (pc)
            addresses << candidateAddresses(pc->localDescription()) << candidateAddresses(pc->remoteDescription());
        const QJsonObject sdp = phone(page, QStringLiteral("sdp")).value("value").toObject();
        addresses << candidateAddresses(sdp.value("local").toString())
                  << candidateAddresses(sdp.value("remote").toString());
        for (const QJsonValue v : stats(page).value("candidates").toArray())
            addresses << v.toObject().value("address").toString();
        if (addresses.isEmpty())
            return QStringLiteral("(no candidate at all)");
        for (const QString &a : addresses)
            if (!isLoopback(a))
                return a;
        return {};
    }
    QString nonLoopbackCandidate(const Call &c) { return nonLoopbackCandidate(c.page, c.pc); }

    // Our tone at the browser: bytes and level in its statistics, and the
    // tone itself in what it plays.
    bool browserHearsUs(const Call &c, double hz = kOurHz)
    {
        const qint64 bytes = stats(c.page).value("audioIn").toObject().value("bytes").toInteger();
        QJsonArray args;
        args.append(QJsonArray{hz});
        if (!phoneOk(c.page, QStringLiteral("startListening"), args))
            return false;
        QTest::qWait(1500);
        const QJsonObject heard = phone(c.page, QStringLiteral("stopListening")).value("value").toObject();
        const QJsonObject in = stats(c.page).value("audioIn").toObject();
        const double peak = heard.value("peak").toDouble();
        const bool ok = in.value("bytes").toInteger() > bytes + 1000 && in.value("level").toDouble() > 0.01 &&
                        std::abs(peak - hz) <= kBand;
        if (!ok)
            qWarning("the browser did not hear us: stats %s, heard %s",
                     qPrintable(QString::fromUtf8(QJsonDocument(in).toJson(QJsonDocument::Compact))),
                     qPrintable(QString::fromUtf8(QJsonDocument(heard).toJson(QJsonDocument::Compact))));
        return ok;
    }

    // The loudest level of our tone the page plays over 1.5 s (dBFS).
    double toneLevel(const Call &c, double hz = kOurHz)
    {
        QJsonArray args;
        args.append(QJsonArray{hz});
        if (!phoneOk(c.page, QStringLiteral("startListening"), args))
            return 0;
        QTest::qWait(1500); // the span listened to
        const QJsonObject heard = phone(c.page, QStringLiteral("stopListening")).value("value").toObject();
        return heard.value("levels").toObject().value(QString::number(hz)).toDouble(0);
    }

    bool weHearBrowser(const Call &c)
    {
        RemoteTone tone(unwrapMediaStream(c.ours->remoteStream()));
        return tone.hears(_browser->toneHz(), kBand, 20000);
    }

    bool bothEnded(const Call &c)
    {
        return waitState(c.ours, CallState::ENDED) &&
               QTest::qWaitFor(
                   [&] {
                       return _browser->count(c.page, QStringLiteral("ended"), c.index) +
                                  _browser->count(c.page, QStringLiteral("failed"), c.index) >
                              0;
                   },
                   20000);
    }

    void endEverything()
    {
        for (const CallPtr &call : ourCalls())
            if (!call->isEnded())
                call->hangup();
        for (const QString &page : {kPageA, kPageB}) {
            const QJsonArray calls = phone(page, QStringLiteral("status")).value("value").toArray();
            if (!calls.isEmpty() && !calls.last().toObject().value("ended").toBool())
                phoneOk(page, QStringLiteral("hangup"));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString refused = qEnvironmentVariable("QUORVEL_NETNS_REFUSED");
        if (!refused.isEmpty())
            QSKIP(qPrintable(QStringLiteral("a browser runs here only in a network namespace of its own "
                                            "with loopback alone, and ") +
                             refused));
        for (const QNetworkInterface &i : QNetworkInterface::allInterfaces()) {
            if (i.flags().testFlag(QNetworkInterface::IsLoopBack))
                continue;
            if (qEnvironmentVariableIsSet("QUORVEL_NETNS"))
                QFAIL(qPrintable(QStringLiteral("the namespace has an interface besides loopback: ") + i.name()));
            QSKIP("a browser runs here only in a network namespace of its own with loopback alone: "
                  "run the suite through ctest (tests/interop/netns_run.sh)");
        }

        _browser = std::make_unique<BrowserPeer>();
        if (BrowserPeer::executable().isEmpty() || BrowserPeer::modules().isEmpty())
            QFAIL(
                qPrintable(BrowserPeer::engine() +
                           QStringLiteral(" and the browser softphone's packages are missing: run scripts/setup.sh")));

        qputenv("GST_TRACERS", "leaks(filters=GstElement)");
        _gst = std::make_unique<gstmedia::GstMediaDevices>(mediatest::testOptions());
        _gst->setTestToneFrequency(kOurHz);
        _devices = std::make_unique<WatchedDevices>(_gst.get());
        _endpoint = std::make_shared<SipMediaEndpoint>(_devices.get());

        sipsupport::Kamailio::Options o;
        o.users = {{kOurs, passwordOf(kOurs)}, {kUserA, passwordOf(kUserA)}, {kUserB, passwordOf(kUserB)}};
        _kamailio = std::make_unique<sipsupport::Kamailio>(o);
        QVERIFY2(_kamailio->start(), qPrintable(_kamailio->error()));
        QVERIFY(tls::installCaFile(_kamailio->caFile()));

        QVERIFY2(_browser->start(_kamailio->certFile()), qPrintable(_browser->error()));
        qInfo("browser peer: %s", qPrintable(_browser->version()));
        for (const auto &[page, user] : {std::pair{kPageA, kUserA}, std::pair{kPageB, kUserB}}) {
            const interop::BrowserReply opened = _browser->open(page);
            QVERIFY2(opened.ok, qPrintable(opened.error + _browser->log()));
            const interop::BrowserReply registered =
                _browser->call(page, QStringLiteral("register"),
                               {QJsonObject{{QStringLiteral("wsUrl"), _kamailio->wssUrl().toString()},
                                            {QStringLiteral("uri"), sipUri(user)},
                                            {QStringLiteral("user"), user},
                                            {QStringLiteral("password"), passwordOf(user)}}});
            QVERIFY2(registered.ok, qPrintable(registered.error + QLatin1Char('\n') + _browser->log()));
        }

        sip::Settings s;
        s.webSocketUrl = _kamailio->wssUrl();
        s.extraHeaders = {{QStringLiteral("Origin"), QStringLiteral("https://pbx.test")},
                          {QStringLiteral("Host"), QStringLiteral("pbx.test:8089")}};
        s.uri = kOurs + QLatin1Char('@') + _kamailio->address();
        s.authorizationUser = kOurs;
        s.password = passwordOf(kOurs);
        s.displayName = QStringLiteral("Quorvel ") + kOurs;
        _agent = std::make_unique<sip::WsUserAgent>(_endpoint);
        _agent->addListener(&_listener);
        _agent->start(s);
        QTRY_VERIFY_WITH_TIMEOUT(_listener.has(sip::RegistrationState::registered), 15000);
    }

    void cleanup()
    {
        if (!_browser)
            return;
        endEverything();
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(_listener.calls.cbegin(), _listener.calls.cend(),
                                             [](const auto &entry) { return entry.first->isEnded(); }),
                                 15000);
        for (const auto &media : _media)
            media->dispose();
        _media.clear();
        QTRY_COMPARE_WITH_TIMEOUT(gstmedia::GstMediaDevices::livePipelines(), 0, 15000);
        _devices->connections.clear();
        if (QTest::currentTestFailed())
            qWarning("browser log:\n%s", qPrintable(_browser->log().right(6000)));
    }

    void cleanupTestCase()
    {
        if (_agent) {
            _agent->removeListener(&_listener);
            _agent->stop();
        }
        if (_browser)
            _browser->stop();
        _kamailio.reset();
    }

    void callCarriesAudioBothWaysAndEndsFromEitherSide_data()
    {
        QTest::addColumn<bool>("browserCalls");
        QTest::addColumn<bool>("browserHangsUp");
        QTest::newRow("the browser calls, the browser hangs up") << true << true;
        QTest::newRow("the browser calls, we hang up") << true << false;
        QTest::newRow("we call, the browser hangs up") << false << true;
        QTest::newRow("we call, we hang up") << false << false;
    }

    void callCarriesAudioBothWaysAndEndsFromEitherSide()
    {
        QFETCH(bool, browserCalls);
        QFETCH(bool, browserHangsUp);
        Call c;
        QVERIFY(browserCalls ? this->browserCalls(c, kPageA, false) : weCall(c, kPageA, kUserA, false));
        QVERIFY(weHearBrowser(c));
        QVERIFY(browserHearsUs(c));

        if (browserHangsUp)
            QVERIFY(phoneOk(c.page, QStringLiteral("hangup")));
        else
            c.ours->hangup();
        QVERIFY2(bothEnded(c), qPrintable(trace(c)));
        const sip::CallStateEvent ended = _listener.last(c.ours, CallState::ENDED);
        QCOMPARE(ended.originator, browserHangsUp ? sip::Originator::remote : sip::Originator::local);
        QCOMPARE(_browser->last(c.page, QStringLiteral("ended"), c.index).value("originator").toString(),
                 browserHangsUp ? QStringLiteral("local") : QStringLiteral("remote"));
    }

    // The browser holds and resumes (a re-INVITE, or an UPDATE with SDP):
    // our side sees it and stops sending meanwhile, and hears the browser
    // again after the resume.
    void peerHoldsAndResumes_data()
    {
        QTest::addColumn<bool>("byUpdate");
        QTest::newRow("by re-INVITE") << false;
        QTest::newRow("by UPDATE") << true;
    }

    void peerHoldsAndResumes()
    {
        QFETCH(bool, byUpdate);
        Call c;
        QVERIFY(browserCalls(c, kPageA, false));
        const QJsonArray how{QJsonObject{{QStringLiteral("useUpdate"), byUpdate}}};

        QVERIFY(phoneOk(c.page, QStringLiteral("hold"), how));
        QVERIFY2(waitState(c.ours, CallState::HOLD), qPrintable(trace(c)));
        QCOMPARE(_listener.last(c.ours, CallState::HOLD).originator, sip::Originator::remote);
        QVERIFY(_browser->waitFor(c.page, QStringLiteral("hold"), c.index));
        QTRY_VERIFY_WITH_TIMEOUT(!c.pc->sendingAudio(), 10000);

        QVERIFY(phoneOk(c.page, QStringLiteral("unhold"), how));
        QVERIFY2(waitState(c.ours, CallState::UNHOLD), qPrintable(trace(c)));
        QVERIFY(_browser->waitFor(c.page, QStringLiteral("unhold"), c.index));
        QTRY_VERIFY_WITH_TIMEOUT(c.pc->sendingAudio(), 10000);
        QVERIFY(weHearBrowser(c));
        QVERIFY(browserHearsUs(c));
        QVERIFY(!c.ours->isEnded());
    }

    // RFC 4733 both ways: the browser's digits reach our connection in
    // order; ours are played out by the browser, whose decoder turns
    // telephone-events into the digit's two tones.
    void digitsByRfc4733BothWays()
    {
        Call c;
        QVERIFY(weCall(c, kPageA, kUserA, false));
        QList<int> atUs;
        QObject scope;
        QObject::connect(c.pc, &PeerConnection::telephoneEventReceived, &scope, [&](int e) { atUs << e; });
        QVERIFY(
            phoneOk(c.page, QStringLiteral("dtmf"),
                    {QStringLiteral("1#9"), QJsonObject{{QStringLiteral("transport"), QStringLiteral("RFC2833")}}}));
        QTRY_COMPARE_WITH_TIMEOUT(atUs, (QList<int>{1, 11, 9}), 20000);

        // "1" is 697 Hz and 1209 Hz; "9" (852 Hz and 1477 Hz) is not sent.
        QJsonArray args;
        args.append(QJsonArray{697, 1209, 852, 1477});
        QVERIFY(phoneOk(c.page, QStringLiteral("startListening"), args));
        QTest::qWait(300);
        c.ours->sendDTMF(QStringLiteral("1"));
        QTest::qWait(1200);
        const QJsonObject heard = phone(c.page, QStringLiteral("stopListening")).value("value").toObject();
        const QJsonObject levels = heard.value("levels").toObject();
        const auto level = [&](int hz) { return levels.value(QString::number(hz)).toDouble(); };
        const QString shown = QString::fromUtf8(QJsonDocument(heard).toJson(QJsonDocument::Compact));
        QVERIFY2(std::min(level(697), level(1209)) > std::max(level(852), level(1477)) + 15, qPrintable(shown));
        QVERIFY(c.pc->stats().telephoneEventPacketsSent > 0);
    }

    // The browser's default for digits: SIP INFO with application/dtmf-relay.
    // They reach the call as RFC 4733 digits do.
    void digitsByInfoFromThePeer()
    {
        Call c;
        QVERIFY(browserCalls(c, kPageA, false));
        QList<int> atUs;
        QObject scope;
        QObject::connect(c.pc, &PeerConnection::telephoneEventReceived, &scope, [&](int e) { atUs << e; });
        QVERIFY(phoneOk(c.page, QStringLiteral("dtmf"),
                        {QStringLiteral("47*"), QJsonObject{{QStringLiteral("transport"), QStringLiteral("INFO")}}}));
        QTRY_COMPARE_WITH_TIMEOUT(atUs, (QList<int>{4, 7, 10}), 20000);
    }

    // A video call either way shows frames on both sides: the browser's
    // fake camera at us, our test pattern decoded by the browser.
    void videoCallShowsFramesBothWays_data()
    {
        QTest::addColumn<bool>("browserCalls");
        QTest::newRow("the browser calls") << true;
        QTest::newRow("we call") << false;
    }

    void videoCallShowsFramesBothWays()
    {
        QFETCH(bool, browserCalls);
        Call c;
        QVERIFY(browserCalls ? this->browserCalls(c, kPageA, true) : weCall(c, kPageA, kUserA, true));
        QTRY_VERIFY_WITH_TIMEOUT(c.ours->remoteStream()->hasVideo(), 20000);
        int frames = 0;
        QSize size;
        const auto video = unwrapMediaStream(c.ours->remoteStream())->getVideoTracks().first();
        const MediaSinkHandle sink = video->addVideoSink([&](const QImage &f) {
            ++frames;
            size = f.size();
        });
        QTRY_VERIFY_WITH_TIMEOUT(frames >= 10, 20000);
        QVERIFY2(size.width() >= 160 && size.height() >= 120,
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));

        const QSize ours = _gst->options().testVideoSize;
        QTRY_VERIFY_WITH_TIMEOUT(stats(c.page).value("videoIn").toObject().value("frames").toInt() >= 10, 20000);
        const QJsonObject in = stats(c.page).value("videoIn").toObject();
        QCOMPARE(QSize(in.value("width").toInt(), in.value("height").toInt()), ours);
        QVERIFY(stats(c.page).value("videoOut").toObject().value("frames").toInt() > 0);
        QVERIFY(weHearBrowser(c));
    }

    // A second browser extension calls while the first one's call is up.
    // Answering it holds the first call, as the app does (our SIP hold):
    // the first browser then hears nothing of ours while we talk to the
    // second, and after the resume audio goes both ways again.
    void aSecondCallAnsweredHoldsTheFirst()
    {
        Call first;
        QVERIFY(browserCalls(first, kPageA, false));
        Call second;
        QVERIFY(browserCalls(second, kPageB, false));
        first.ours->hold();
        QVERIFY2(waitState(first.ours, CallState::HOLD), qPrintable(trace(first)));
        QVERIFY(_browser->waitFor(first.page, QStringLiteral("hold"), first.index));
        QVERIFY(browserHearsUs(second));
        const double held = toneLevel(first);
        QVERIFY2(held < -70, qPrintable(QStringLiteral("the held browser hears our tone at %1 dBFS").arg(held)));

        second.ours->hangup();
        QVERIFY2(bothEnded(second), qPrintable(trace(second)));
        first.ours->unhold();
        QVERIFY2(waitState(first.ours, CallState::UNHOLD), qPrintable(trace(first)));
        QVERIFY(_browser->waitFor(first.page, QStringLiteral("unhold"), first.index));
        QVERIFY(browserHearsUs(first));
        QVERIFY(weHearBrowser(first));
    }

    // We transfer the browser's call to a second browser extension: the
    // first browser calls the second, which answers; our call ends as
    // transferred, and the two browsers carry audio to each other.
    void blindTransferToASecondBrowserExtension()
    {
        Call c;
        QVERIFY(weCall(c, kPageA, kUserA, false));
        const int atB = _browser->count(kPageB, QStringLiteral("incoming"));
        c.ours->refer(kUserB);
        QVERIFY2(_browser->waitFor(kPageA, QStringLiteral("refer"), c.index), qPrintable(trace(c)));
        QVERIFY2(_browser->waitFor(kPageB, QStringLiteral("incoming"), -1, atB + 1), qPrintable(trace(c)));
        const int bCall = _browser->last(kPageB, QStringLiteral("incoming")).value("call").toInt();
        QVERIFY(_browser->last(kPageB, QStringLiteral("incoming")).value("remote").toString().contains(kUserA));
        QVERIFY(phoneOk(kPageB, QStringLiteral("answer")));
        QVERIFY2(_browser->waitFor(kPageB, QStringLiteral("confirmed"), bCall), qPrintable(trace(c)));
        // The call between the two browsers stays on loopback too.
        QCOMPARE(nonLoopbackCandidate(kPageB, nullptr), QString());

        QVERIFY2(waitState(c.ours, CallState::ENDED), qPrintable(trace(c)));
        QCOMPARE(_listener.last(c.ours, CallState::ENDED).cause, QStringLiteral("Transferred"));
        QVERIFY(_browser->waitFor(kPageA, QStringLiteral("ended"), c.index));
        // A's new call is to B and carries A's tone there.
        QVERIFY(_browser->waitFor(kPageA, QStringLiteral("confirmed"), c.index + 1));
        QTRY_VERIFY_WITH_TIMEOUT(stats(kPageB).value("audioIn").toObject().value("level").toDouble() > 0.01, 20000);
        QVERIFY(phoneOk(kPageB, QStringLiteral("hangup")));
        QVERIFY(_browser->waitFor(kPageA, QStringLiteral("ended"), c.index + 1));
    }

    // Two browser calls with "Session-Expires: 90" (the least RFC 4028
    // allows), which the browser refreshes halfway: one by UPDATE (its
    // default), one by re-INVITE, at the same time to keep the suite short.
    // Both outlive the interval: 70 s after the answer, past the moment a
    // side that saw no refresh ends the call.
    void callsOutliveSessionRefreshes()
    {
        Call byUpdate;
        Call byInvite;
        QVERIFY(browserCalls(byUpdate, kPageA, false, QStringLiteral("UPDATE")));
        QVERIFY(browserCalls(byInvite, kPageB, false, QStringLiteral("INVITE")));
        const auto requests = [this](const char *method) {
            return static_cast<int>(_kamailio->logLines(QStringLiteral("REQ ") + QLatin1String(method)).size());
        };
        const int updates = requests("UPDATE");
        const int invites = requests("INVITE");
        // The refreshes come 45 s after the answers; our side would end a
        // call it saw no refresh of 60 s after the answer.
        QVERIFY2(_kamailio->waitForLog(QStringLiteral("REQ UPDATE"), updates + 1, 60s), qPrintable(trace(byUpdate)));
        QVERIFY2(_kamailio->waitForLog(QStringLiteral("REQ INVITE"), invites + 1, 10s), qPrintable(trace(byInvite)));
        testsupport::expectQuietFor(25s);
        for (const Call *c : {&byUpdate, &byInvite}) {
            QVERIFY2(!c->ours->isEnded(), qPrintable(trace(*c)));
            QCOMPARE(_browser->count(c->page, QStringLiteral("ended"), c->index), 0);
            QVERIFY(weHearBrowser(*c));
            QVERIFY(browserHearsUs(*c));
        }
    }

    // The browser answers our call asking us to refresh ("refresher=uac"
    // for Session-Expires 90) and refuses our first refresh with 500 and
    // Retry-After: 2. We send it again after that wait, the browser takes
    // it, and the call outlives the moment either side would have ended a
    // session that saw no refresh (60 s after the answer for us, 99 s for
    // the browser's library, which ends it with a BYE).
    void aRefreshTheBrowserRefusesIsSentAgain()
    {
        Call c;
        const QJsonObject refusal{{QStringLiteral("status"), 500}, {QStringLiteral("retryAfter"), 2}};
        QVERIFY(weCall(
            c, kPageA, kUserA, false,
            {{QStringLiteral("callerRefreshes"), true}, {QStringLiteral("refuseRefreshes"), QJsonArray{refusal}}}));
        const auto refreshes = [&] {
            return _browser->count(kPageA, QStringLiteral("update"), c.index) +
                   _browser->count(kPageA, QStringLiteral("reinvite"), c.index);
        };
        QTRY_VERIFY2_WITH_TIMEOUT(refreshes() >= 1, qPrintable(trace(c)), 55000);
        const QString method = _browser->count(kPageA, QStringLiteral("update"), c.index) ? QStringLiteral("update")
                                                                                          : QStringLiteral("reinvite");
        QCOMPARE(_browser->last(kPageA, method).value("refused").toInt(), 500);
        QTRY_VERIFY2_WITH_TIMEOUT(refreshes() >= 2, qPrintable(trace(c)), 10000);
        QCOMPARE(_browser->last(kPageA, method).value("refused").toInt(), 0);
        testsupport::expectQuietFor(20s);
        QVERIFY2(!c.ours->isEnded(), qPrintable(trace(c)));
        QCOMPARE(_browser->count(kPageA, QStringLiteral("ended"), c.index), 0);
        QVERIFY(weHearBrowser(c));
        QVERIFY(browserHearsUs(c));
        QVERIFY(phoneOk(kPageA, QStringLiteral("hangup")));
        QVERIFY2(waitState(c.ours, CallState::ENDED), qPrintable(trace(c)));
    }

    // A peer without BUNDLE: its offer and its answer carry neither the
    // group nor a=mid, and the media go unbundled.
    void offerAndAnswerWithoutBundle_data()
    {
        QTest::addColumn<bool>("browserCalls");
        QTest::newRow("the peer's offer") << true;
        QTest::newRow("the peer's answer") << false;
    }

    void offerAndAnswerWithoutBundle()
    {
        QFETCH(bool, browserCalls);
        QVERIFY(phoneOk(kPageA, QStringLiteral("setOptions"), {QJsonObject{{QStringLiteral("withoutBundle"), true}}}));
        Call c;
        const bool up = browserCalls ? this->browserCalls(c, kPageA, true) : weCall(c, kPageA, kUserA, true);
        phoneOk(kPageA, QStringLiteral("setOptions"), {QJsonObject{{QStringLiteral("withoutBundle"), false}}});
        QVERIFY(up);
        const QString sent = phone(c.page, QStringLiteral("sdp"))
                                 .value("value")
                                 .toObject()
                                 .value("sentByPeer")
                                 .toArray()
                                 .first()
                                 .toString();
        QVERIFY2(!sent.contains(QStringLiteral("a=mid:")) && !sent.contains(QStringLiteral("BUNDLE")),
                 qPrintable(sent));
        // Our answer to an offer without the group keeps the m-lines apart.
        if (browserCalls)
            QVERIFY2(!c.pc->localDescription().contains(QStringLiteral("a=group:BUNDLE")),
                     qPrintable(c.pc->localDescription()));
        QVERIFY(weHearBrowser(c));
        QVERIFY(browserHearsUs(c));
        QTRY_VERIFY_WITH_TIMEOUT(stats(c.page).value("videoIn").toObject().value("frames").toInt() >= 10, 20000);
    }

    // Offers whose video we cannot take, or that refuse it themselves: our
    // answer rejects the video m-line with port 0, out of the bundle, and
    // the audio call goes on.
    void offersWithVideoWeDoNotTake_data()
    {
        QTest::addColumn<QString>("offerVideo");
        QTest::addColumn<bool>("offered"); // the video, as our side sees the offer
        QTest::newRow("H.264 alone") << QStringLiteral("H264") << true;
        QTest::newRow("m=video 0") << QStringLiteral("port0") << false;
    }
    void offersWithVideoWeDoNotTake()
    {
        QFETCH(QString, offerVideo);
        QFETCH(bool, offered);
        QVERIFY(
            phoneOk(kPageA, QStringLiteral("setOptions"), {QJsonObject{{QStringLiteral("offerVideo"), offerVideo}}}));
        Call c;
        const bool up = browserCalls(c, kPageA, true, QStringLiteral("UPDATE"), offered);
        phoneOk(kPageA, QStringLiteral("setOptions"), {QJsonObject{{QStringLiteral("offerVideo"), QString()}}});
        QVERIFY(up);
        const QString ours = c.pc->localDescription();
        static const QRegularExpression video(QStringLiteral("^m=video 0 "), QRegularExpression::MultilineOption);
        QVERIFY2(video.match(ours).hasMatch(), qPrintable(ours));
        const QString group = sdp::Description::parse(ours).sessionAttribute(QStringLiteral("group")).value_or("");
        QVERIFY2(group.split(QLatin1Char(' ')).size() <= 2, qPrintable(ours)); // "BUNDLE <audio>" at most
        QVERIFY(weHearBrowser(c));
        QVERIFY(browserHearsUs(c));
    }

    // The browser adds its camera mid-call: our answer refuses the new
    // stream with port 0 and the call keeps its audio both ways.
    void browserAddsVideoMidCall()
    {
        Call c;
        QVERIFY(browserCalls(c, kPageA, false));
        QVERIFY2(phoneOk(c.page, QStringLiteral("addVideo")), qPrintable(trace(c)));
        QVERIFY2(c.pc->localDescription().contains(QLatin1String("m=video 0 ")), qPrintable(c.pc->localDescription()));
        QVERIFY(!c.ours->isEnded());
        QVERIFY(weHearBrowser(c));
        QVERIFY(browserHearsUs(c));
    }

    // The browser restarts ICE mid-call (new credentials, as after a change
    // of network; its DTLS association goes on): ICE restarts on our
    // session, and audio flows both ways again. Our answer has new
    // credentials, or keeps ours when the browser's new port has already
    // reached us with them (it checks our address as soon as it has made
    // its offer, often before the offer is here).
    void browserRestartsIce()
    {
        Call c;
        QVERIFY(browserCalls(c, kPageA, false));
        QVERIFY(weHearBrowser(c));
        const QString before = sdp::Description::parse(c.pc->localDescription()).iceUfrag();
        QElapsedTimer gap;
        gap.start();
        QVERIFY2(phoneOk(c.page, QStringLiteral("restartIce")), qPrintable(trace(c)));
        const bool kept = sdp::Description::parse(c.pc->localDescription()).iceUfrag() == before;
        const qint64 answered = gap.elapsed();
        QVERIFY(weHearBrowser(c));
        const qint64 heard = gap.elapsed();
        QVERIFY(browserHearsUs(c)); // over a 1.5 s window
        qInfo("ICE restart (%s credentials): answered after %lld ms, the browser heard by us after %lld ms, we by it "
              "within %lld ms",
              kept ? "our kept" : "new", answered, heard, gap.elapsed());
        QVERIFY(!c.ours->isEnded());
    }

    // A managed transfer holds the first call while we consult the target:
    // the held browser gets nothing of ours meanwhile, and hears us again
    // after the resume.
    void heldBrowserReceivesNothingOfOurs()
    {
        Call held;
        QVERIFY(weCall(held, kPageA, kUserA, false));
        QVERIFY(browserHearsUs(held));
        held.ours->hold();
        QVERIFY2(waitState(held.ours, CallState::HOLD), qPrintable(trace(held)));
        QVERIFY(_browser->waitFor(kPageA, QStringLiteral("hold"), held.index));
        Call consult;
        QVERIFY(weCall(consult, kPageB, kUserB, false));
        QVERIFY(browserHearsUs(consult));
        const auto packets = [&] { return stats(kPageA).value("audioIn").toObject().value("packets").toInteger(); };
        const qint64 at = packets();
        testsupport::expectQuietFor(1500ms);
        QCOMPARE(packets(), at);
        consult.ours->hangup();
        QVERIFY(waitState(consult.ours, CallState::ENDED));
        held.ours->unhold();
        QVERIFY2(waitState(held.ours, CallState::UNHOLD), qPrintable(trace(held)));
        QVERIFY(browserHearsUs(held));
    }

    // Our complete descriptions carry the default candidate in m= and c=
    // (RFC 8839 5.1): a loopback address and a port one of our candidates
    // has, as the browser sees them.
    void ourDescriptionsCarryTheDefaultCandidate_data()
    {
        QTest::addColumn<bool>("browserCalls");
        QTest::newRow("our answer") << true;
        QTest::newRow("our offer") << false;
    }

    void ourDescriptionsCarryTheDefaultCandidate()
    {
        QFETCH(bool, browserCalls);
        Call c;
        QVERIFY(browserCalls ? this->browserCalls(c, kPageA, false) : weCall(c, kPageA, kUserA, false));
        const QString sdp = phone(c.page, QStringLiteral("sdp"))
                                .value("value")
                                .toObject()
                                .value("receivedByPeer")
                                .toArray()
                                .first()
                                .toString();
        static const QRegularExpression mline(QStringLiteral("^m=audio (\\d+) "), QRegularExpression::MultilineOption);
        static const QRegularExpression cline(QStringLiteral("^c=IN IP4 (\\S+)"), QRegularExpression::MultilineOption);
        const auto m = mline.match(sdp);
        const auto cl = cline.match(sdp);
        QVERIFY2(m.hasMatch() && cl.hasMatch(), qPrintable(sdp));
        QVERIFY2(isLoopback(cl.captured(1)), qPrintable(sdp));
        QVERIFY2(m.captured(1) != QLatin1String("9"), qPrintable(sdp));
        QVERIFY2(sdp.contains(QStringLiteral(" %1 %2 typ host").arg(cl.captured(1), m.captured(1))), qPrintable(sdp));
        QVERIFY(weHearBrowser(c));
    }
};

QUORVEL_TEST_MAIN(TestBrowserCalls)
#include "tst_browser_calls.moc"
