#include "tests/media/media_test_util.h"
#include "tests/support/test_main.h"
#include "platform/media/sdp.h"
#include "platform/media/video_renderer.h"

#include <QCoro/QCoroTask>

using namespace platform;
using namespace mediatest;

class TestMediaCall final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Counts the GStreamer elements alive, for the teardown check.
        qputenv("GST_TRACERS", "leaks(filters=GstElement)");
        _devices = std::make_unique<gstmedia::GstMediaDevices>(testOptions());
    }

    void toneCrossesBothWays()
    {
        Call call = await(connectCall(*_devices, false, 440, 660));
        RemoteTone atCaller(call.caller.get());
        RemoteTone atCallee(call.callee.get());
        QVERIFY2(atCallee.hears(440, 15, 20000), qPrintable(QString::number(atCallee.meter().peak().frequency)));
        QVERIFY2(atCaller.hears(660, 15, 20000), qPrintable(QString::number(atCaller.meter().peak().frequency)));
        hangUp(call);
    }

    void videoDeliversFramesOfThePatternSize()
    {
        Call call = await(connectCall(*_devices, true, 440, 660));
        QVERIFY(sdp::hasVideo(call.offer));
        QVERIFY(sdp::hasVideo(call.answer));
        VideoRenderer atCaller;
        VideoRenderer atCallee;
        await(atCaller.initialize());
        QTRY_VERIFY_WITH_TIMEOUT(call.caller->remoteStream() && call.callee->remoteStream(), 20000);
        atCaller.setSrcObject(call.caller->remoteStream());
        atCallee.setSrcObject(call.callee->remoteStream());
        QTRY_VERIFY_WITH_TIMEOUT(atCaller.hasFrame() && atCallee.hasFrame(), 20000);
        QCOMPARE(atCaller.videoSize(), QSize(320, 240));
        QCOMPARE(atCallee.videoSize(), QSize(320, 240));
        qInfo() << call.caller->stats().videoPacketsReceived << call.callee->stats().videoPacketsSent;
        RemoteTone tone(call.caller.get());
        QVERIFY(tone.hears(660, 15, 20000));
        atCaller.dispose();
        atCallee.dispose();
        QVERIFY(!atCaller.hasFrame());
        hangUp(call);
    }

    void dtmfArrivesAsTelephoneEventsInOrder()
    {
        Call call = await(connectCall(*_devices, false, 440, 660));
        RemoteTone atCallee(call.callee.get());
        QVERIFY(atCallee.hears(440, 15, 20000)); // media flow before the digits go
        QList<int> events;
        connect(call.callee.get(), &PeerConnection::telephoneEventReceived, this, [&](int e) { events.append(e); });
        QVERIFY(call.caller->canInsertDtmf());
        QVERIFY(!call.caller->insertDtmf(QStringLiteral("12x"))); // not a tone: nothing is queued
        QVERIFY(call.caller->insertDtmf(QStringLiteral("1234#*"), 80, 60));
        QVERIFY(call.caller->insertDtmf(QStringLiteral("00")));
        const QList<int> expected{1, 2, 3, 4, 11, 10, 0, 0};
        QTRY_COMPARE_WITH_TIMEOUT(events.size(), expected.size(), 20000);
        QCOMPARE(events, expected);
        QVERIFY(call.caller->stats().telephoneEventPacketsSent > 0);
        QCOMPARE(call.caller->stats().telephoneEventPacketsSent, call.callee->stats().telephoneEventPacketsReceived);
        // Audio carries on after the digits.
        RemoteTone again(call.callee.get());
        QVERIFY(again.hears(440, 15, 20000));
        hangUp(call);
    }

    void holdStopsTheHeldSidesMedia()
    {
        Call call = await(connectCall(*_devices, false, 440, 660));
        {
            RemoteTone atCaller(call.caller.get());
            QVERIFY(atCaller.hears(660, 15, 20000));
        }
        call.caller->setLocalHold(true);
        const QString holdOffer = await(call.caller->createOffer());
        QVERIFY(holdOffer.contains(QLatin1String("a=sendonly")));
        await(call.callee->setRemoteDescription(SdpType::offer, holdOffer));
        const QString holdAnswer = await(call.callee->createAnswer());
        QVERIFY(holdAnswer.contains(QLatin1String("a=recvonly")));
        await(call.caller->setRemoteDescription(SdpType::answer, holdAnswer));
        QVERIFY(call.callee->remoteHold());
        QVERIFY(!call.callee->sendingAudio());
        QVERIFY(call.caller->sendingAudio());
        QVERIFY(!call.callee->canInsertDtmf());

        QTest::qWait(500); // what was on the way arrives
        const MediaStats before = call.caller->stats();
        const quint64 calleeSent = call.callee->stats().audioPacketsSent;
        RemoteTone stillHeard(call.callee.get());
        QVERIFY(stillHeard.hears(440, 15, 20000)); // the holder still sends
        QTest::qWait(500);
        QCOMPARE(call.callee->stats().audioPacketsSent, calleeSent);
        QCOMPARE(call.caller->stats().audioPacketsReceived, before.audioPacketsReceived);
        QVERIFY(call.caller->stats().audioPacketsSent > before.audioPacketsSent);

        // Resume: the held side sends again.
        call.caller->setLocalHold(false);
        const QString resumeOffer = await(call.caller->createOffer());
        QVERIFY(resumeOffer.contains(QLatin1String("a=sendrecv")));
        await(call.callee->setRemoteDescription(SdpType::offer, resumeOffer));
        const QString resumeAnswer = await(call.callee->createAnswer());
        await(call.caller->setRemoteDescription(SdpType::answer, resumeAnswer));
        QVERIFY(call.callee->sendingAudio());
        QVERIFY(!call.callee->remoteHold());
        RemoteTone resumed(call.caller.get());
        QVERIFY(resumed.hears(660, 15, 20000));
        hangUp(call);
    }

    void hangUpFreesEveryElement()
    {
        {
            Call call = await(connectCall(*_devices, true, 440, 660));
            VideoRenderer renderer;
            QTRY_VERIFY_WITH_TIMEOUT(call.callee->remoteStream() != nullptr, 20000);
            renderer.setSrcObject(call.callee->remoteStream());
            VideoRenderer local;
            local.setSrcObject(call.callerMedia);
            QTRY_VERIFY_WITH_TIMEOUT(renderer.hasFrame() && local.hasFrame(), 20000);
            QVERIFY(gstmedia::GstMediaDevices::livePipelines() >= 6);
            hangUp(call);
            QVERIFY(!renderer.hasFrame());
        }
        QTRY_COMPARE_WITH_TIMEOUT(gstmedia::GstMediaDevices::livePipelines(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(liveElements(), 0, 10000);
    }

private:
    static void hangUp(Call &call)
    {
        call.caller->close();
        call.callee->close();
        call.callerMedia->dispose();
        call.calleeMedia->dispose();
    }

    std::unique_ptr<gstmedia::GstMediaDevices> _devices;
};

QUORVEL_TEST_MAIN(TestMediaCall)
#include "tst_media_call.moc"
