/*
 * Runs real audio and video calls between two peer connections in one process and checks them from
 * the outside. Descriptions pass between the sides as strings, which lets a test alter them on the
 * way, and results are read from tones heard at the far end, rendered frames, packet counters,
 * connection states and description text. The tests share one device object that supplies captures
 * and connections; a Call holds the two connections, their captures and both descriptions.
 * Pipeline and element counts cover the whole process, so media left alive by one test would show
 * in another's wait for zero.
 */
#include "base/console.h"
#include "platform/media/gst/dtls_certificate.h"
#include "platform/media/gst/peer_certificate_check.h"
#include "platform/media/sdp.h"
#include "platform/media/video_renderer.h"
#include "tests/media/media_test_util.h"
#include "tests/media/stun_test_server.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QRegularExpression>
#include <QSignalSpy>

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

using namespace platform;
using namespace mediatest;

namespace {

// A description such as a peer would send.
const char *const kPeerSdp = "v=0\r\n"
                             "o=- 1 1 IN IP4 0.0.0.0\r\n"
                             "s=-\r\n"
                             "t=0 0\r\n"
                             "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                             "c=IN IP4 0.0.0.0\r\n"
                             "a=ice-ufrag:abcd\r\n"
                             "a=ice-pwd:abcdabcdabcdabcdabcdabcd\r\n"
                             "a=fingerprint:sha-256 00:11:22\r\n"
                             "a=setup:actpass\r\n"
                             "a=rtpmap:111 opus/48000/2\r\n"
                             "a=sendrecv\r\n";

} // namespace

// Qt Test runs the slots in the order they are declared, between initTestCase and cleanupTestCase.
// A failed QVERIFY or QCOMPARE returns from its slot at once, so the hangUp at the end is skipped
// and the local handles are released by their destructors alone. Keep that in mind when a later
// wait for zero pipelines fails as well.
class TestMediaCall final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Counts the GStreamer elements alive, for the teardown check.
        qputenv("GST_TRACERS", "leaks(filters=GstElement)");
        // GStreamer reads GST_TRACERS while it initialises, so the variable has to be set before
        // the first use of the library. Set later, the leaks tracer would not be loaded and there
        // would be nothing to base the element count on.
        _devices = std::make_unique<gstmedia::GstMediaDevices>(testOptions());
    }

    // The caller's capture gives 440 Hz and the callee's 660 Hz. Expecting 440 at the callee and
    // 660 at the caller proves that each side hears the other, which one shared frequency could
    // not tell from a side hearing itself.
    void toneCrossesBothWays()
    {
        Call call = testsupport::await(connectCall(*_devices, false, 440, 660), "connectCall", 30s);
        // The answer again (early, then final): nothing changes; another one is refused.
        testsupport::await(call.caller->setRemoteDescription(SdpType::answer, call.answer),
                           "call.caller->setRemoteDescription", 30s);
        QString other = call.answer;
        // Rewrites the session id and version in the origin line, so that for example "o=- 4711 2"
        // becomes "o=- 1 99". The rest of the text stays equal to the accepted answer, so the
        // refusal comes from this being a different answer with no offer open, not from its media.
        other.replace(QRegularExpression(QStringLiteral("o=- (\\d+) (\\d+)")), QStringLiteral("o=- 1 99"));
        QCOMPARE(errorName([&] {
                     testsupport::await(call.caller->setRemoteDescription(SdpType::answer, other),
                                        "call.caller->setRemoteDescription", 30s);
                 }),
                 QStringLiteral("InvalidStateError"));
        RemoteTone atCaller(call.caller.get());
        RemoteTone atCallee(call.callee.get());
        QVERIFY2(atCallee.hears(440, 15, 20000), qPrintable(QString::number(atCallee.meter().peak().frequency)));
        QVERIFY2(atCaller.hears(660, 15, 20000), qPrintable(QString::number(atCaller.meter().peak().frequency)));
        hangUp(call);
    }

    // Both directions carry video here, so one call checks two renderers. atCaller is initialised
    // explicitly and atCallee is not, and both have to show a frame.
    void videoDeliversFramesOfThePatternSize()
    {
        Call call = testsupport::await(connectCall(*_devices, true, 440, 660), "connectCall", 30s);
        QVERIFY(sdp::hasVideo(call.offer));
        QVERIFY(sdp::hasVideo(call.answer));
        VideoRenderer atCaller;
        VideoRenderer atCallee;
        testsupport::await(atCaller.initialize(), "atCaller.initialize", 30s);
        // The remote stream may still be null when the negotiation returns. Waiting here makes
        // sure that the renderers are handed real streams.
        QTRY_VERIFY_WITH_TIMEOUT(call.caller->remoteStream() && call.callee->remoteStream(), 20000);
        atCaller.setSrcObject(call.caller->remoteStream());
        atCallee.setSrcObject(call.callee->remoteStream());
        QTRY_VERIFY_WITH_TIMEOUT(atCaller.hasFrame() && atCallee.hasFrame(), 20000);
        QCOMPARE(atCaller.videoSize(), QSize(320, 240));
        QCOMPARE(atCallee.videoSize(), QSize(320, 240));
        QVERIFY(call.caller->stats().videoPacketsReceived > 0);
        RemoteTone tone(call.caller.get());
        QVERIFY(tone.hears(660, 15, 20000));
        atCaller.dispose();
        atCallee.dispose();
        // Checked before the hang-up, so it is the renderer's own dispose that has dropped the
        // frame and not the end of the stream.
        QVERIFY(!atCaller.hasFrame());
        hangUp(call);
    }

    // Digits travel as RTP telephone events and are collected in the order in which the callee
    // reports them. The test covers a refused string, two strings queued back to back, the packet
    // counters of both ends and the audio afterwards.
    void dtmfArrivesAsTelephoneEventsInOrder()
    {
        Call call = testsupport::await(connectCall(*_devices, false, 440, 660), "connectCall", 30s);
        RemoteTone atCallee(call.callee.get());
        QVERIFY(atCallee.hears(440, 15, 20000)); // media flow before the digits go
        QList<int> events;
        connect(call.callee.get(), &PeerConnection::telephoneEventReceived, this, [&](int e) { events.append(e); });
        QVERIFY(call.caller->canInsertDtmf());
        // The whole string is refused, not just its bad character. Had the leading "12" been
        // queued, the list of events below would start with an extra 1 and 2.
        QVERIFY(!call.caller->insertDtmf(QStringLiteral("12x"))); // not a tone: nothing is queued
        QVERIFY(call.caller->insertDtmf(QStringLiteral("1234#*"), 80, 60));
        QVERIFY(call.caller->insertDtmf(QStringLiteral("00")));
        // Events carry the codes of RFC 4733: a digit is its own value, * is 10 and # is 11. So
        // "1234#*" gives 1, 2, 3, 4, 11, 10, and the "00" queued behind it gives two separate
        // zeros: a repeated digit must not melt into one event.
        const QList<int> expected{1, 2, 3, 4, 11, 10, 0, 0};
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), expected.size(), 20000);
        QCOMPARE(events, expected);
        QVERIFY(call.caller->stats().telephoneEventPacketsSent > 0);
        // Both counters are read again on every try, because the last packets may still be on
        // their way when the last event has been reported. On loopback the two counts should then
        // meet.
        QTRY_COMPARE(call.callee->stats().telephoneEventPacketsReceived,
                     call.caller->stats().telephoneEventPacketsSent);
        // Audio carries on after the digits.
        RemoteTone again(call.callee.get());
        QVERIFY(again.hears(440, 15, 20000));
        hangUp(call);
    }

    // Both rates offered; a peer that has one of them alone (the 8 kHz one
    // of SIP phones and some browsers, RFC 7874 4) gets it in the answer,
    // and digits cross both ways at that rate.
    void telephoneEventsAtEitherRate_data()
    {
        QTest::addColumn<int>("peersRate"); // 0: both, as we offer them
        QTest::newRow("both") << 0;
        QTest::newRow("8 kHz alone") << 8000;
        QTest::newRow("48 kHz alone") << 48000;
    }
    // The callee stands in for the peer: it is given an offer that names both telephone-event
    // rates, or one from which a rate was cut. The caller keeps its own full offer and has to
    // follow whichever rate the answer names.
    void telephoneEventsAtEitherRate()
    {
        QFETCH(int, peersRate);
        Call call = unnegotiatedCall(*_devices, false, 440, 660);
        auto &caller = call.caller;
        auto &callee = call.callee;
        QString offer = testsupport::await(caller->createOffer(), "createOffer", 30s);
        const auto ours = sdp::Description::parse(offer);
        const int pt48 = ours.media[0].payloadType(QStringLiteral("telephone-event"), 48000);
        const int pt8 = ours.media[0].payloadType(QStringLiteral("telephone-event"), 8000);
        // payloadType gives -1 for a format that is not there, as the check on the answer below
        // relies on. The two rates need numbers of their own, since the number in an RTP packet is
        // what tells them apart.
        QVERIFY(pt48 >= 0 && pt8 >= 0 && pt48 != pt8);
        if (peersRate != 0) {
            // The other rate's format taken out, as that peer would offer.
            const int gone = peersRate == 8000 ? pt48 : pt8;
            // Removes the rtpmap and fmtp lines of the unwanted number. The space after %1 keeps a
            // longer number with the same leading digits from matching, and [^\r]* keeps the match
            // within one line.
            offer.remove(QRegularExpression(QStringLiteral("a=(rtpmap|fmtp):%1 [^\r]*\r\n").arg(gone)));
            // Takes the number out of the m= line too, or it would name a format without a
            // mapping. With 101 to remove, "m=audio 9 UDP/TLS/RTP/SAVPF 111 101 110" becomes
            // "m=audio 9 UDP/TLS/RTP/SAVPF 111 110": the second group puts back the separator, be
            // it a space or the line's end. The multiline option lets ^ match at a line inside the
            // text.
            offer.replace(QRegularExpression(QStringLiteral("^(m=audio [^\r]*) %1(\r| )").arg(gone),
                                             QRegularExpression::MultilineOption),
                          QStringLiteral("\\1\\2"));
        }
        testsupport::await(callee->setRemoteDescription(SdpType::offer, offer), "setRemoteDescription", 30s);
        const QString answer = testsupport::await(callee->createAnswer(), "createAnswer", 30s);
        testsupport::await(caller->setRemoteDescription(SdpType::answer, answer), "setRemoteDescription", 30s);
        const auto a = sdp::Description::parse(answer);
        // With both rates on offer, 48000 is expected to win, which is also the RTP clock rate of
        // Opus. A peer with a single rate gets that one.
        const int takenRate = peersRate == 0 ? 48000 : peersRate;
        // The answer must reuse the payload number from the offer, and the next check makes sure
        // that the other rate is gone from it. For the 8000 row that means pt8 is present and a
        // lookup for 48000 gives -1.
        QCOMPARE(a.media[0].payloadType(QStringLiteral("telephone-event"), takenRate), takenRate == 8000 ? pt8 : pt48);
        QCOMPARE(a.media[0].payloadType(QStringLiteral("telephone-event"), takenRate == 8000 ? 48000 : 8000), -1);

        RemoteTone atCallee(callee.get());
        QVERIFY(atCallee.hears(440, 15, 20000));
        for (const auto &[from, to] : {std::pair{caller.get(), callee.get()}, std::pair{callee.get(), caller.get()}}) {
            QList<int> events;
            // Context of the connection below. Declared after the list, it is destroyed first at
            // the end of the pass, which disconnects the handler before the list it writes to goes
            // away, and keeps the second direction's events out of the first one's list.
            QObject scope;
            connect(to, &PeerConnection::telephoneEventReceived, &scope, [&](int e) { events.append(e); });
            QVERIFY(from->insertDtmf(QStringLiteral("5#"), 100, 70));
            QTRY_COMPARE_WITH_TIMEOUT(events, (QList<int>{5, 11}), 20000);
        }
        hangUp(call);
    }

    // Walks one call through a refused hold, a hold that is agreed and a resume. The holder offers
    // sendonly and the held side answers recvonly, yet audio packets must stop in both directions,
    // which the packet counters show.
    void holdStopsTheHeldSidesMedia()
    {
        Call call = testsupport::await(connectCall(*_devices, false, 440, 660), "connectCall", 30s);
        {
            RemoteTone atCaller(call.caller.get());
            QVERIFY(atCaller.hears(660, 15, 20000));
        }
        // A refused hold leaves the call as agreed, and the next offer counts
        // its version on from the refused one's.
        auto version = [](const QString &sdp) {
            const qsizetype o = sdp.indexOf(QLatin1String("o="));
            return sdp.mid(o).section(QLatin1Char('\r'), 0, 0).section(QLatin1Char(' '), 2, 2).toULongLong();
        };
        call.caller->setLocalHold(true);
        const QString refused = testsupport::await(call.caller->createOffer(), "call.caller->createOffer", 30s);
        call.caller->rollbackLocalOffer();
        QVERIFY(call.caller->sendingAudio());
        call.caller->rollbackLocalOffer(); // nothing left to roll back
        // setLocalHold is not called again, and still this offer is sendonly. Rolling back
        // withdraws the offer and restores what was being sent, while the wish to hold stays set
        // until setLocalHold(false).
        const QString holdOffer = testsupport::await(call.caller->createOffer(), "call.caller->createOffer", 30s);
        QVERIFY(holdOffer.contains(QLatin1String("a=sendonly")));
        // If the refused offer had version 5, this one must have 6. The peer has possibly seen the
        // refused text already, so its number may not be given to a different description, nor may
        // the count skip ahead.
        QCOMPARE(version(holdOffer), version(refused) + 1);
        testsupport::await(call.callee->setRemoteDescription(SdpType::offer, holdOffer),
                           "call.callee->setRemoteDescription", 30s);
        const QString holdAnswer = testsupport::await(call.callee->createAnswer(), "call.callee->createAnswer", 30s);
        QVERIFY(holdAnswer.contains(QLatin1String("a=recvonly")));
        testsupport::await(call.caller->setRemoteDescription(SdpType::answer, holdAnswer),
                           "call.caller->setRemoteDescription", 30s);
        QVERIFY(call.callee->remoteHold());
        QVERIFY(!call.callee->sendingAudio());
        // Nothing of the holder's capture reaches the held side either.
        QVERIFY(!call.caller->sendingAudio());
        // Telephone events go out in the audio stream, so with audio stopped neither the held side
        // nor the holder may accept digits.
        QVERIFY(!call.callee->canInsertDtmf());
        QVERIFY(!call.caller->canInsertDtmf());

        QTest::qWait(500); // what was on the way arrives
        // The snapshots are taken after the pause, since packets sent just before the hold would
        // otherwise arrive between the two readings and look like media leaking through. After
        // that, a full second must leave all four audio counters exactly where they were.
        const MediaStats callerBefore = call.caller->stats();
        const MediaStats calleeBefore = call.callee->stats();
        testsupport::expectQuietFor(1000ms);
        QCOMPARE(call.callee->stats().audioPacketsSent, calleeBefore.audioPacketsSent);
        QCOMPARE(call.caller->stats().audioPacketsReceived, callerBefore.audioPacketsReceived);
        QCOMPARE(call.caller->stats().audioPacketsSent, callerBefore.audioPacketsSent);
        QCOMPARE(call.callee->stats().audioPacketsReceived, calleeBefore.audioPacketsReceived);

        // Resume: the held side sends again.
        call.caller->setLocalHold(false);
        const QString resumeOffer = testsupport::await(call.caller->createOffer(), "call.caller->createOffer", 30s);
        QVERIFY(resumeOffer.contains(QLatin1String("a=sendrecv")));
        testsupport::await(call.callee->setRemoteDescription(SdpType::offer, resumeOffer),
                           "call.callee->setRemoteDescription", 30s);
        const QString resumeAnswer = testsupport::await(call.callee->createAnswer(), "call.callee->createAnswer", 30s);
        testsupport::await(call.caller->setRemoteDescription(SdpType::answer, resumeAnswer),
                           "call.caller->setRemoteDescription", 30s);
        QVERIFY(call.callee->sendingAudio());
        QVERIFY(call.caller->sendingAudio());
        QVERIFY(!call.callee->remoteHold());
        // Made after the resume, so what it hears was played after the hold and is not left over
        // from before it.
        RemoteTone resumed(call.caller.get());
        QVERIFY(resumed.hears(660, 15, 20000));
        RemoteTone resumedAtCallee(call.callee.get());
        QVERIFY(resumedAtCallee.hears(440, 15, 20000));
        hangUp(call);
    }

    // The inner block matters: the call, both renderers and their references to streams must be
    // gone before the counts are read. What is still alive after that belongs to no handle of this
    // test.
    void hangUpFreesEveryElement()
    {
        {
            Call call = testsupport::await(connectCall(*_devices, true, 440, 660), "connectCall", 30s);
            VideoRenderer renderer;
            QTRY_VERIFY_WITH_TIMEOUT(call.callee->remoteStream() != nullptr, 20000);
            renderer.setSrcObject(call.callee->remoteStream());
            VideoRenderer local;
            // Shows the caller's own capture, as a self view would, beside the other renderer on
            // the remote stream. The teardown is thereby checked with both kinds of source in use.
            local.setSrcObject(call.callerMedia);
            QTRY_VERIFY_WITH_TIMEOUT(renderer.hasFrame() && local.hasFrame(), 20000);
            // A lower bound that proves the counter works while the call is up. Without it, the
            // wait for zero below would also pass with a counter that had stayed at zero
            // throughout.
            QVERIFY(gstmedia::GstMediaDevices::livePipelines() >= 6);
            hangUp(call);
            QVERIFY(!renderer.hasFrame());
        }
        // These are waits and not plain checks, because teardown may finish some time after the
        // last handle is gone. The counts are totals, so leftovers of earlier tests would fail
        // them too.
        QTRY_COMPARE_WITH_TIMEOUT(gstmedia::GstMediaDevices::livePipelines(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(liveElements(), 0, 10000);
    }

    // A capture goes on after the call it fed has ended: what else listens
    // to it still hears it, and the next call sends it again.
    void captureOutlivesItsCall()
    {
        Call first = testsupport::await(connectCall(*_devices, false, 440, 660), "connectCall", 30s);
        {
            RemoteTone atCallee(first.callee.get());
            QVERIFY(atCallee.hears(440, 15, 20000));
        }
        // hangUp is not used here, since it would dispose the caller's capture as well, and that
        // capture is what has to go on.
        first.caller->close();
        first.callee->close();
        first.calleeMedia->dispose();
        RemoteTone local(first.callerMedia); // only what the capture gives from now on
        QVERIFY(local.hears(440, 15, 20000));

        // Passes the first call's capture on as the caller's media. The callee gets 880 Hz in
        // place of 660, so the tone the caller hears next cannot stem from the first call.
        Call next = testsupport::await(connectCall(*_devices, false, 440, 880, loopbackConfig(), first.callerMedia),
                                       "connectCall", 30s);
        RemoteTone atCallee(next.callee.get());
        RemoteTone atCaller(next.caller.get());
        QVERIFY(atCallee.hears(440, 15, 20000));
        QVERIFY(atCaller.hears(880, 15, 20000));
        hangUp(next);
    }

    // A call's remote streams outlive it where the agent or a view keeps
    // them: their tracks end with the connection and hold none of its media.
    void remoteStreamsKeptAfterHangUpHoldNoPipeline()
    {
        Call call = testsupport::await(connectCall(*_devices, false, 440, 660), "connectCall", 30s);
        QTRY_VERIFY_WITH_TIMEOUT(call.caller->remoteStream() && call.callee->remoteStream(), 20000);
        // These references keep both streams alive past the connections. The pipeline count must
        // reach zero while they are still held, which is what shows that a stream does not keep
        // its connection's media running.
        const std::shared_ptr<MediaStream> atCaller = call.caller->remoteStream();
        const std::shared_ptr<MediaStream> atCallee = call.callee->remoteStream();
        hangUp(call);
        call.caller.reset();
        call.callee.reset();
        QTRY_COMPARE_WITH_TIMEOUT(gstmedia::GstMediaDevices::livePipelines(), 0, 10000);
        for (const auto &stream : {atCaller, atCallee})
            for (const auto &track : stream->getTracks())
                QVERIFY(track->readyState() == MediaStreamTrack::State::ended);
    }

    // Negotiates by hand because connectCall takes one video flag for the call, while here the
    // caller has a camera and the callee has none. The callee must show the caller's video and
    // send none back.
    void audioOnlyAnswerStillReceivesTheCallersVideo()
    {
        auto callerMedia =
            testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, true)), "_devices->getUserMedia", 30s);
        auto calleeMedia = testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, false)),
                                              "_devices->getUserMedia", 30s);
        auto caller = _devices->createPeerConnection(loopbackConfig());
        auto callee = _devices->createPeerConnection(loopbackConfig());
        caller->addStream(callerMedia);
        callee->addStream(calleeMedia);
        const QString offer = testsupport::await(caller->createOffer(), "caller->createOffer", 30s);
        testsupport::await(callee->setRemoteDescription(SdpType::offer, offer), "callee->setRemoteDescription", 30s);
        const QString answer = testsupport::await(callee->createAnswer(), "callee->createAnswer", 30s);
        QVERIFY(sdp::hasVideo(answer));
        const auto d = sdp::Description::parse(answer);
        // The video section is taken up in one direction. Answered as inactive, it would bring the
        // callee no frames; answered as sendrecv, it would promise video that the callee has no
        // camera for.
        QCOMPARE(d.direction(d.indexOf(QStringLiteral("video"))), MediaDirection::recvonly);
        testsupport::await(caller->setRemoteDescription(SdpType::answer, answer), "caller->setRemoteDescription", 30s);
        QTRY_VERIFY_WITH_TIMEOUT(callee->remoteStream() && callee->remoteStream()->hasVideo(), 20000);
        VideoRenderer renderer;
        renderer.setSrcObject(callee->remoteStream());
        QTRY_VERIFY_WITH_TIMEOUT(renderer.hasFrame(), 20000);
        // The caller also gets a stream, for the callee's audio. The wait guards the pointer that
        // the next check follows.
        QTRY_VERIFY_WITH_TIMEOUT(caller->remoteStream() != nullptr, 20000);
        QVERIFY(!caller->remoteStream()->hasVideo());
        caller->close();
        callee->close();
        callerMedia->dispose();
        calleeMedia->dispose();
    }

    // Sets the configuration's video switch against the capture in three negotiations: video
    // wanted without a camera, video off with a camera on the offering side, and video off with a
    // camera on the answering side. In these cases the switch decides whether a video section is
    // used, and the capture whether something can be sent in it.
    void videoFollowsTheCallsChoice()
    {
        // Asked for video without a camera: the offer still receives it.
        auto config = loopbackConfig();
        config.video = true;
        auto callerMedia = testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, false)),
                                              "_devices->getUserMedia", 30s);
        auto calleeMedia =
            testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, true)), "_devices->getUserMedia", 30s);
        auto caller = _devices->createPeerConnection(config);
        auto callee = _devices->createPeerConnection(loopbackConfig());
        caller->addStream(callerMedia);
        callee->addStream(calleeMedia);
        const QString offer = testsupport::await(caller->createOffer(), "caller->createOffer", 30s);
        const auto o = sdp::Description::parse(offer);
        QVERIFY(o.indexOf(QStringLiteral("video")) >= 0);
        QCOMPARE(o.direction(o.indexOf(QStringLiteral("video"))), MediaDirection::recvonly);
        testsupport::await(callee->setRemoteDescription(SdpType::offer, offer), "callee->setRemoteDescription", 30s);
        testsupport::await(
            caller->setRemoteDescription(SdpType::answer,
                                         testsupport::await(callee->createAnswer(), "callee->createAnswer", 30s)),
            "caller->setRemoteDescription", 30s);
        QTRY_VERIFY_WITH_TIMEOUT(caller->remoteStream() && caller->remoteStream()->hasVideo(), 20000);
        // Closes just the connections. The callee's capture is used again further down, so the
        // captures are disposed at the very end.
        caller->close();
        callee->close();

        // Video left out: the camera is not sent and an offered video section is answered inactive.
        auto noVideo = loopbackConfig();
        noVideo.video = false;
        auto withCamera =
            testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, true)), "_devices->getUserMedia", 30s);
        auto audioCaller = _devices->createPeerConnection(noVideo);
        audioCaller->addStream(withCamera);
        QVERIFY(!sdp::hasVideo(testsupport::await(audioCaller->createOffer(), "audioCaller->createOffer", 30s)));
        audioCaller->close();

        auto videoCaller = _devices->createPeerConnection(loopbackConfig());
        auto audioCallee = _devices->createPeerConnection(noVideo);
        videoCaller->addStream(withCamera);
        audioCallee->addStream(calleeMedia);
        testsupport::await(
            audioCallee->setRemoteDescription(
                SdpType::offer, testsupport::await(videoCaller->createOffer(), "videoCaller->createOffer", 30s)),
            "audioCallee->setRemoteDescription", 30s);
        const QString answer = testsupport::await(audioCallee->createAnswer(), "audioCallee->createAnswer", 30s);
        const auto a = sdp::Description::parse(answer);
        // The callee's capture has a camera track, but the configuration rules video out. The
        // section stays in the answer, since an answer has one section for each section offered,
        // and inactive keeps media from flowing in it either way.
        QCOMPARE(a.direction(a.indexOf(QStringLiteral("video"))), MediaDirection::inactive);
        testsupport::await(videoCaller->setRemoteDescription(SdpType::answer, answer),
                           "videoCaller->setRemoteDescription", 30s);
        RemoteTone tone(audioCallee.get());
        QVERIFY(tone.hears(_devices->options().toneFrequency, 15, 20000));
        // Read after the tone has been heard, so media had been flowing for a while by then. A
        // zero taken right after the negotiation would prove little.
        QCOMPARE(videoCaller->stats().videoPacketsSent, quint64(0));
        videoCaller->close();
        audioCallee->close();
        callerMedia->dispose();
        calleeMedia->dispose();
        withCamera->dispose();
    }

    // The STUN server counts requests and leaves them unanswered, so gathering cannot finish by
    // itself. The offer must come out at the configured cap of 300 ms with the candidates found so
    // far.
    void iceGatheringIsCappedWhenStunDoesNotAnswer()
    {
        StunServer stun(false);
        auto config = loopbackConfig();
        config.iceServers = {QStringLiteral("stun:127.0.0.1:%1").arg(stun.port())};
        config.iceGatheringTimeout = std::chrono::milliseconds(300);
        auto media = testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, false)),
                                        "_devices->getUserMedia", 30s);
        auto pc = _devices->createPeerConnection(config);
        pc->addStream(media);
        QElapsedTimer clock;
        clock.start();
        const QString offer = testsupport::await(pc->createOffer(), "pc->createOffer", 30s);
        const qint64 took = clock.elapsed();
        QTRY_VERIFY_WITH_TIMEOUT(stun.requests() > 0, 10000);
        // Handed out with the host candidate while the STUN server is still being asked.
        QVERIFY(offer.contains(QLatin1String(" typ host")));
        // The line would say that no further candidates follow, which is not known while the STUN
        // request is still open.
        QVERIFY(!offer.contains(QLatin1String("a=end-of-candidates")));
        QVERIFY2(took < 5000, qPrintable(QString::number(took))); // far below the STUN retries' end
        // Announcing trickle would have the peer wait for candidates sent later, whereas the offer
        // is handed over here as one finished text.
        QVERIFY(!offer.contains(QLatin1String("a=ice-options:trickle")));

        // That offer is good for a call.
        auto calleeMedia = testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, false)),
                                              "_devices->getUserMedia", 30s);
        auto callee = _devices->createPeerConnection(loopbackConfig());
        callee->addStream(calleeMedia);
        testsupport::await(callee->setRemoteDescription(SdpType::offer, offer), "callee->setRemoteDescription", 30s);
        testsupport::await(pc->setRemoteDescription(SdpType::answer, testsupport::await(callee->createAnswer(),
                                                                                        "callee->createAnswer", 30s)),
                           "pc->setRemoteDescription", 30s);
        RemoteTone tone(callee.get());
        QVERIFY(tone.hears(_devices->options().toneFrequency, 15, 20000));
        pc->close();
        callee->close();
        media->dispose();
        calleeMedia->dispose();
    }

    void stunServerOfTheSettingsIsAsked()
    {
        StunServer stun(true);
        auto config = loopbackConfig();
        // The TURN entry comes first on purpose: an entry of another kind ahead in the list must
        // not keep the STUN server behind it from being asked.
        config.iceServers = {QStringLiteral("turn:127.0.0.1:1"), QStringLiteral("stun:127.0.0.1:%1").arg(stun.port())};
        config.iceGatheringTimeout = std::chrono::milliseconds(3000);
        auto media = testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, false)),
                                        "_devices->getUserMedia", 30s);
        auto pc = _devices->createPeerConnection(config);
        pc->addStream(media);
        const QString offer = testsupport::await(pc->createOffer(), "pc->createOffer", 30s);
        // No wait is needed here, unlike in the test of the silent server: the offer is expected
        // to come out when gathering has ended, and that takes the server's answer.
        QVERIFY(stun.requests() > 0);
        // The server answered: gathering came to its end before the cap.
        QVERIFY(offer.contains(QLatin1String("a=end-of-candidates")));
        // The test asks for the host candidate alone. The server reports the address the request
        // came from, which on loopback equals the host candidate, and ICE drops a server-reflexive
        // candidate that repeats it.
        QVERIFY(offer.contains(QLatin1String(" typ host")));
        pc->close();
        media->dispose();
    }

    // One connection takes all these refusals in a row, so each one must leave it as it was for
    // the next. The error names tell the cases apart: a call at the wrong time, text that is no
    // description, and a description whose media cannot be used.
    void descriptionsOutOfOrderAreRefused()
    {
        auto media = testsupport::await(_devices->getUserMedia(MediaConstraints::of(true, false)),
                                        "_devices->getUserMedia", 30s);
        auto pc = _devices->createPeerConnection(loopbackConfig());
        pc->addStream(media);
        QCOMPARE(errorName([&] { testsupport::await(pc->createAnswer(), "pc->createAnswer", 30s); }),
                 QStringLiteral("InvalidStateError"));
        QCOMPARE(errorName([&] {
                     testsupport::await(pc->setRemoteDescription(SdpType::answer, QString::fromLatin1(kPeerSdp)),
                                        "pc->setRemoteDescription", 30s);
                 }),
                 QStringLiteral("InvalidStateError"));
        QCOMPARE(errorName([&] {
                     testsupport::await(pc->setRemoteDescription(SdpType::offer, QStringLiteral("garbage")),
                                        "pc->setRemoteDescription", 30s);
                 }),
                 QStringLiteral("InvalidAccessError"));
        // Maps payload 111 to PCMU, which leaves the description well formed but without Opus.
        QString noOpus =
            QString::fromLatin1(kPeerSdp).replace(QLatin1String("opus/48000/2"), QLatin1String("PCMU/8000"));
        QCOMPARE(errorName([&] {
                     testsupport::await(pc->setRemoteDescription(SdpType::offer, noOpus), "pc->setRemoteDescription",
                                        30s);
                 }),
                 QStringLiteral("OperationError"));
        // Without a fingerprint there is nothing to check the peer's DTLS certificate against, so
        // the offer is refused even though its media would fit.
        QString plainRtp =
            QString::fromLatin1(kPeerSdp).remove(QRegularExpression(QStringLiteral("a=fingerprint[^\r]*\r\n")));
        QCOMPARE(errorName([&] {
                     testsupport::await(pc->setRemoteDescription(SdpType::offer, plainRtp), "pc->setRemoteDescription",
                                        30s);
                 }),
                 QStringLiteral("OperationError"));
        // None of the refused calls may leave a local description behind.
        QCOMPARE(pc->localDescription(), QString());

        QSignalSpy state(pc.get(), &PeerConnection::connectionStateChanged);
        pc->close();
        pc->close();
        // The spy was attached before the first close, and the second close must change nothing
        // and report nothing.
        QCOMPARE(state.size(), 1);
        QCOMPARE(pc->connectionState(), PeerConnectionState::closed);
        QCOMPARE(errorName([&] { testsupport::await(pc->createOffer(), "pc->createOffer", 30s); }),
                 QStringLiteral("InvalidStateError"));
        // After close, digits are turned down with a return value, whereas createOffer reports the
        // same condition by throwing.
        QVERIFY(!pc->insertDtmf(QStringLiteral("1")));
        media->dispose();
    }

    void laterOffersMayOnlyChangeDirections()
    {
        Call call = testsupport::await(connectCall(*_devices, false, 440, 660), "connectCall", 30s);
        QString changed = call.offer;
        // Keeps the section's place and changes its kind from audio to video. A later offer may
        // switch directions but not turn an agreed section into something else.
        changed.replace(QLatin1String("m=audio"), QLatin1String("m=video"));
        QCOMPARE(errorName([&] {
                     testsupport::await(call.callee->setRemoteDescription(SdpType::offer, changed),
                                        "call.callee->setRemoteDescription", 30s);
                 }),
                 QStringLiteral("OperationError"));
        // A re-offer taken and then refused, with no answer made, leaves both
        // sides as agreed.
        call.caller->setLocalHold(true);
        const QString refused = testsupport::await(call.caller->createOffer(), "call.caller->createOffer", 30s);
        testsupport::await(call.callee->setRemoteDescription(SdpType::offer, refused),
                           "call.callee->setRemoteDescription", 30s);
        call.callee->rollbackRemoteOffer();
        call.callee->rollbackRemoteOffer(); // nothing left to roll back
        call.caller->rollbackLocalOffer();
        // The rollback has withdrawn the offer but not the wish to hold, so that is taken back
        // separately. Otherwise the caller would enter the next negotiation still holding.
        call.caller->setLocalHold(false);
        QVERIFY(!call.callee->remoteHold());
        QVERIFY(call.callee->sendingAudio());
        // The call goes on, and a proper re-offer from the callee's side works too.
        call.callee->setLocalHold(true);
        const QString reoffer = testsupport::await(call.callee->createOffer(), "call.callee->createOffer", 30s);
        testsupport::await(call.caller->setRemoteDescription(SdpType::offer, reoffer),
                           "call.caller->setRemoteDescription", 30s);
        const QString reanswer = testsupport::await(call.caller->createAnswer(), "call.caller->createAnswer", 30s);
        QVERIFY(reanswer.contains(QLatin1String("a=recvonly")));
        const auto a = sdp::Description::parse(reanswer);
        // The caller made the first offer and yet answers as passive here. The DTLS association is
        // already up with the callee as its active side, and a change of direction keeps those
        // roles.
        QCOMPARE(a.media[0].attribute(QStringLiteral("setup")), std::optional<QString>(QStringLiteral("passive")));
        testsupport::await(call.callee->setRemoteDescription(SdpType::answer, reanswer),
                           "call.callee->setRemoteDescription", 30s);
        QVERIFY(!call.caller->sendingAudio());
        QVERIFY(call.caller->remoteHold());
        QVERIFY(call.callee->localHold());
        hangUp(call);
    }

    // A peer's re-offer that adds a stream: the answer takes what it can
    // (the call's audio) and refuses the new one with port 0, and the
    // section stays refused in later offers and answers.
    void reofferAddingVideoRefusesTheNewStream()
    {
        Call call = testsupport::await(connectCall(*_devices, false, 440, 660), "connectCall", 30s);
        const QString same = testsupport::await(call.caller->createOffer(), "createOffer", 30s);
        // Just the text of this offer is wanted, as a base to extend. Rolling it back returns the
        // caller to the agreed state; the extended offer goes to the callee alone and the caller
        // learns nothing of it.
        call.caller->rollbackLocalOffer();
        const QString withVideo = same + QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\n"
                                                        "a=rtpmap:96 VP8/90000\r\na=sendrecv\r\na=mid:added\r\n");
        testsupport::await(call.callee->setRemoteDescription(SdpType::offer, withVideo), "re-offer", 30s);
        const auto a = sdp::Description::parse(testsupport::await(call.callee->createAnswer(), "answer", 30s));
        // An answer has as many sections as the offer, in the same order, so a stream that is not
        // wanted is refused with port 0 in its place and not left out. The mid is repeated so that
        // the peer can match the refusal to its section.
        QCOMPARE(a.media.size(), 2);
        QVERIFY(a.media[0].port() > 0);
        QCOMPARE(a.media[1].port(), 0);
        QCOMPARE(a.media[1].attribute(QStringLiteral("mid")), std::optional<QString>(QStringLiteral("added")));
        // A refused section has no transport and must not be listed in the group line. A missing
        // group line counts as empty and passes.
        QVERIFY(!a.sessionAttribute(QStringLiteral("group")).value_or(QString()).contains(QLatin1String("added")));
        QVERIFY(call.callee->sendingAudio());
        // The callee's own next offer keeps the refused section refused.
        const auto next = sdp::Description::parse(testsupport::await(call.callee->createOffer(), "createOffer", 30s));
        // The position of a section is fixed once it has been offered. Dropping the refused one
        // from later offers would leave the two sides counting sections differently.
        QCOMPARE(next.media.size(), 2);
        QCOMPARE(next.media[1].port(), 0);
        call.callee->rollbackLocalOffer();
        RemoteTone atCallee(call.callee.get());
        QVERIFY(atCallee.hears(440, 15, 20000));
        RemoteTone atCaller(call.caller.get());
        QVERIFY(atCaller.hears(660, 15, 20000));
        hangUp(call);
    }

    // A certificate's fingerprint with each hash function a description
    // may name, and the verdict on certificates that come before or after
    // the description.
    void peerCertificateCheckVerdicts()
    {
        using Check = gstmedia::PeerCertificateCheck;
        const QByteArray pem = gstmedia::newDtlsCertificatePem(); // the key as well: a peer's holds none
        QVERIFY(!pem.isEmpty());
        const QByteArray other = gstmedia::newDtlsCertificatePem();
        // Digest sizes in bytes. The text has two hex digits per byte and a colon between bytes,
        // so n bytes give 3n - 1 characters: 59 for SHA-1 and 95 for SHA-256. One name is in
        // capitals because hash names are matched without regard to case.
        const std::pair<const char *, int> sizes[] = {
            {"sha-1", 20}, {"sha-224", 28}, {"SHA-256", 32}, {"sha-384", 48}, {"sha-512", 64}};
        for (const auto &[hash, size] : sizes) {
            const QString f = gstmedia::certificateFingerprint(pem, QLatin1String(hash));
            QCOMPARE(f.size(), size * 3 - 1);
            QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:)*[0-9A-F]{2}$")).match(f).hasMatch());
        }
        QVERIFY(gstmedia::certificateFingerprint(pem, QStringLiteral("md5")).isEmpty());
        QVERIFY(gstmedia::certificateFingerprint(QByteArray(), QStringLiteral("sha-256")).isEmpty());
        // In lower case on purpose, while certificateFingerprint writes capitals: the comparison
        // must not depend on case.
        const sdp::Fingerprint ours{QStringLiteral("sha-256"),
                                    gstmedia::certificateFingerprint(pem, QStringLiteral("sha-256")).toLower()};
        const sdp::Fingerprint sha1{QStringLiteral("sha-1"),
                                    gstmedia::certificateFingerprint(pem, QStringLiteral("sha-1"))};
        const sdp::Fingerprint theirs{QStringLiteral("sha-256"),
                                      gstmedia::certificateFingerprint(other, QStringLiteral("sha-256"))};

        Check before;
        QCOMPARE(before.present(pem), Check::Verdict::pending);
        // One matching fingerprint in the list is enough. The first entry belongs to the other
        // certificate and fails, and the second one decides.
        QCOMPARE(before.expect({theirs, ours}), Check::Verdict::accepted);
        QCOMPARE(before.present(pem), Check::Verdict::accepted); // a second transport
        Check after;
        // Here the description comes first. There is no verdict until a certificate is there too,
        // and its digest is then made with the hash that the description names, SHA-1 in this
        // case.
        QCOMPARE(after.expect({sha1}), Check::Verdict::pending);
        QCOMPARE(after.verdict(), Check::Verdict::pending);
        QCOMPARE(after.present(pem), Check::Verdict::accepted);
        // A wrong certificate after an accepted one still turns the verdict, and from then on even
        // the right one is refused. Only a reset brings the check back to pending.
        QCOMPARE(after.present(other), Check::Verdict::refused);
        QCOMPARE(after.present(pem), Check::Verdict::refused); // for good
        after.reset();
        QCOMPARE(after.verdict(), Check::Verdict::pending);
        Check wrong;
        QCOMPARE(wrong.present(other), Check::Verdict::pending);
        QCOMPARE(wrong.expect({ours}), Check::Verdict::refused);
        Check none;
        QCOMPARE(none.expect({ours}), Check::Verdict::pending);
        // An empty certificate counts as a failed one as soon as a fingerprint is expected; it
        // does not leave the check pending.
        QCOMPARE(none.present(QByteArray()), Check::Verdict::refused);
        Check unknownHash;
        QCOMPARE(unknownHash.expect({{QStringLiteral("md5"), QStringLiteral("00:11")}}), Check::Verdict::pending);
        // A description whose only fingerprint uses an unsupported hash cannot vouch for a
        // certificate, so the result is a refusal and not a check that is skipped.
        QCOMPARE(unknownHash.present(pem), Check::Verdict::refused);
    }

    // The certificate a side presents in the DTLS handshake against the
    // a=fingerprint of its description (RFC 5763 5, RFC 8842 5): a
    // description altered on its way fails the media of the side that took
    // it, and nothing crosses either way; one as it was sent, in whatever
    // case, connects.
    void peerCertificateIsCheckedAgainstItsFingerprint_data()
    {
        QTest::addColumn<QString>("altered"); // "offer", "answer" or "" (neither)
        QTest::addColumn<bool>("lowerCase");
        QTest::newRow("the offer's fingerprint altered") << QStringLiteral("offer") << false;
        QTest::newRow("the answer's fingerprint altered") << QStringLiteral("answer") << false;
        QTest::newRow("as sent") << QString() << false;
        QTest::newRow("as sent, in lower case") << QString() << true;
    }

    void peerCertificateIsCheckedAgainstItsFingerprint()
    {
        QFETCH(QString, altered);
        QFETCH(bool, lowerCase);
        // Made before the call so that it collects what the connections print from their start.
        // The rows read it in opposite ways: the mismatch message must appear for an altered
        // description and must be missing for one as sent.
        const console::Capture console;
        Call call = unnegotiatedCall(*_devices, false, 440, 660);
        // Plays the part of the signalling path: returns the description as it would arrive,
        // altered or in lower case if the row says so. An empty result means that no SHA-256
        // fingerprint was found, and the callers check for that so a row cannot pass without
        // having altered something.
        auto carried = [&](const QString &text, const char *which) {
            QString out = text;
            // The first group runs greedily up to the last byte of the fingerprint and the second
            // one takes that byte, held in place by the carriage return. In a line ending in
            // "AB:3F" they hold everything through "AB:" and then "3F".
            static const QRegularExpression fingerprint(
                QStringLiteral("(a=fingerprint:sha-256 [0-9A-Fa-f:]*)([0-9A-Fa-f]{2})\r"));
            const auto m = fingerprint.match(out);
            if (!m.hasMatch())
                return QString();
            // Swaps the last byte for 00, or for 01 if it was 00 already, so the result differs
            // from the original in every case and keeps its length and form.
            if (altered == QLatin1String(which))
                out.replace(m.captured(0), m.captured(1) + (m.captured(2) == QLatin1String("00") ? "01" : "00") + "\r");
            // Searches for the matched text as it was before any alteration. The data rows do not
            // combine the two changes, so that text is still there.
            if (lowerCase)
                out.replace(m.captured(0), m.captured(0).toLower());
            return out;
        };
        call.offer = await(call.caller->createOffer(), "offer", 30s);
        const QString offer = carried(call.offer, "offer");
        QVERIFY(!offer.isEmpty());
        await(call.callee->setRemoteDescription(SdpType::offer, offer), "the callee takes the offer", 30s);
        call.answer = await(call.callee->createAnswer(), "answer", 30s);
        const QString answer = carried(call.answer, "answer");
        QVERIFY(!answer.isEmpty());
        await(call.caller->setRemoteDescription(SdpType::answer, answer), "the caller takes the answer", 30s);

        if (altered.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(call.caller->connectionState(), PeerConnectionState::connected, 15000);
            QTRY_COMPARE_WITH_TIMEOUT(call.callee->connectionState(), PeerConnectionState::connected, 15000);
            RemoteTone atCallee(call.callee.get());
            QVERIFY(atCallee.hears(440, 15, 20000));
            RemoteTone atCaller(call.caller.get());
            QVERIFY(atCaller.hears(660, 15, 20000));
            QVERIFY(!console.contains(QStringLiteral("a=fingerprint")));
            hangUp(call);
            return;
        }
        // The side that received the altered text is the one whose check must fail: the callee for
        // an altered offer, the caller for an altered answer. The other side holds a true
        // fingerprint, so what is asserted for it is that no audio reaches it.
        PeerConnection *checking = altered == QLatin1String("offer") ? call.callee.get() : call.caller.get();
        PeerConnection *other = checking == call.callee.get() ? call.caller.get() : call.callee.get();
        QTRY_COMPARE_WITH_TIMEOUT(checking->connectionState(), PeerConnectionState::failed, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(console.contains(QStringLiteral("does not match the a=fingerprint")), 5000);
        // webrtcbin's own handshake completes: the failure stays, and no
        // media go either way meanwhile.
        testsupport::expectQuietFor(1500ms);
        QCOMPARE(checking->connectionState(), PeerConnectionState::failed);
        QCOMPARE(checking->stats().audioPacketsSent, quint64(0));
        QCOMPARE(checking->stats().audioPacketsReceived, quint64(0));
        QCOMPARE(other->stats().audioPacketsReceived, quint64(0));
        QVERIFY(!checking->remoteStream());
        // No key material on the console.
        QVERIFY(!console.text().contains(QLatin1String("BEGIN")));
        hangUp(call);
    }

    // A peer's ICE restart with a new DTLS certificate (a new association,
    // RFC 8842 5): the callee takes it on a session made anew with the same
    // capture, and the media flow both ways again with the peer's new
    // transport. (One that keeps its certificate restarts ICE on the
    // session as it is: the browser rows show it.)
    void iceRestartKeepsTheCallsMedia()
    {
        Call call = testsupport::await(connectCall(*_devices, false, 440, 660), "connectCall", 30s);
        {
            RemoteTone atCallee(call.callee.get());
            QVERIFY(atCallee.hears(440, 15, 20000));
        }
        const std::shared_ptr<MediaStream> remoteBefore = call.callee->remoteStream();
        const MediaStats before = call.callee->stats();
        // The peer after its change of network: the old transport is gone,
        // the new one offers the same media with new credentials.
        call.caller->close();
        auto moved = _devices->createPeerConnection(loopbackConfig());
        moved->addStream(call.callerMedia);
        QElapsedTimer gap;
        gap.start();
        // A connection of its own has a certificate, and so a fingerprint,
        // of its own: the callee's new session is made for it, and checks
        // the handshake against it.
        const QString restart = testsupport::await(moved->createOffer(), "moved->createOffer", 30s);
        // The premise of the test: a different fingerprint means a different certificate, and
        // thereby a new DTLS association. With the same one, the callee would not need a session
        // made anew.
        QVERIFY(sdp::Description::parse(restart).media[0].attribute(QStringLiteral("fingerprint")) !=
                sdp::Description::parse(call.offer).media[0].attribute(QStringLiteral("fingerprint")));
        testsupport::await(call.callee->setRemoteDescription(SdpType::offer, restart), "restart offer", 30s);
        const QString answer = testsupport::await(call.callee->createAnswer(), "restart answer", 30s);
        testsupport::await(moved->setRemoteDescription(SdpType::answer, answer), "moved->setRemoteDescription", 30s);

        const auto first = sdp::Description::parse(call.answer);
        const auto now = sdp::Description::parse(answer);
        // New ICE credentials and a new fingerprint show that the callee did build another session
        // and did not answer from the old one.
        QVERIFY(now.iceUfrag() != first.iceUfrag());
        QVERIFY(now.media[0].attribute(QStringLiteral("fingerprint")) !=
                first.media[0].attribute(QStringLiteral("fingerprint")));
        QCOMPARE(now.session.value(1).section(QLatin1Char(' '), 1, 1),
                 first.session.value(1).section(QLatin1Char(' '), 1, 1)); // the same origin
        RemoteTone atMoved(moved.get());
        QVERIFY(atMoved.hears(660, 15, 20000));
        // The same remote stream, with the new session's track.
        QCOMPARE(call.callee->remoteStream(), remoteBefore);
        // The new session's track must take the place of the old one. A second track here would
        // mean that the ended one had been left in the stream.
        QCOMPARE(remoteBefore->getAudioTracks().size(), 1);
        RemoteTone atCallee(remoteBefore);
        QVERIFY(atCallee.hears(440, 15, 20000));
        // Reported for information, with no limit set. The time covers the whole negotiation and
        // both tone measurements, so it is longer than the actual break in the audio.
        qInfo("audio both ways again %lld ms after the restart offer was made", gap.elapsed());
        // Statistics count on.
        QVERIFY(call.callee->stats().audioPacketsSent > before.audioPacketsSent);
        // The totals have to carry over from the old session to the new one. Counters that began
        // again at zero could fall below the values taken before the restart.
        QVERIFY(call.callee->stats().audioPacketsReceived > before.audioPacketsReceived);
        moved->close();
        call.callee->close();
        call.callerMedia->dispose();
        call.calleeMedia->dispose();
    }

    // Whatever ran before, nothing of it is left.
    void cleanupTestCase()
    {
        // The devices go first, so that what they hold themselves does not count as a leftover.
        // Both totals must then reach zero for the whole run.
        _devices.reset();
        QTRY_COMPARE_WITH_TIMEOUT(gstmedia::GstMediaDevices::livePipelines(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(liveElements(), 0, 10000);
    }

private:
    // Runs f and gives the name of the MediaError it throws, or an empty string if it returns
    // normally, which then fails the comparison with the expected name. Exceptions of other types
    // pass through to the test.
    static QString errorName(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const MediaError &e) {
            return e.name();
        }
        return {};
    }

    // Ends the connections before the captures that feed them. All four pointers must be set. The
    // captures are finished for good afterwards, so a test that goes on using one closes the
    // connections itself.
    static void hangUp(Call &call)
    {
        call.caller->close();
        call.callee->close();
        call.callerMedia->dispose();
        call.calleeMedia->dispose();
    }

    // Made in initTestCase and released in cleanupTestCase, and not by the destructor, so that the
    // final counts are taken after it has gone.
    std::unique_ptr<gstmedia::GstMediaDevices> _devices;
};

// The class with Q_OBJECT is defined in a source file, so the output of moc has to be included
// below for its meta-object, through which Qt Test finds the slots.
QUORVEL_TEST_MAIN(TestMediaCall)
#include "tst_media_call.moc"
