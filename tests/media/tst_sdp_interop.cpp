// Our descriptions as a peer that is not webrtcbin reads them: the default
// candidate in "m=" and "c=", an origin line of our own whose version grows
// only with a change, and what we need to take descriptions without mids or
// BUNDLE. The rules on tables first, then webrtcbin's own output.
#include "platform/media/dtls_handshake.h"
#include "platform/media/sdp.h"
#include "platform/media/sdp_interop.h"
#include "tests/media/media_test_util.h"
#include "tests/media/udp_relay.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QRegularExpression>

using namespace std::chrono_literals;
using namespace platform;
using namespace mediatest;

namespace {

// A full description with one Opus section that has no real transport address yet: port 9 and
// 0.0.0.0. The extra text lands after the rtpmap, so it may hold attributes of the audio section
// or begin further m= sections; its lines bring their own CRLF.
QString section(const QString &extra)
{
    return QStringLiteral("v=0\r\no=- 5 3 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n"
                          "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\n"
                          "a=rtpmap:111 opus/48000/2\r\n") +
           extra;
}

// "o=" fields: session id, version, address.
struct Origin {
    QString id;
    quint64 version = 0;
    QString address;
};

Origin originOf(const QString &text)
{
    const auto d = sdp::Description::parse(text);
    for (const QString &l : d.session) {
        if (!l.startsWith(QLatin1String("o=")))
            continue;
        const QStringList f = l.mid(2).split(QLatin1Char(' '));
        return {f.value(1), f.value(2).toULongLong(), f.value(5)};
    }
    return {};
}

// Every section on a port has its "m=" port and "c=" address from one of
// its own UDP candidates of component 1; "" when so, else what is wrong.
QString defaultCandidateFault(const QString &text)
{
    const auto d = sdp::Description::parse(text);
    for (const sdp::Media &m : d.media) {
        if (m.port() == 0)
            continue;
        QString address;
        for (const QString &l : m.lines)
            if (l.startsWith(QLatin1String("c=IN IP4 ")))
                address = l.mid(9);
        bool found = false;
        for (const QString &value : m.attributes(QStringLiteral("candidate"))) {
            const auto c = sdp::parseCandidate(value);
            // One match is enough, but port and address must come from the same candidate;
            // component 2, which is RTCP, does not count. Only an IPv4 c= line fills address, so a
            // section with another kind is reported.
            found = found || (c && c->component == 1 && c->port == m.port() && c->address == address);
        }
        if (!found)
            return QStringLiteral("%1: %2 %3 is none of its candidates").arg(m.kind(), address).arg(m.port());
    }
    return {};
}

// A plaintext DTLS handshake record of one fragment: record sequence
// number `record`, message `type` of `length` bytes (message_seq 0), this
// fragment from `offset`, its bytes all `fill`.
QByteArray handshakeRecord(int record, int type, int length, int offset, int size, char fill = 'x')
{
    QByteArray r;
    // Writes the low bytes of v, highest first: put(277, 3) appends 00 01 15.
    auto put = [&r](quint64 v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            r.append(char((v >> (8 * i)) & 0xff));
    };
    // Content type 22 is a handshake, and fe fd is the version field of DTLS 1.2. The epoch that
    // follows is 0, the one before encryption starts; handshakesIn() relies on that to pick the
    // readable records.
    r.append(char(22));
    r.append(char(0xfe));
    r.append(char(0xfd));
    put(0, 2);
    put(quint64(record), 6);
    // The record length covers the 12 bytes of handshake header and the fragment: 230 bytes of
    // message give 242, and 255 with the 13 bytes of record header.
    put(quint64(12 + size), 2);
    r.append(char(type));
    put(quint64(length), 3);
    put(0, 2);
    put(quint64(offset), 3);
    put(quint64(size), 3);
    r += QByteArray(size, fill);
    return r;
}

// A message is in one piece when offset is 0 and size equals length; length is that of the whole
// message and is repeated in each of its fragments.
struct HandshakeFields {
    int type = -1; // -1: not a plaintext handshake record
    int length = -1;
    int offset = -1;
    int size = -1;
};

// Of each plaintext handshake record of a datagram.
QList<HandshakeFields> handshakesIn(const QByteArray &d)
{
    auto be = [&d](qsizetype at, int bytes) {
        int v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(d[at + i]);
        return v;
    };
    QList<HandshakeFields> out;
    // The first byte tells apart what shares the port: 20 to 63 is DTLS, while RTP starts at 128
    // and STUN at 0 to 3.
    if (d.isEmpty() || quint8(d[0]) < 20 || quint8(d[0]) > 63)
        return out; // not DTLS
    // A datagram may carry several records. Each step is the 13 bytes of header plus the length
    // stored at bytes 11 and 12, so the loop moves on even past an empty record.
    for (qsizetype at = 0; at + 13 <= d.size(); at += 13 + be(at + 11, 2)) {
        // Epoch 0 at bytes 3 and 4 means unencrypted; once encryption starts the epoch is higher
        // and the fields could not be read. 25 is the size of both headers, 13 + 12.
        if (quint8(d[at]) == 22 && be(at + 3, 2) == 0 && at + 25 <= d.size())
            out.append({quint8(d[at + 13]), be(at + 14, 3), be(at + 19, 3), be(at + 22, 3)});
    }
    return out;
}

QString stripMids(QString text)
{
    // [^\r]* stops at the end of the line, so each match takes one line together with its CRLF and
    // leaves no blank line behind.
    return text.remove(QRegularExpression(QStringLiteral("a=(mid|group:BUNDLE)[^\r]*\r\n")));
}

} // namespace

// The table cases work on text and bytes alone; the others make calls over the devices that
// initTestCase() creates once. Each of those, when it passes, ends by closing both connections and
// disposing of both media, so the next one starts with no earlier call running on the shared
// devices.
class TestSdpInterop final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void defaultCandidate_data()
    {
        QTest::addColumn<QString>("candidates");
        QTest::addColumn<QString>("mline");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("rtcp");
        QTest::newRow("none: as it was") << QString() << QStringLiteral("m=audio 9 UDP/TLS/RTP/SAVPF 111")
                                         << QStringLiteral("c=IN IP4 0.0.0.0") << QString();
        QTest::newRow("host, highest priority")
            << QStringLiteral("a=candidate:1 1 UDP 2013266431 127.0.0.1 40000 typ host\r\n"
                              "a=candidate:2 1 UDP 2013266430 127.0.0.2 40002 typ host\r\n")
            << QStringLiteral("m=audio 40000 UDP/TLS/RTP/SAVPF 111") << QStringLiteral("c=IN IP4 127.0.0.1")
            << QString();
        // The kind of candidate ranks ahead of the priority number: the reflexive one wins with
        // 1677721855 over the host's 2013266431. The TCP candidate has the highest number of all
        // and is still passed over.
        QTest::newRow("reflexive before host, UDP only")
            << QStringLiteral(
                   "a=candidate:1 1 UDP 2013266431 127.0.0.1 40000 typ host\r\n"
                   "a=candidate:3 1 TCP 2113266431 127.0.0.4 9 typ host tcptype active\r\n"
                   "a=candidate:2 1 UDP 1677721855 127.0.0.3 50000 typ srflx raddr 127.0.0.1 rport 40000\r\n")
            << QStringLiteral("m=audio 50000 UDP/TLS/RTP/SAVPF 111") << QStringLiteral("c=IN IP4 127.0.0.3")
            << QString();
        // The component 2 candidate supplies a=rtcp, here 40001 on the same address. In the rows
        // with component 1 alone the expected value is empty, meaning no such attribute.
        QTest::newRow("RTCP elsewhere: a=rtcp")
            << QStringLiteral("a=candidate:1 1 UDP 2013266431 127.0.0.1 40000 typ host\r\n"
                              "a=candidate:1 2 UDP 2013266430 127.0.0.1 40001 typ host\r\n")
            << QStringLiteral("m=audio 40000 UDP/TLS/RTP/SAVPF 111") << QStringLiteral("c=IN IP4 127.0.0.1")
            << QStringLiteral("40001 IN IP4 127.0.0.1");
        QTest::newRow("IPv6") << QStringLiteral("a=candidate:1 1 UDP 2013266431 ::1 40000 typ host\r\n")
                              << QStringLiteral("m=audio 40000 UDP/TLS/RTP/SAVPF 111") << QStringLiteral("c=IN IP6 ::1")
                              << QString();
    }
    void defaultCandidate()
    {
        QFETCH(QString, candidates);
        QFETCH(QString, mline);
        QFETCH(QString, connection);
        QFETCH(QString, rtcp);
        // The section starts with a placeholder a=rtcp on port 9. It must stay as it is without
        // candidates, be replaced when there is one of component 2, and be removed otherwise, as
        // it would then contradict the new m= and c= lines.
        auto d = sdp::Description::parse(section(QStringLiteral("a=rtcp:9 IN IP4 0.0.0.0\r\n") + candidates));
        sdp::putDefaultCandidates(d);
        QCOMPARE(d.media[0].lines[0], mline);
        QCOMPARE(d.media[0].lines[1], connection);
        if (candidates.isEmpty())
            QCOMPARE(d.media[0].attribute(QStringLiteral("rtcp")), QStringLiteral("9 IN IP4 0.0.0.0"));
        else
            QCOMPARE(d.media[0].attribute(QStringLiteral("rtcp")).value_or(QString()), rtcp);

        // Written as our origin's address too.
        sdp::setOrigin(d, QStringLiteral("77"), 4);
        const QString address = connection.section(QLatin1Char(' '), 2);
        QCOMPARE(d.session.value(1),
                 QStringLiteral("o=- 77 4 IN %1 %2").arg(connection.section(QLatin1Char(' '), 1, 1), address));
    }

    // A peer's connection address that is no address (control characters
    // that reading trims) is not copied into our origin: what we write reads
    // back the same.
    void originTakesOnlyAnAddress()
    {
        const QString text = QStringLiteral("v=0\r\nc=IN IP4 0.0") + QChar(0) + QChar(0x0c) +
                             QStringLiteral(" 111 0\r\nm=audio 9 RTP/AVP 0\r\nc=IN \r\n");
        auto d = sdp::Description::parse(text);
        sdp::setOrigin(d, QStringLiteral("77"), 4);
        QCOMPARE(d.session.value(1), QStringLiteral("o=- 77 4 IN IP4 0.0.0.0"));
        QCOMPARE(sdp::Description::parse(d.toString()).toString(), d.toString());
    }

    void bundledSectionTakesItsTransportsDefault()
    {
        auto d = sdp::Description::parse(
            section(QStringLiteral("a=ice-ufrag:u\r\na=candidate:1 1 UDP 2013266431 127.0.0.1 40000 typ host\r\n")) +
            QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:u\r\n"
                           "m=video 9 UDP/TLS/RTP/SAVPF 96\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:other\r\n"));
        sdp::putDefaultCandidates(d);
        // The second section has no candidates but carries the audio section's ufrag, which marks
        // the same transport, so it takes 40000 and 127.0.0.1. The third has another ufrag and
        // stays on port 9: a borrowed port would point its media at the wrong transport.
        QCOMPARE(d.media[1].lines[0], QStringLiteral("m=video 40000 UDP/TLS/RTP/SAVPF 96"));
        QCOMPARE(d.media[1].lines[1], QStringLiteral("c=IN IP4 127.0.0.1"));
        QCOMPARE(d.media[2].lines[0], QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96"));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("warnCode");
        // With these three attributes the section is takeable. Each later row spoils one thing in
        // a text that would otherwise pass, so its code has a single cause.
        const QString ice = QStringLiteral("a=ice-ufrag:u\r\na=ice-pwd:p\r\na=fingerprint:sha-256 00:11\r\n");
        QTest::newRow("takeable") << section(ice) << 0;
        QTest::newRow("no fingerprint") << section(QStringLiteral("a=ice-ufrag:u\r\na=ice-pwd:p\r\n")) << 302;
        QTest::newRow("no Opus") << section(ice).replace(QLatin1String("opus/48000/2"), QLatin1String("PCMU/8000"))
                                 << 305;
        QTest::newRow("audio refused") << section(ice).replace(QLatin1String("m=audio 9"), QLatin1String("m=audio 0"))
                                       << 304;
    }
    void refusals()
    {
        QFETCH(QString, text);
        QFETCH(int, warnCode);
        const auto refusal = sdp::refusalOf(sdp::Description::parse(text));
        QCOMPARE(refusal ? refusal->warnCode : 0, warnCode);
    }

    void midsForWebrtcbinAndNoneBack()
    {
        // A peer's offer: one section with a mid that a new one must not repeat.
        auto offer = sdp::Description::parse(section(QStringLiteral("a=mid:1\r\n")) +
                                             QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\n"));
        // Moves the mid to the second section, so that section 0 needs a new one while "1" is
        // already in use after it.
        offer.media[0].removeAttributes(QStringLiteral("mid"));
        offer.media[1].addAttribute(QStringLiteral("mid"), QStringLiteral("1"));
        const sdp::Description sent = offer;
        QCOMPARE(sdp::sectionsWithoutMid(sent), QList<int>{0});
        sdp::addMissingMids(offer);
        QVERIFY(sdp::sectionsWithoutMid(offer).isEmpty());
        QVERIFY(offer.media[0].attribute(QStringLiteral("mid")) != offer.media[1].attribute(QStringLiteral("mid")));

        // Our answer keeps the mid the peer gave and no group it did not ask for.
        sdp::Description answer = offer;
        answer.session.append(QStringLiteral("a=group:BUNDLE 0 1"));
        // The answer starts as a copy of the completed offer with a group added. Measured against
        // sent, the group goes and section 0 loses the mid that was made up for it, while section
        // 1 keeps the peer's own.
        sdp::matchOffersGrouping(answer, sent);
        QVERIFY(!answer.sessionAttribute(QStringLiteral("group")));
        QCOMPARE(sdp::sectionsWithoutMid(answer), QList<int>{0});
        QCOMPARE(answer.media[1].attribute(QStringLiteral("mid")), QStringLiteral("1"));

        // A peer's answer without mids takes ours, section by section.
        sdp::Description theirAnswer = sent;
        theirAnswer.media[1].removeAttributes(QStringLiteral("mid"));
        // The mids come from the completed offer and are matched by position, as a description
        // without mids has nothing else to match by.
        sdp::takeMidsOf(theirAnswer, offer);
        QCOMPARE(theirAnswer.media[0].attribute(QStringLiteral("mid")),
                 offer.media[0].attribute(QStringLiteral("mid")));
        QCOMPARE(theirAnswer.media[1].attribute(QStringLiteral("mid")), QStringLiteral("1"));
    }

    // The handshake joiner on the way out: what it sends in place of what
    // it was given, datagram by datagram ("a+b": the two joined into one).
    void handshakeJoiner_data()
    {
        QTest::addColumn<QList<QByteArray>>("in");
        QTest::addColumn<QList<QByteArray>>("out");
        const QByteArray rtp = QByteArray::fromHex("80e1000100000001deadbeef") + QByteArray(40, 'a');
        const QByteArray whole = handshakeRecord(0, 1, 100, 0, 100);
        const QByteArray first = handshakeRecord(1, 1, 277, 0, 230);
        const QByteArray second = handshakeRecord(2, 1, 277, 230, 47);
        // The joined record keeps the number of the first fragment, 1. Number 2 is then not sent
        // at all; DTLS allows gaps in record numbers.
        const QByteArray joined = handshakeRecord(1, 1, 277, 0, 277);
        QTest::newRow("RTP and whole messages pass") << QList<QByteArray>{rtp, whole} << QList<QByteArray>{rtp, whole};
        // An empty entry in the second list means that nothing is sent for that datagram: the
        // first 230 bytes are held until the other 47 complete the 277.
        QTest::newRow("a ClientHello in two fragments: one record")
            << QList<QByteArray>{first, second} << QList<QByteArray>{{}, joined};
        QTest::newRow("three fragments") << QList<QByteArray>{handshakeRecord(4, 11, 600, 0, 230),
                                                              handshakeRecord(5, 11, 600, 230, 230),
                                                              handshakeRecord(6, 11, 600, 460, 140)}
                                         << QList<QByteArray>{{}, {}, handshakeRecord(4, 11, 600, 0, 600)};
        // Larger than a datagram: cut at 1175 bytes of message per record.
        QList<QByteArray> parts;
        for (int i = 0; i < 6; ++i)
            parts.append(handshakeRecord(10 + i, 11, 1380, 230 * i, 230));
        // 1380 bytes split into 1175 and 205; with 25 bytes of headers the first record is 1200
        // bytes long. The two use the numbers 10 and 11, which the held fragments had, and go out
        // together once the sixth part arrives. The "|" separates two datagrams.
        QTest::newRow("a message over the MTU: two records")
            << parts
            << QList<QByteArray>{
                   {},
                   {},
                   {},
                   {},
                   {},
                   handshakeRecord(10, 11, 1380, 0, 1175) + QByteArray("|") + handshakeRecord(11, 11, 1380, 1175, 205)};
        // Joining works only on fragments of one message. Type 2 arrives while type 1 is
        // incomplete, so the held fragment is sent unchanged, ahead of the new one and in the same
        // datagram.
        QTest::newRow("a fragment of another message: the held one goes as it was")
            << QList<QByteArray>{first, handshakeRecord(3, 2, 90, 40, 50)}
            << QList<QByteArray>{{}, first + handshakeRecord(3, 2, 90, 40, 50)};
        // Records after a fragment in its datagram (OpenSSL packs a flight's
        // records): they stay behind the message, in one datagram with it.
        const QByteArray ccs = QByteArray::fromHex("14fefd0000000000000007000101");
        // The whole message ahead of the fragment leaves at once and only the fragment is held.
        // The record of type 0x14 must then follow the joined message, never overtake it.
        QTest::newRow("a fragment with another record in its datagram")
            << QList<QByteArray>{whole + first, second + ccs} << QList<QByteArray>{whole, joined + ccs};
        QTest::newRow("a whole message after a part: the part goes first")
            << QList<QByteArray>{first, whole} << QList<QByteArray>{{}, first + QByteArray("|") + whole};
    }
    void handshakeJoiner()
    {
        QFETCH(QList<QByteArray>, in);
        QFETCH(QList<QByteArray>, out);
        dtls::HandshakeJoiner joiner;
        for (qsizetype i = 0; i < in.size(); ++i) {
            // Three results are possible: no value means that the datagram goes as it is, an empty
            // list that it is held, and a filled list is what goes out in its place.
            const auto sent = joiner.feed(in[i]);
            // A datagram that passes as it is is written as itself.
            const QByteArray got = sent ? QList<QByteArray>(*sent).join('|') : in[i];
            QCOMPARE(got.toHex(), out[i].toHex());
        }
    }

    // On the wire, between two connections through a relay that records
    // what the answerer (the DTLS client, "a=setup:active") sends: its
    // ClientHello arrives in one record, and so does each handshake message
    // of its flights.
    void ourClientHelloIsOneFragment()
    {
        // The exchange is left to the test, as both descriptions have to be rewritten on the way
        // to lead through the relay. The callee is side A of the relay and the caller side B.
        Call call = unnegotiatedCall(*_devices, false, 440, 660);
        auto &caller = call.caller;
        auto &callee = call.callee;
        UdpRelay relay;
        const auto portOf = [](const QString &text) {
            const auto c = sdp::parseCandidate(
                sdp::Description::parse(text).media[0].attributes(QStringLiteral("candidate")).value(0));
            return c ? quint16(c->port) : quint16(0);
        };
        const QString offer = testsupport::await(caller->createOffer(), "createOffer", 30s);
        const quint16 callerPort = portOf(offer);
        QVERIFY(callerPort != 0);
        // The relay is told the caller's port before the callee gets the offer, so that it knows
        // where to pass on what the callee sends.
        relay.setB(callerPort);
        testsupport::await(
            callee->setRemoteDescription(SdpType::offer, rewritePort(offer, callerPort, relay.portForA())),
            "setRemoteDescription", 30s);
        const QString answer = testsupport::await(callee->createAnswer(), "createAnswer", 30s);
        // Only the DTLS client sends a ClientHello. If the callee were passive, the records from
        // side A would belong to the other role and the checks below would prove nothing.
        QVERIFY2(answer.contains(QLatin1String("a=setup:active")), qPrintable(answer));
        const quint16 calleePort = portOf(answer);
        QVERIFY(calleePort != 0);
        relay.setA(calleePort);
        testsupport::await(
            caller->setRemoteDescription(SdpType::answer, rewritePort(answer, calleePort, relay.portForB())),
            "setRemoteDescription", 30s);

        RemoteTone atCaller(caller.get());
        // Hearing the tone shows that the handshake is over, so the relay has recorded the
        // callee's part of it by now.
        QVERIFY(atCaller.hears(660, 15, 20000));
        QList<HandshakeFields> handshakes;
        for (const QByteArray &d : relay.fromA()) {
            QVERIFY(d.size() <= dtls::kMtu);
            handshakes += handshakesIn(d);
        }
        QVERIFY(!handshakes.isEmpty());
        QCOMPARE(handshakes.first().type, 1); // ClientHello
        QString seen;
        // Used only in the failure message: " 1:0+230/277" reads as type 1, 230 bytes from offset
        // 0 of a message of 277.
        for (const HandshakeFields &f : std::as_const(handshakes))
            seen += QStringLiteral(" %1:%2+%3/%4").arg(f.type).arg(f.offset).arg(f.size).arg(f.length);
        for (const HandshakeFields &f : std::as_const(handshakes))
            QVERIFY2(f.offset == 0 && f.size == f.length, qPrintable(QStringLiteral("fragments:") + seen));
        caller->close();
        callee->close();
        call.callerMedia->dispose();
        call.calleeMedia->dispose();
    }

    // What our answer rejects (port 0, RFC 3264 6) and leaves out of its
    // bundle (RFC 8843 7.3): a section offered on port 0, one with no format
    // we take. A bundle-only section on port 0 is no refusal.
    void rejectedSections_data()
    {
        QTest::addColumn<QString>("video");
        QTest::addColumn<bool>("rejected");
        QTest::newRow("VP8") << QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n") << false;
        // rtx only repeats packets of another format, so with H.264 not taken nothing usable is
        // left in the section.
        QTest::newRow("H.264 alone")
            << QStringLiteral(
                   "m=video 9 UDP/TLS/RTP/SAVPF 102 103\r\na=rtpmap:102 H264/90000\r\na=rtpmap:103 rtx/90000\r\n")
            << true;
        QTest::newRow("port 0") << QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=rtpmap:96 VP8/90000\r\n")
                                << true;
        QTest::newRow("bundle-only")
            << QStringLiteral("m=video 0 UDP/TLS/RTP/SAVPF 96\r\na=bundle-only\r\na=rtpmap:96 VP8/90000\r\n") << false;
        QTest::newRow("data channel") << QStringLiteral("m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n") << true;
    }
    void rejectedSections()
    {
        QFETCH(QString, video);
        QFETCH(bool, rejected);
        const auto offer = sdp::Description::parse(
            section(QStringLiteral("a=mid:0\r\n"))
                .replace(QLatin1String("t=0 0\r\n"), QLatin1String("t=0 0\r\na=group:BUNDLE 0 1\r\n")) +
            video + QStringLiteral("a=mid:1\r\n"));
        QCOMPARE(sdp::sectionsToReject(offer), rejected ? QList<int>{1} : QList<int>{});
        // webrtcbin's answer, live and bundled; then as we send it.
        auto answer = sdp::Description::parse(
            section(QStringLiteral("a=mid:0\r\n"))
                .replace(QLatin1String("t=0 0\r\n"), QLatin1String("t=0 0\r\na=group:BUNDLE 0 1\r\n")) +
            QStringLiteral("m=video 9 UDP/TLS/RTP/SAVPF 120\r\na=mid:1\r\n"));
        if (rejected)
            answer.media[1] = sdp::rejectedAnswer(offer.media[1], answer.media[0]);
        // Runs after the section is rejected, because the refused section in the answer is what
        // takes mid 1 out of the group.
        sdp::matchOffersGrouping(answer, offer);
        QCOMPARE(answer.sessionAttribute(QStringLiteral("group")),
                 std::optional<QString>(rejected ? QStringLiteral("BUNDLE 0") : QStringLiteral("BUNDLE 0 1")));
        if (rejected) {
            QCOMPARE(answer.media[1].port(), 0);
            // A refused section still lists the offer's formats and mid, so that the peer can
            // match it to its own; it has no transport and so no candidates.
            QCOMPARE(answer.media[1].formats(), offer.media[1].formats());
            QCOMPARE(answer.media[1].attribute(QStringLiteral("mid")), std::optional<QString>(QStringLiteral("1")));
            QVERIFY(answer.media[1].attributes(QStringLiteral("candidate")).isEmpty());
        }
        // A group the offer did not have in full is not widened.
        auto narrow = offer;
        narrow.session.replace(narrow.session.indexOf(QStringLiteral("a=group:BUNDLE 0 1")),
                               QStringLiteral("a=group:BUNDLE 0"));
        auto wide = answer;
        wide.session.replace(wide.session.indexOf(QStringLiteral("a=group:") + *answer.sessionAttribute("group")),
                             QStringLiteral("a=group:BUNDLE 0 1"));
        // The result is what both groups share: "0 1" in the answer and "0" in the offer give "0".
        sdp::matchOffersGrouping(wide, narrow);
        QCOMPARE(wide.sessionAttribute(QStringLiteral("group")), std::optional<QString>(QStringLiteral("BUNDLE 0")));
    }

    // webrtcbin's answer to a video section we cannot take: rejected, and
    // the audio call goes on.
    void videoWeCannotTakeIsAnsweredOnPortZero_data()
    {
        QTest::addColumn<bool>("portZero");
        QTest::newRow("H.264 alone") << false;
        QTest::newRow("m=video 0") << true;
    }
    void videoWeCannotTakeIsAnsweredOnPortZero()
    {
        QFETCH(bool, portZero);
        Call call = unnegotiatedCall(*_devices, true, 440, 660);
        auto &caller = call.caller;
        auto &callee = call.callee;
        auto offer = sdp::Description::parse(testsupport::await(caller->createOffer(), "createOffer", 30s));
        const int v = offer.indexOf(QStringLiteral("video"));
        QVERIFY(v > 0);
        if (portZero) {
            // Without a=bundle-only, port 0 means refused, and such a section may not stay in the
            // bundle, so the group is cut down to the audio section's mid.
            offer.media[v].setPort(0);
            for (QString &l : offer.session)
                if (l.startsWith(QLatin1String("a=group:BUNDLE")))
                    l = QStringLiteral("a=group:BUNDLE ") + *offer.media[0].attribute(QStringLiteral("mid"));
        } else {
            // Only the codec name in the rtpmap changes and the payload numbers stay, so the
            // callee sees a section on a live port that no longer offers VP8.
            for (QString &l : offer.media[v].lines)
                l.replace(QLatin1String("VP8/90000"), QLatin1String("H264/90000"));
        }
        testsupport::await(callee->setRemoteDescription(SdpType::offer, offer.toString()), "setRemoteDescription", 30s);
        const QString answer = testsupport::await(callee->createAnswer(), "createAnswer", 30s);
        const auto a = sdp::Description::parse(answer);
        // An answer has one section for each section of the offer, in the same order. Refusing
        // means port 0, not leaving the section out, or the indexes of both sides would no longer
        // agree.
        QCOMPARE(a.media.size(), offer.media.size());
        QVERIFY2(a.media[v].port() == 0 && a.media[0].port() > 0, qPrintable(answer));
        const QString group = a.sessionAttribute(QStringLiteral("group")).value_or(QString());
        QVERIFY2(!group.contains(*offer.media[v].attribute(QStringLiteral("mid"))), qPrintable(answer));
        testsupport::await(caller->setRemoteDescription(SdpType::answer, answer), "setRemoteDescription", 30s);
        RemoteTone atCaller(caller.get());
        RemoteTone atCallee(callee.get());
        QVERIFY(atCallee.hears(440, 15, 20000));
        QVERIFY2(atCaller.hears(660, 15, 20000),
                 qPrintable(QStringLiteral("sent %1, received %2, track %3")
                                .arg(callee->stats().audioPacketsSent)
                                .arg(caller->stats().audioPacketsReceived)
                                .arg(caller->remoteStream() ? caller->remoteStream()->getTracks().size() : -1)));
        QCOMPARE(callee->stats().videoPacketsSent, quint64(0));
        caller->close();
        callee->close();
        call.callerMedia->dispose();
        call.calleeMedia->dispose();
    }

    // Qt Test calls this once before the first slot and cleanupTestCase() once after the last,
    // wherever they are declared.
    void initTestCase() { _devices = std::make_unique<gstmedia::GstMediaDevices>(testOptions()); }
    void cleanupTestCase() { _devices.reset(); }

    // webrtcbin's descriptions, as we hand them out.
    void ownDescriptionsCarryTheDefaultCandidateAndOurOrigin_data()
    {
        QTest::addColumn<bool>("video");
        QTest::newRow("voice") << false;
        QTest::newRow("video") << true;
    }
    void ownDescriptionsCarryTheDefaultCandidateAndOurOrigin()
    {
        QFETCH(bool, video);
        Call call = testsupport::await(connectCall(*_devices, video, 440, 660), "connectCall", 30s);
        for (const QString &text : {call.offer, call.answer}) {
            QVERIFY2(defaultCandidateFault(text).isEmpty(), qPrintable(defaultCandidateFault(text) + text));
            // The candidates are already in the text when it is handed out, so it must not
            // announce that more will follow.
            QVERIFY(!text.contains(QLatin1String("ice-options:trickle")));
            QCOMPARE(originOf(text).address, QStringLiteral("127.0.0.1"));
            if (video) {
                // Video on a port of its own: a peer without BUNDLE takes it.
                const auto d = sdp::Description::parse(text);
                const int v = d.indexOf(QStringLiteral("video"));
                QVERIFY(v >= 0 && d.media[v].port() > 0 && !d.media[v].attribute(QStringLiteral("bundle-only")));
            }
        }
        // The answer's origin is the answerer's own.
        QVERIFY(originOf(call.answer).id != originOf(call.offer).id);
        RemoteTone atCaller(call.caller.get());
        QVERIFY(atCaller.hears(660, 15, 20000));

        // A later answer that changes nothing keeps the version; a change adds one.
        const Origin first = originOf(call.answer);
        // One full round with the caller offering, so the answers compared are the callee's. Both
        // sides have applied both descriptions before it returns, which leaves the connections
        // ready for the next round.
        const auto renegotiate = [&] {
            const QString offer = testsupport::await(call.caller->createOffer(), "createOffer", 30s);
            testsupport::await(call.callee->setRemoteDescription(SdpType::offer, offer), "setRemoteDescription", 30s);
            const QString answer = testsupport::await(call.callee->createAnswer(), "createAnswer", 30s);
            testsupport::await(call.caller->setRemoteDescription(SdpType::answer, answer), "setRemoteDescription", 30s);
            return answer;
        };
        const QString same = renegotiate();
        QCOMPARE(originOf(same).id, first.id);
        QCOMPARE(originOf(same).version, first.version);
        // The hold changes what the callee's next answer says, and the version must then rise by
        // exactly one; the round before changed nothing and kept it.
        call.callee->setLocalHold(true);
        const QString held = renegotiate();
        QCOMPARE(originOf(held).id, first.id);
        QCOMPARE(originOf(held).version, first.version + 1);
        QVERIFY(defaultCandidateFault(held).isEmpty());

        call.caller->close();
        call.callee->close();
        call.callerMedia->dispose();
        call.calleeMedia->dispose();
    }

    // Connections whose peer strips mids and BUNDLE from what it sends
    // (a peer without them): media flow both ways, unbundled.
    void descriptionsWithoutMids_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<bool>("stripOffer");
        QTest::newRow("voice offer") << false << true;
        QTest::newRow("voice answer") << false << false;
        QTest::newRow("video offer") << true << true;
        QTest::newRow("video answer") << true << false;
    }
    void descriptionsWithoutMids()
    {
        QFETCH(bool, video);
        QFETCH(bool, stripOffer);
        Call call = unnegotiatedCall(*_devices, video, 440, 660);
        auto &caller = call.caller;
        auto &callee = call.callee;
        QString offer = testsupport::await(caller->createOffer(), "createOffer", 30s);
        // The caller keeps its own description with mids and only the copy on the way is stripped,
        // so each side goes on from what it knows.
        if (stripOffer)
            offer = stripMids(offer);
        testsupport::await(callee->setRemoteDescription(SdpType::offer, offer), "setRemoteDescription", 30s);
        QString answer = testsupport::await(callee->createAnswer(), "createAnswer", 30s);
        if (stripOffer) {
            // Nothing the offer lacked comes back.
            QVERIFY2(!answer.contains(QLatin1String("a=mid")) && !answer.contains(QLatin1String("a=group")),
                     qPrintable(answer));
        } else {
            answer = stripMids(answer);
        }
        testsupport::await(caller->setRemoteDescription(SdpType::answer, answer), "setRemoteDescription", 30s);

        RemoteTone atCaller(caller.get());
        RemoteTone atCallee(callee.get());
        QVERIFY(atCallee.hears(440, 15, 20000));
        QVERIFY(atCaller.hears(660, 15, 20000));
        if (video) {
            QTRY_VERIFY_WITH_TIMEOUT(caller->stats().videoPacketsReceived > 0, 20000);
            QTRY_VERIFY_WITH_TIMEOUT(callee->stats().videoPacketsReceived > 0, 20000);
        }
        caller->close();
        callee->close();
        call.callerMedia->dispose();
        call.calleeMedia->dispose();
    }

private:
    std::unique_ptr<gstmedia::GstMediaDevices> _devices;
};

QUORVEL_TEST_MAIN(TestSdpInterop)
#include "tst_sdp_interop.moc"
