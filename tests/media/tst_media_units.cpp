/*
 * Checks the media helpers on literal text, literal bytes and generated samples, so each result is
 * repeatable without a device or a connection. A slot with a twin ending in _data runs once per
 * table row: the twin names the columns and adds the rows, and QFETCH reads the current row by
 * column name, so name and type must agree in both. The SDP cases parse a text, change the parsed
 * copy and compare the lines it holds. The telephone-event cases go packet by packet, where call
 * order and timestamps decide the result. No slot leaves state for another.
 */
#include "platform/media/media_types.h"
#include "platform/media/peer_connection.h"
#include "platform/media/rtp_dtmf.h"
#include "platform/media/sdp.h"
#include "platform/media/tone_analysis.h"
#include "tests/support/test_main.h"

#include <cmath>
#include <numbers>

using namespace platform;

namespace {

// One text serves several cases: OPUS in capitals tests lookup without regard to case, and the
// video section sits on port 0 with a=bundle-only, which tells it from a refused one. The
// session's group names both mids. Lines end in CRLF because the round trips compare the whole
// text.
const char *const kOffer = "v=0\r\n"
                           "o=- 42 7 IN IP4 0.0.0.0\r\n"
                           "s=-\r\n"
                           "t=0 0\r\n"
                           "a=group:BUNDLE audio0 video1\r\n"
                           "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\n"
                           "c=IN IP4 0.0.0.0\r\n"
                           "a=ice-ufrag:abcd\r\n"
                           "a=ice-pwd:secretsecretsecret\r\n"
                           "a=rtpmap:111 OPUS/48000/2\r\n"
                           "a=fmtp:111 sprop-stereo=0\r\n"
                           "a=sendrecv\r\n"
                           "a=mid:audio0\r\n"
                           "m=video 0 UDP/TLS/RTP/SAVPF 96\r\n"
                           "a=bundle-only\r\n"
                           "a=rtpmap:96 VP8/90000\r\n"
                           "a=mid:video1\r\n";

// Sample i has the phase 2π·hz·i/rate and is cut toward zero to 16 bits, so the amplitude must
// stay within 32767. At the default rate 9600 samples are 200 ms: 440 Hz makes 88 whole cycles in
// them, 1633 Hz makes 326.6.
std::vector<qint16> sine(double hz, int count, double amplitude = 10000, int rate = 48000)
{
    std::vector<qint16> out(count);
    for (int i = 0; i < count; ++i)
        out[i] = qint16(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    return out;
}

} // namespace

// The pure parts of the media layer: descriptions, telephone-events, tone
// measurement and constraints.
class TestMediaUnits final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sdpRoundTripKeepsUnknownLines()
    {
        const auto d = sdp::Description::parse(QString::fromLatin1(kOffer));
        QCOMPARE(d.media.size(), 2);
        QCOMPARE(d.toString(), QString::fromLatin1(kOffer));
        // Bare LF line ends are read too, and written as CRLF.
        const QString lf = QString::fromLatin1(kOffer).replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QCOMPARE(sdp::Description::parse(lf).toString(), QString::fromLatin1(kOffer));
    }

    void sdpRejectsWhatIsNotADescription_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("no version first") << QStringLiteral("o=- 1 1 IN IP4 0.0.0.0\r\nv=0\r\n");
        QTest::newRow("not sdp") << QStringLiteral("hello world");
        QTest::newRow("line without =") << QStringLiteral("v=0\r\nm audio\r\n");
    }
    void sdpRejectsWhatIsNotADescription()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(MediaError, sdp::Description::parse(text));
        QVERIFY(!sdp::hasVideo(text));
    }

    void sdpDirections_data()
    {
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("media");
        QTest::addColumn<int>("expected");
        QTest::newRow("none: sendrecv") << QString() << QString() << int(MediaDirection::sendrecv);
        QTest::newRow("media level") << QString() << QStringLiteral("a=sendonly") << int(MediaDirection::sendonly);
        QTest::newRow("session level") << QStringLiteral("a=inactive") << QString() << int(MediaDirection::inactive);
        // The nearer level wins: inactive for the session and recvonly for the section give
        // recvonly. The rows above cover the default of sendrecv and each level alone.
        QTest::newRow("media overrides session")
            << QStringLiteral("a=inactive") << QStringLiteral("a=recvonly") << int(MediaDirection::recvonly);
    }
    void sdpDirections()
    {
        QFETCH(QString, session);
        QFETCH(QString, media);
        QFETCH(int, expected);
        QString text = QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n");
        if (!session.isEmpty())
            text += session + QStringLiteral("\r\n");
        text += QStringLiteral("m=audio 9 RTP/AVP 0\r\n");
        if (!media.isEmpty())
            text += media + QStringLiteral("\r\n");
        auto d = sdp::Description::parse(text);
        QCOMPARE(int(d.direction(0)), expected);
        d.setDirection(0, MediaDirection::sendonly);
        QCOMPARE(d.direction(0), MediaDirection::sendonly);
        d.normaliseDirections();
        QCOMPARE(d.direction(0), MediaDirection::sendrecv);
        QVERIFY(!d.toString().contains(QLatin1String("inactive")));
    }

    void sdpSetDirectionLeavesOneAttribute()
    {
        auto d = sdp::Description::parse(QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio 9 "
                                                        "RTP/AVP 0\r\na=sendonly\r\na=x\r\na=inactive\r\n"));
        // The section holds two direction attributes that contradict each other. The new one
        // stands where the first was, the second is dropped, and a=x, which is no direction,
        // stays.
        d.setDirection(0, MediaDirection::recvonly);
        QCOMPARE(d.media[0].lines, QStringList({QStringLiteral("m=audio 9 RTP/AVP 0"), QStringLiteral("a=recvonly"),
                                                QStringLiteral("a=x")}));
    }

    void sdpPayloadTypesAndTelephoneEvent()
    {
        auto d = sdp::Description::parse(QString::fromLatin1(kOffer));
        sdp::Media &audio = d.media[0];
        // A match needs the encoding name, in any case, and the clock rate: opus finds OPUS/48000
        // as 111, while the same name at 8000 gives -1.
        QCOMPARE(audio.payloadType(QStringLiteral("opus"), 48000), 111);
        QCOMPARE(audio.payloadType(QStringLiteral("opus"), 8000), -1);
        QCOMPARE(audio.payloadType(QStringLiteral("telephone-event"), 48000), -1);
        // The argument is the preferred number. 111 is taken in this section, so 96 comes back
        // although the video section uses it: numbers are counted per section. 101 is free and is
        // returned as it is.
        QCOMPARE(audio.freeDynamicPayloadType(111), 96);
        QCOMPARE(audio.freeDynamicPayloadType(101), 101);
        audio.addFormat(101, QStringLiteral("telephone-event/48000"), QStringLiteral("0-16"));
        QCOMPARE(audio.formats(), QStringList({QStringLiteral("111"), QStringLiteral("101")}));
        QCOMPARE(audio.payloadType(QStringLiteral("TELEPHONE-EVENT"), 48000), 101);
        // Beside the other formats, before the remaining attributes.
        const qsizetype at = audio.lines.indexOf(QStringLiteral("a=rtpmap:101 telephone-event/48000"));
        QCOMPARE(audio.lines.value(at - 1), QStringLiteral("a=fmtp:111 sprop-stereo=0"));
        QCOMPARE(audio.lines.value(at + 1), QStringLiteral("a=fmtp:101 0-16"));
        // An rtpmap for a payload type the m= line does not list does not count.
        auto stray = sdp::Description::parse(QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\nm=audio "
                                                            "9 RTP/AVP 0\r\na=rtpmap:101 telephone-event/48000\r\n"));
        QCOMPARE(stray.media[0].payloadType(QStringLiteral("telephone-event"), 48000), -1);
    }

    void sdpBundleOnlyIsNotRejected()
    {
        const auto d = sdp::Description::parse(QString::fromLatin1(kOffer));
        // Port 0 alone means a refused section; with a=bundle-only it means that the section
        // shares another one's transport. Removing that one line from the text flips both
        // rejected() and hasVideo().
        QCOMPARE(d.media[1].port(), 0);
        QVERIFY(!d.media[1].rejected());
        QVERIFY(sdp::hasVideo(QString::fromLatin1(kOffer)));
        QString rejected = QString::fromLatin1(kOffer).remove(QStringLiteral("a=bundle-only\r\n"));
        QVERIFY(!sdp::hasVideo(rejected));
        QVERIFY(sdp::Description::parse(rejected).media[1].rejected());
        QVERIFY(!sdp::hasVideo(QString::fromLatin1(kOffer).section(QStringLiteral("m=video"), 0, 0)));
    }

    void sdpCredentialsAndSessionAttributes()
    {
        auto d = sdp::Description::parse(QString::fromLatin1(kOffer));
        QCOMPARE(d.iceUfrag(), QStringLiteral("abcd"));
        d.removeSessionAttributes(QStringLiteral("group"));
        QVERIFY(!d.sessionAttribute(QStringLiteral("group")));
    }

    // Which a=fingerprint lines name the certificate a peer's DTLS
    // handshake is checked against.
    void sdpDtlsFingerprints_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // "hash value"
        const QString head = QStringLiteral("v=0\r\no=- 1 1 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n");
        const QString audio = QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\n");
        const QString video = QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n");
        const QString refused = QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n");
        QTest::newRow("a section's own") << head + audio + QStringLiteral("a=fingerprint:sha-256 AB:CD\r\n")
                                         << QStringList{QStringLiteral("sha-256 AB:CD")};
        // The hash name is folded to small letters and the blanks around the value go, but the
        // value keeps its case: "SHA-256  ab:cd " is read as sha-256 and ab:cd.
        QTest::newRow("the session's, for a section without its own")
            << head + QStringLiteral("a=fingerprint:SHA-256  ab:cd \r\n") + audio
            << QStringList{QStringLiteral("sha-256 ab:cd")};
        QTest::newRow("several hash functions")
            << head + audio + QStringLiteral("a=fingerprint:sha-1 01:02\r\na=fingerprint:sha-512 03:04\r\n")
            << QStringList{QStringLiteral("sha-1 01:02"), QStringLiteral("sha-512 03:04")};
        // The tag is the first mid in the group line, not the first section: v is listed first, so
        // the second section's BB:BB counts and the audio section's AA:AA does not.
        QTest::newRow("BUNDLE: the tagged section's alone")
            << head + QStringLiteral("a=group:BUNDLE v a\r\n") + audio +
                   QStringLiteral("a=mid:a\r\na=fingerprint:sha-256 AA:AA\r\n") + video +
                   QStringLiteral("a=mid:v\r\na=fingerprint:sha-256 BB:BB\r\n")
            << QStringList{QStringLiteral("sha-256 BB:BB")};
        // Without a group each accepted section has a transport of its own, so the fingerprints
        // are gathered in section order. The last section is on port 0 and its CC:CC is skipped.
        QTest::newRow("no BUNDLE: every section's, a refused one's left out")
            << head + audio + QStringLiteral("a=fingerprint:sha-256 AA:AA\r\n") + video +
                   QStringLiteral("a=fingerprint:sha-256 BB:BB\r\n") + refused +
                   QStringLiteral("a=fingerprint:sha-256 CC:CC\r\n")
            << QStringList{QStringLiteral("sha-256 AA:AA"), QStringLiteral("sha-256 BB:BB")};
        QTest::newRow("one without a value is none")
            << head + audio + QStringLiteral("a=fingerprint:sha-256\r\n") << QStringList{};
    }

    void sdpDtlsFingerprints()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QStringList got;
        for (const sdp::Fingerprint &f : sdp::dtlsFingerprints(sdp::Description::parse(text)))
            got.append(f.hash + QLatin1Char(' ') + f.value);
        QCOMPARE(got, expected);
    }

    void dtmfPayload()
    {
        // Byte 0 is the event, byte 1 the end bit 0x80 with the volume in its low bits, bytes 2
        // and 3 the duration, high byte first: 0x80 | 10 is 0x8a, and 0x0320 splits into 03 20.
        // The length 4 is given because a payload may contain a zero byte, as the next one does,
        // where a C string would end.
        QCOMPARE(dtmf::eventPayload(11, true, 10, 0x0320), QByteArray("\x0b\x8a\x03\x20", 4));
        QCOMPARE(dtmf::eventPayload(5, false, 63, 160), QByteArray("\x05\x3f\x00\xa0", 4));
        QCOMPARE(dtmf::eventCode(QLatin1Char('#')), 11);
        QCOMPARE(dtmf::eventCode(QLatin1Char('*')), 10);
        QCOMPARE(dtmf::eventCode(QLatin1Char('d')), 15);
        QCOMPARE(dtmf::eventCode(QLatin1Char('x')), -1);
        QCOMPARE(dtmfToneName(11), QStringLiteral("#"));
        QCOMPARE(dtmfToneName(16), QString());
    }

    // A 100 ms tone over 20 ms packets: five event packets (the first marked,
    // the last three carrying the end bit and the full duration), then the
    // gap as audio, then the next tone with a new timestamp.
    void dtmfSenderReplacesPacketsInOrder()
    {
        dtmf::Sender sender;
        // One character that is no tone refuses the whole string: the valid 1 before it is not
        // queued either, and the sender stays idle.
        QVERIFY(!sender.enqueue(QStringLiteral("1x"), 100, 70, 48000));
        QVERIFY(sender.idle());
        QVERIFY(sender.enqueue(QStringLiteral("19"), 100, 70, 48000));
        struct Seen {
            bool replaced;
            bool marker;
            quint32 ts;
            int event;
            bool end;
            int duration;
        };
        QList<Seen> seen;
        quint32 ts = 1000;
        // Timestamps advance by 960, which is 20 ms at 48000 Hz. The bound of 40 packets, 800 ms,
        // ends the loop if the sender never falls idle; the idle() check after the loop tells the
        // two endings apart.
        for (int i = 0; i < 40 && !sender.idle(); ++i, ts += 960) {
            const auto p = sender.process(ts, 960);
            Seen s{p.replace, p.marker, p.timestamp, -1, false, 0};
            if (p.replace) {
                s.event = uchar(p.payload[0]);
                s.end = uchar(p.payload[1]) & 0x80;
                // The casts to uchar matter where char is signed: 4800 is 0x12c0, and a
                // sign-extended 0xc0 would turn the whole result negative.
                s.duration = (uchar(p.payload[2]) << 8) | uchar(p.payload[3]);
            }
            seen.append(s);
        }
        QVERIFY(sender.idle());
        // First tone: packets 0..6 (4 running, 3 end), timestamps of the start.
        for (int i = 0; i < 7; ++i) {
            QVERIFY2(seen[i].replaced, qPrintable(QString::number(i)));
            QCOMPARE(seen[i].event, 1);
            QCOMPARE(seen[i].ts, 1000u);
            QCOMPARE(seen[i].marker, i == 0);
            QCOMPARE(seen[i].end, i >= 4);
        }
        QCOMPARE(seen[0].duration, 960);
        // 100 ms are 4800 samples, five packets of 960. The fifth packet, index 4, is therefore
        // the first to carry the end bit, and two repeats with the same duration follow it.
        QCOMPARE(seen[4].duration, 4800);
        QCOMPARE(seen[6].duration, 4800);
        // The gap (70 ms after the tone's 100 ms) passes audio.
        int next = 7;
        while (next < seen.size() && !seen[next].replaced)
            ++next;
        QVERIFY(next > 7);
        QCOMPARE(seen[next].event, 9);
        QVERIFY(seen[next].marker);
        // Tone and gap take 4800 + 3360 samples from 1000 on, so 9160 is the earliest start.
        // Packets fall on 1000 + 960k, and the first one past that is k = 9, at 9640.
        QVERIFY(seen[next].ts >= 1000u + 4800u + 3360u);
    }

    void dtmfPauseAndClear()
    {
        dtmf::Sender sender;
        QVERIFY(sender.enqueue(QStringLiteral(",5"), 100, 70, 48000));
        quint32 ts = 0;
        int audioBefore = 0;
        // The first replaced packet belongs to the 5 and has already been taken from the sender
        // when the loop ends, so clear() below acts on a tone under way.
        while (!sender.process(ts, 960).replace) {
            ++audioBefore;
            ts += 960;
            QVERIFY(audioBefore < 200);
        }
        QCOMPARE(audioBefore, 100); // 2 s of 20 ms packets
        sender.clear();
        QVERIFY(sender.idle());
        QVERIFY(!sender.process(ts + 960, 960).replace);
    }

    void dtmfReceiverReportsEachEventOnce()
    {
        dtmf::Receiver receiver;
        const QByteArray start = dtmf::eventPayload(3, false, 10, 160);
        const QByteArray end = dtmf::eventPayload(3, true, 10, 800);
        auto feed = [&](quint32 ts, const QByteArray &p) {
            return receiver.feed(ts, reinterpret_cast<const uchar *>(p.constData()), p.size());
        };
        // An event is reported at its first packet, without waiting for the end bit, and is
        // remembered by its timestamp: the further packets at 100, start or end, report nothing.
        QCOMPARE(feed(100, start), std::optional<int>(3));
        QCOMPARE(feed(100, start), std::nullopt);
        QCOMPARE(feed(100, end), std::nullopt);
        QCOMPARE(feed(100, end), std::nullopt);
        // The same digit again is a new event (new timestamp), even when only its end arrived.
        QCOMPARE(feed(2000, end), std::optional<int>(3));
        QCOMPARE(feed(3000, QByteArray("\x03", 1)), std::nullopt);                  // too short
        QCOMPARE(feed(3000, dtmf::eventPayload(20, false, 10, 160)), std::nullopt); // not a tone
        QCOMPARE(receiver.feed(4000, nullptr, 4), std::nullopt);
    }

    void toneMeasurement_data()
    {
        QTest::addColumn<double>("hz");
        QTest::newRow("440") << 440.0;
        QTest::newRow("660") << 660.0;
        QTest::newRow("1633") << 1633.0;
    }
    void toneMeasurement()
    {
        QFETCH(double, hz);
        const auto s = sine(hz, 9600);
        const auto p = tone::dominant(s.data(), s.size(), 48000);
        QVERIFY2(std::abs(p.frequency - hz) <= 5, qPrintable(QString::number(p.frequency)));
        QVERIFY(p.share > 0.9);
        // A sine of amplitude A has an rms of A/√2, here about 7071, so values from about 6971 to
        // 7171 pass.
        QVERIFY(std::abs(p.rms - 10000 / std::sqrt(2.0)) < 100);
    }

    void toneMeterSilenceAndNoise()
    {
        tone::Meter meter(4800);
        QVERIFY(!meter.full());
        meter.feed({std::vector<qint16>(4800, 0), 48000});
        QVERIFY(meter.full());
        QCOMPARE(meter.peak().frequency, 0.0);
        // Pseudo-random noise has no dominant share.
        std::vector<qint16> noise(4800);
        quint32 x = 12345;
        for (auto &v : noise) {
            // Unsigned arithmetic wraps modulo 2^32, so the fixed seed gives the same sequence on
            // each run. The sample is taken from bits 16 to 30, 0 to 32767, and shifted to -16384
            // to 16383 so that it centres on zero.
            x = x * 1103515245 + 12345;
            v = qint16((x >> 16) & 0x7fff) - 16384;
        }
        meter.feed({noise, 48000});
        QVERIFY(meter.peak().share < 0.2);
        QCOMPARE(meter.samplesSeen(), quint64(9600));
    }

    void constraintsFromJson_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("video");
        QTest::addColumn<QString>("videoDevice");
        QTest::newRow("audio only") << R"({"audio": true, "video": false})" << true << false << QString();
        QTest::newRow("video missing") << R"({"audio": true})" << true << false << QString();
        QTest::newRow("video object") << R"({"audio": true, "video": {"facingMode": "user"}})" << true << true
                                      << QString();
        // A kind that the JSON does not name is not requested, so audio is false here; an object
        // in place of true counts as a request.
        QTest::newRow("device id") << R"({"video": {"deviceId": "cam-2"}})" << false << true << "cam-2";
        QTest::newRow("exact device id") << R"({"video": {"deviceId": {"exact": "cam-3"}}})" << false << true
                                         << "cam-3";
    }
    void constraintsFromJson()
    {
        QFETCH(QString, json);
        QFETCH(bool, audio);
        QFETCH(bool, video);
        QFETCH(QString, videoDevice);
        const auto c = MediaConstraints::fromJson(nlohmann::ordered_json::parse(json.toStdString()));
        QCOMPARE(c.audio.requested, audio);
        QCOMPARE(c.video.requested, video);
        QCOMPARE(c.video.deviceId, videoDevice);
        // Whether toJson() writes the plain or the exact form is left open; what must survive the
        // way out and back is the device id.
        QCOMPARE(MediaConstraints::fromJson(c.toJson()).video.deviceId, videoDevice);
    }

    void constraintsOfTheWrongForm_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("not an object") << "[true]";
        QTest::newRow("audio a number") << R"({"audio": 1})";
        QTest::newRow("device id a number") << R"({"video": {"deviceId": 4}})";
    }
    void constraintsOfTheWrongForm()
    {
        QFETCH(QString, json);
        try {
            (void)MediaConstraints::fromJson(nlohmann::ordered_json::parse(json.toStdString()));
            QFAIL("no error");
        } catch (const MediaError &e) {
            QCOMPARE(e.name(), QStringLiteral("TypeError"));
        }
    }

    void directionsCombine()
    {
        QCOMPARE(directionOf(true, true), MediaDirection::sendrecv);
        // The first argument is sending and the second receiving; swapped, this row and the next
        // would trade results while the other two still passed.
        QCOMPARE(directionOf(true, false), MediaDirection::sendonly);
        QCOMPARE(directionOf(false, true), MediaDirection::recvonly);
        QCOMPARE(directionOf(false, false), MediaDirection::inactive);
        QVERIFY(directionSends(MediaDirection::sendonly) && !directionReceives(MediaDirection::sendonly));
    }
};

QUORVEL_TEST_MAIN(TestMediaUnits)
#include "tst_media_units.moc"
