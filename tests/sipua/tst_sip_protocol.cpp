// WebSocket framing, digest authentication, the transaction layer and the
// registration state machine, each against scripted peers.
#include "platform/sip/digest.h"
#include "platform/sip/message.h"
#include "platform/sip/registrator.h"
#include "platform/sip/transaction.h"
#include "platform/sip/ws_frame.h"
#include "tests/support/core_test_main.h"
#include "tests/support/task_wait.h"

#include <QRegularExpression>
#include <QSet>

using namespace platform::sip;
using namespace std::chrono_literals;

namespace {

// Takes ints so that values above 127, such as 0xfa, can be listed without a narrowing error; the
// cast keeps the low eight bits.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b += static_cast<char>(v);
    return b;
}

// A registrar played by the test: it sees every request the layer sends
// and answers with scripted responses.
struct ScriptedPeer {
    // Holds only what parseMessage accepts, so the size checks in the tests also prove that each
    // counted request was well formed.
    QList<Message> sent;
    // The layer's outgoing side is this callback, so nothing touches a socket. The 10 ms is T1,
    // which brings the 64*T1 timeout down to 640 ms.
    TransactionLayer layer{[this](const QByteArray &b) {
                               auto r = parseMessage(b);
                               if (r.message)
                                   sent << *r.message;
                               // The result tells the layer whether the send worked. A request is
                               // recorded in sent even when this returns false.
                               return connected;
                           },
                           10ms};
    // Read at each send, so a test can clear it midway to make later sends fail.
    bool connected = true;

    // Answers the latest request, so at least one must have been sent. Calling it twice without a
    // new request in between delivers a duplicate, which the stray response check relies on.
    void answer(int status, const QString &reason, const QList<Header> &extra = {}, bool withContact = true)
    {
        // A reference into sent. The layer may send a follow-up request while it receives the
        // answer, and that append can move the list's storage, so req must not be used after
        // layer.receive().
        const Message &req = sent.last();
        Message r = Message::response(status, reason);
        // The top Via carries the branch by which the layer finds the client transaction, so it
        // has to come back unchanged.
        r.vias = req.vias;
        r.from = req.from;
        r.to = req.to;
        r.to.params.set(QStringLiteral("tag"), QStringLiteral("srv"));
        r.callId = req.callId;
        r.cseq = req.cseq;
        // Echoing the request's Contact grants exactly the lifetime that was asked for: a REGISTER
        // with expires=4 gets a binding of 4 seconds. Without a Contact the answer says that no
        // binding is left.
        if (status >= 200 && status < 300 && withContact)
            r.contacts = req.contacts;
        for (const Header &h : extra)
            r.addHeader(h.name, h.value);
        // Runs the callbacks before it returns, so a test can look at the next request or event
        // straight after answer().
        layer.receive(r);
    }
};

// The lifetime in seconds is the only part that varies: short values let a test wait for a real
// refresh, while the default of 60 keeps the refresh timer out of the way.
Registrator::Identity identity(int expires = 60)
{
    Registrator::Identity id;
    // The parse results are dereferenced unchecked here and below, so these literals have to stay
    // valid URIs.
    id.aor = *Uri::parse(u"sip:1001@pbx.example");
    id.registrar = *Uri::parse(u"sip:pbx.example");
    id.authUser = QStringLiteral("1001");
    id.password = QStringLiteral("s3cret-pw");
    id.contactUri = *Uri::parse(u"sip:abc@xyz.invalid;transport=ws");
    id.viaHost = QStringLiteral("xyz.invalid");
    id.viaTransport = QStringLiteral("WSS");
    id.expires = expires;
    return id;
}

// The three challenges differ in their nonce, so a test can tell from the nonce in an
// Authorization header which one was answered.
const Header challenge{QStringLiteral("WWW-Authenticate"),
                       QStringLiteral("Digest realm=\"pbx.example\", nonce=\"n1\", qop=\"auth\"")};
const Header newChallenge{QStringLiteral("WWW-Authenticate"),
                          QStringLiteral("Digest realm=\"pbx.example\", nonce=\"n2\", qop=\"auth\"")};
// Only stale=true separates this from newChallenge. It means that the nonce expired and not that
// the password was wrong, so one more attempt makes sense.
const Header staleChallenge{QStringLiteral("WWW-Authenticate"),
                            QStringLiteral("Digest realm=\"pbx.example\", nonce=\"n3\", qop=\"auth\", stale=true")};

} // namespace

// Qt Test runs each private slot as a test of its own, and a slot ending in _data supplies the
// rows for the slot of the same name. The tests share no members, so each builds its own peer,
// layer or decoder and can run alone.
class TestSipProtocol final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // ---------------------------------------------------------- WebSocket

    void framesAreMaskedAsTheRfcShows()
    {
        // RFC 6455 5.7: "Hello" masked with 37 fa 21 3d.
        QCOMPARE(ws::encodeFrame(ws::Opcode::text, "Hello", {0x37, 0xfa, 0x21, 0x3d}),
                 bytes({0x81, 0x85, 0x37, 0xfa, 0x21, 0x3d, 0x7f, 0x9f, 0x4d, 0x51, 0x58}));
        // The handshake sample from RFC 6455: the accept value is the Base64 form of a SHA-1 over
        // the client's key and a fixed GUID.
        QCOMPARE(ws::acceptKey("dGhlIHNhbXBsZSBub25jZQ=="), QByteArray("s3pPLMBiTxaQ9kYGzzhZRbK+xOo="));
        // 70000 is above 65535, the most a 16-bit length can hold, so this forces the 64-bit form.
        const QByteArray big(70000, 'a');
        const QByteArray frame = ws::encodeFrame(ws::Opcode::binary, big, {1, 2, 3, 4});
        // The 14 extra octets are 2 of basic header, 8 of extended length and 4 of masking key.
        QCOMPARE(frame.size(), 70000 + 14);
        // The high bit marks the frame as masked, and 127 says that a 64-bit length follows.
        QCOMPARE(quint8(frame[1]), quint8(0x80 | 127));
    }

    void randomTextStaysDistinctAcrossItsPool()
    {
        // Far more than one draw from the system holds: a refill that handed
        // out bytes again would repeat a branch.
        QSet<QString> branches;
        // 5000 branches of 20 random characters use up 100000 characters.
        for (int i = 0; i < 5000; ++i) {
            const QString b = TransactionLayer::newBranch();
            QVERIFY(b.startsWith(u"z9hG4bK"));
            // Seven characters of the z9hG4bK cookie, which RFC 3261 requires at the start of a
            // branch, and then 20 random ones.
            QCOMPARE(b.size(), 7 + 20);
            branches.insert(b);
        }
        // The set drops duplicates, so a single repeated branch would make it smaller than 5000.
        QCOMPARE(branches.size(), 5000);
        // Frames sent one after another each get a masking key of their own.
        QSet<QByteArray> masks;
        // A one-octet payload needs no extended length, so the masking key sits right after the
        // two header octets, at offsets 2 to 5.
        for (int i = 0; i < 100; ++i)
            masks.insert(ws::encodeFrame(ws::Opcode::text, "x").mid(2, 4));
        // With 32-bit keys, the chance that two of 100 random ones agree is about one in a
        // million, so a repeat points to the generator.
        QCOMPARE(masks.size(), 100);
    }

    void decoderReassemblesFragments()
    {
        // The limit lies above the largest message here, 70000 octets, so the oversized path stays
        // out of this test.
        ws::Decoder d(100000);
        QList<QByteArray> messages;
        QList<QByteArray> pings;
        d.onMessage = [&](const QByteArray &m, bool) { messages << m; };
        d.onPing = [&](const QByteArray &p) { pings << p; };
        // QFAIL records the failure and returns from the lambda, not from the test function, so
        // the checks further down still run.
        d.onError = [](quint16, const QString &why) { QFAIL(qPrintable(why)); };
        // "Hel" + ping + "lo", then a 300-octet and a 70000-octet message,
        // all fed one octet at a time.
        QByteArray stream = bytes({0x01, 0x03}) + "Hel" + bytes({0x89, 0x01}) + "p" + bytes({0x80, 0x02}) + "lo";
        // Length code 126 announces a 16-bit big-endian length: 0x012c is 300.
        stream += bytes({0x82, 126, 0x01, 0x2c}) + QByteArray(300, 'b');
        // Length code 127 announces a 64-bit length: 0x11170 is 70000.
        stream += bytes({0x82, 127, 0, 0, 0, 0, 0, 1, 0x11, 0x70}) + QByteArray(70000, 'c');
        // Single octets make the decoder stop and resume at every possible place, inside the basic
        // header, the extended length and the payload.
        for (char c : stream)
            d.feed(QByteArrayView(&c, 1));
        // Three and not four: the two text fragments count as one message, and the ping between
        // them is reported through onPing alone.
        QCOMPARE(messages.size(), 3);
        QCOMPARE(messages[0], QByteArray("Hello"));
        QCOMPARE(messages[1].size(), 300);
        QCOMPARE(messages[2].size(), 70000);
        QCOMPARE(pings, QList<QByteArray>{"p"});
    }

    // Close codes as RFC 6455 defines them: 1002 is a protocol error and 1007 is payload that does
    // not fit its type.
    void decoderRefusesBadFrames_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("code");
        // The second octet, 0x81, is the mask bit plus a length of 1. Only clients mask, so a
        // client has to refuse such a frame.
        QTest::newRow("masked frame from the server") << bytes({0x81, 0x81, 1, 2, 3, 4, 'a'}) << 1002;
        // 0xc1 is FIN, the first reserved bit and the text opcode. A reserved bit may only be set
        // once an extension has been negotiated.
        QTest::newRow("reserved bit") << bytes({0xc1, 0x01, 'a'}) << 1002;
        // 0x09 is a ping without FIN; control frames must not be fragmented.
        QTest::newRow("fragmented ping") << bytes({0x09, 0x00}) << 1002;
        // Control frames carry at most 125 octets, so the extended length form is itself an error
        // for a ping.
        QTest::newRow("ping over 125 octets") << (bytes({0x89, 126, 0, 126}) + QByteArray(126, 'x')) << 1002;
        QTest::newRow("continuation first") << bytes({0x80, 0x01, 'a'}) << 1002;
        // The first frame opens a text message without FIN. Until it ends only continuation and
        // control frames may follow, yet 0x81 starts a new one.
        QTest::newRow("message inside a message") << bytes({0x01, 0x01, 'a', 0x81, 0x01, 'b'}) << 1002;
        QTest::newRow("unknown opcode") << bytes({0x83, 0x00}) << 1002;
        // The octets 0xff and 0xfe occur nowhere in valid UTF-8. The frame itself is well formed,
        // hence the different code.
        QTest::newRow("text that is not UTF-8") << bytes({0x81, 0x02, 0xff, 0xfe}) << 1007;
        // A close body is either empty or starts with a two-octet code, so a single octet is half
        // a code.
        QTest::newRow("one-octet close") << bytes({0x88, 0x01, 0x03}) << 1002;
    }

    void decoderRefusesBadFrames()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, code);
        // The limit is far above every row's payload, so a refusal can only come from the framing
        // or the text check.
        ws::Decoder d(1500);
        int errorCode = 0;
        bool message = false;
        d.onError = [&](quint16 c, const QString &) { errorCode = c; };
        d.onMessage = [&](const QByteArray &, bool) { message = true; };
        d.feed(data);
        QCOMPARE(errorCode, code);
        QVERIFY(!message);
        // The failure is a lasting state of the decoder and not just a callback.
        QVERIFY(d.failed());
    }

    void decoderReadsPastOversizedMessages_data()
    {
        QTest::addColumn<bool>("fragmented");
        QTest::newRow("one frame") << false;
        QTest::newRow("in fragments, a ping between") << true;
    }

    // A message above the limit is not an error: the decoder reports its head once, drops the rest
    // and carries on with the next message.
    void decoderReadsPastOversizedMessages()
    {
        QFETCH(bool, fragmented);
        // A twentieth of the message that follows, so the limit is passed long before the message
        // ends.
        ws::Decoder d(100000);
        QList<QByteArray> messages, heads, pings;
        d.onMessage = [&](const QByteArray &m, bool) { messages << m; };
        d.onOversized = [&](const QByteArray &h) { heads << h; };
        d.onPing = [&](const QByteArray &p) { pings << p; };
        d.onError = [](quint16, const QString &why) { QFAIL(qPrintable(why)); };
        // 2,000,000 octets of one message, then a small one.
        QByteArray big = "MESSAGE sip:x SIP/2.0\r\n\r\n";
        // Pads to exactly 2,000,000 octets, start line included, because the fragment offsets
        // below are counted from the whole.
        big += QByteArray(2000000 - big.size(), 'z');
        // Builds an unmasked frame with the 64-bit length form whatever the size, writing the
        // length from the highest octet to the lowest.
        auto frame = [](int first, const QByteArray &payload) {
            QByteArray f = bytes({first, 127});
            for (int shift = 56; shift >= 0; shift -= 8)
                f += static_cast<char>((quint64(payload.size()) >> shift) & 0xff);
            return f + payload;
        };
        QByteArray stream;
        // The fragments hold 60000, 900000 and 1040000 octets. The first alone fits the limit, so
        // the decoder has begun to collect before the second takes it over, and the ping arrives
        // between those two.
        if (fragmented)
            stream = frame(0x01, big.left(60000)) + bytes({0x89, 0x01}) + "p" + frame(0x00, big.mid(60000, 900000)) +
                     frame(0x80, big.mid(960000));
        else
            stream = frame(0x81, big);
        stream += bytes({0x81, 0x02}) + "ok";
        qsizetype most = 0;
        // Feeds blocks of 16384 octets, so that a frame spans many calls and a block can hold the
        // end of one frame and the start of the next.
        for (qsizetype at = 0; at < stream.size(); at += 16384) {
            d.feed(QByteArrayView(stream).sliced(at, std::min<qsizetype>(16384, stream.size() - at)));
            // Sampled after each block, since a check at the end alone would miss a peak in the
            // middle of the large message.
            most = std::max(most, d.held());
        }
        // One report for the whole message, not one for each fragment or block.
        QCOMPARE(heads.size(), 1);
        QCOMPARE(heads[0].size(), ws::Decoder::headOfOversized);
        QVERIFY(heads[0].startsWith("MESSAGE sip:x SIP/2.0\r\n\r\n"));
        // The small message arriving intact shows that skipping stopped exactly at the end of the
        // large one; one octet more or less would garble its header.
        QCOMPARE(messages, QList<QByteArray>{"ok"});
        QCOMPARE(pings.size(), fragmented ? 1 : 0);
        QVERIFY(!d.failed());
        // Never more than the limit held, whatever the message's size.
        QVERIFY2(most <= 100000, qPrintable(QString::number(most)));
    }

    void decoderReadsClose()
    {
        ws::Decoder d(1000);
        quint16 code = 0;
        QString reason;
        d.onClose = [&](quint16 c, const QString &r) {
            code = c;
            reason = r;
        };
        // The length 6 covers the two-octet code and the four letters of "away". 0x03e9 is 1001.
        // The text frame behind it comes in the same call.
        d.feed(bytes({0x88, 0x06, 0x03, 0xe9}) + "away" + bytes({0x81, 0x01, 'x'}));
        QCOMPARE(code, quint16(1001));
        QCOMPARE(reason, QStringLiteral("away"));
        // failed() therefore means that reading has ended, and it is also true after an orderly
        // close.
        QVERIFY(d.failed()); // nothing is read after a close
    }

    // ------------------------------------------------------------- digest

    void digestResponsesMatchTheRfc()
    {
        // RFC 2617 3.5, and the same without qop (the RFC 2069 form).
        QCOMPARE(DigestAuthenticator::response(
                     QStringLiteral("Mufasa"), QStringLiteral("testrealm@host.com"), QStringLiteral("Circle Of Life"),
                     QStringLiteral("GET"), QStringLiteral("/dir/index.html"),
                     QStringLiteral("dcd98b7102dd2f0e8b11d0f600bfb0c093"), QStringLiteral("00000001"),
                     QStringLiteral("0a4f113b"), QStringLiteral("auth")),
                 QStringLiteral("6629fae49393a05397450978507c4ef1"));
        // Empty nc, cnonce and qop select the older calculation, which hashes only the secret, the
        // nonce and the method with its URI.
        QCOMPARE(DigestAuthenticator::response(QStringLiteral("Mufasa"), QStringLiteral("testrealm@host.com"),
                                               QStringLiteral("Circle Of Life"), QStringLiteral("GET"),
                                               QStringLiteral("/dir/index.html"),
                                               QStringLiteral("dcd98b7102dd2f0e8b11d0f600bfb0c093"), {}, {}, {}),
                 QStringLiteral("670fd8c2df070c60b045671b8b24ff02"));
        // RFC 7616 3.9.1, SHA-256.
        QCOMPARE(DigestAuthenticator::response(
                     QStringLiteral("Mufasa"), QStringLiteral("http-auth@example.org"),
                     QStringLiteral("Circle of Life"), QStringLiteral("GET"), QStringLiteral("/dir/index.html"),
                     QStringLiteral("7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v"), QStringLiteral("00000001"),
                     QStringLiteral("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"), QStringLiteral("auth"),
                     QStringLiteral("SHA-256")),
                 QStringLiteral("753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1"));
    }

    // Goes through challenge parsing and header building to the same result as the direct SHA-256
    // calculation above.
    void aSha256ChallengeIsAnsweredWithSha256()
    {
        // The client nonce comes from a function passed in. A fixed one makes the digest
        // predictable, so it can be compared with the published value.
        DigestAuthenticator auth([] { return QStringLiteral("f2/wE4q74E6zIJEtWaHKaf5wv/H5QzzpXusqGemxURZJ"); });
        // The algorithm is given in lower case and qop offers two choices; the checks below expect
        // the usual spelling SHA-256 and plain auth.
        auth.setChallenge(*DigestChallenge::parse(
            QStringLiteral("Digest realm=\"http-auth@example.org\", qop=\"auth, auth-int\", algorithm=sha-256, "
                           "nonce=\"7ypf/xlj9XXwfDPEoM4URrv/xwf94BcCAzFZH4GiTo0v\", "
                           "opaque=\"FQhe/qaU925kfnzjCev0ciny7QMkPqMAFRtzCUYo5tdS\""),
            false));
        // The password has a small "of" here but a capital one in the MD5 examples. The two RFC
        // examples differ in this, and the digest depends on it.
        const QString value = auth.authorize(QStringLiteral("GET"), QStringLiteral("/dir/index.html"),
                                             QStringLiteral("Mufasa"), QStringLiteral("Circle of Life"))
                                  .second;
        QVERIFY(value.contains(
            QStringLiteral("response=\"753927fa0e85d155564e2e272a28d1802ca10daf4496794697cf8db5856cb6c1\"")));
        QVERIFY(value.contains(QStringLiteral("algorithm=SHA-256")));
        QVERIFY(value.contains(QStringLiteral("qop=auth, nc=00000001")));
    }

    void theStrongestUsableChallengeIsPicked_data()
    {
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QString>("algorithm"); // empty: none usable
        // Names no algorithm. The row that expects "MD5" shows that parsing fills in this default.
        const QString md5 = QStringLiteral("Digest realm=\"a\", nonce=\"m\", qop=\"auth\"");
        const QString sha = QStringLiteral("Digest realm=\"a\", nonce=\"s\", qop=\"auth\", algorithm=SHA-256");
        const QString sess = QStringLiteral("Digest realm=\"a\", nonce=\"x\", algorithm=SHA-256-sess");
        const QString sha512 = QStringLiteral("Digest realm=\"a\", nonce=\"x\", algorithm=SHA-512-256");
        // The next two rows offer the same pair in both orders, so that a choice by position would
        // fail one of them.
        QTest::newRow("MD5 listed first") << QStringList{md5, sha} << "SHA-256";
        QTest::newRow("SHA-256 listed first") << QStringList{sha, md5} << "SHA-256";
        QTest::newRow("MD5 beside ones we cannot answer") << QStringList{sha512, sess, md5} << "MD5";
        QTest::newRow("only ones we cannot answer") << QStringList{sha512, sess} << "";
    }

    void theStrongestUsableChallengeIsPicked()
    {
        QFETCH(QStringList, headers);
        QFETCH(QString, algorithm);
        const auto picked = DigestChallenge::pick(headers, false);
        // A null QString compares equal to an empty one, so a pick that finds nothing matches the
        // row with "".
        QCOMPARE(picked ? picked->algorithm : QString(), algorithm);
    }

    // The nonce count has to rise with each use of a nonce, so authorize() changes the
    // authenticator and the order of the calls below matters.
    void authorizationCountsNonces()
    {
        DigestAuthenticator auth([] { return QStringLiteral("0a4f113b"); });
        auth.setChallenge(*DigestChallenge::parse(
            QStringLiteral("Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
                           "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\""),
            false));
        auto [name, value] = auth.authorize(QStringLiteral("GET"), QStringLiteral("/dir/index.html"),
                                            QStringLiteral("Mufasa"), QStringLiteral("Circle Of Life"));
        QCOMPARE(name, QStringLiteral("Authorization"));
        QVERIFY(value.contains(QStringLiteral("response=\"6629fae49393a05397450978507c4ef1\"")));
        QVERIFY(value.contains(QStringLiteral("nc=00000001")));
        QVERIFY(value.contains(QStringLiteral("opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"")));
        QVERIFY(!value.contains(QStringLiteral("Circle Of Life")));
        value = auth.authorize(QStringLiteral("GET"), QStringLiteral("/dir/index.html"), QStringLiteral("Mufasa"),
                               QStringLiteral("Circle Of Life"))
                    .second;
        // The same challenge used a second time, with no setChallenge() in between.
        QVERIFY(value.contains(QStringLiteral("nc=00000002")));
        // A new nonce starts counting again; a proxy challenge answers in its own header.
        auth.setChallenge(*DigestChallenge::parse(QStringLiteral("Digest realm=\"r\", nonce=\"other\""), true));
        // This challenge offers no qop, so neither qop nor nc may appear in the answer. The true
        // passed to parse marks it as a proxy's, which decides the header name.
        std::tie(name, value) = auth.authorize(QStringLiteral("REGISTER"), QStringLiteral("sip:r"), QStringLiteral("u"),
                                               QStringLiteral("p"));
        QCOMPARE(name, QStringLiteral("Proxy-Authorization"));
        QVERIFY(!value.contains(QStringLiteral("qop=")));
        QVERIFY(!value.contains(QStringLiteral("nc=")));
    }

    // A challenge is usable only if it can be answered, so an unsupported algorithm or qop counts
    // the same as bad syntax: parse gives nothing.
    void challenges_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<bool>("stale");
        QTest::newRow("plain") << "Digest realm=\"a\", nonce=\"b\"" << true << false;
        // The flag is read without regard to case, and quotes around values are optional.
        QTest::newRow("stale, unquoted values")
            << "Digest realm=\"a\",nonce=\"b\",stale=TRUE,algorithm=MD5" << true << true;
        QTest::newRow("case of the scheme") << "digest REALM=\"a\", NONCE=\"b\", qop=\"auth\"" << true << false;
        // The backslash keeps the inner quote from ending the value, so the nonce after it is
        // still found.
        QTest::newRow("escaped quote in the realm") << "Digest realm=\"a\\\"b\", nonce=\"n\"" << true << false;
        QTest::newRow("MD5-sess") << "Digest realm=\"a\", nonce=\"b\", algorithm=MD5-sess" << false << false;
        QTest::newRow("SHA-256") << "Digest realm=\"a\", nonce=\"b\", algorithm=SHA-256" << true << false;
        QTest::newRow("SHA-256-sess") << "Digest realm=\"a\", nonce=\"b\", algorithm=SHA-256-sess" << false << false;
        QTest::newRow("SHA-512-256") << "Digest realm=\"a\", nonce=\"b\", algorithm=SHA-512-256" << false << false;
        // auth-int would also cover the message body; it is not supported, and no fallback to the
        // form without qop is made.
        QTest::newRow("auth-int only") << "Digest realm=\"a\", nonce=\"b\", qop=\"auth-int\"" << false << false;
        QTest::newRow("no nonce") << "Digest realm=\"a\"" << false << false;
        QTest::newRow("Basic") << "Basic realm=\"a\"" << false << false;
        // The quote before b closes the realm, which becomes "a, nonce=". The last quote then
        // opens a string that never ends, and no nonce is found.
        QTest::newRow("unterminated quote") << "Digest realm=\"a, nonce=\"b\"" << false << false;
    }

    void challenges()
    {
        QFETCH(QString, header);
        QFETCH(bool, usable);
        QFETCH(bool, stale);
        const auto c = DigestChallenge::parse(header, false);
        QCOMPARE(c.has_value(), usable);
        // The stale column has no meaning in rows that are not usable.
        if (c)
            QCOMPARE(c->stale, stale);
    }

    // -------------------------------------------------------- transactions

    void clientTransactionSeesProvisionalThenFinal()
    {
        // The request is built by hand here, as no Registrator is involved to fill in its fields.
        ScriptedPeer peer;
        QList<int> statuses;
        int failures = 0;
        Message req = Message::request(QStringLiteral("OPTIONS"), *Uri::parse(u"sip:pbx.example"));
        Via v;
        v.transport = QStringLiteral("WSS");
        v.host = QStringLiteral("xyz.invalid");
        // The branch identifies the transaction; answer() copies it back and so reaches this one.
        v.params.set(QStringLiteral("branch"), TransactionLayer::newBranch());
        req.vias << v;
        req.from.uri = *Uri::parse(u"sip:1001@pbx.example");
        req.from.params.set(QStringLiteral("tag"), QStringLiteral("f"));
        req.to.uri = req.from.uri;
        req.callId = QStringLiteral("c1");
        req.cseq = {1, QStringLiteral("OPTIONS")};
        peer.layer.sendRequest(
            req, [&](const Message &r) { statuses << r.status; }, [&](int, const QString &) { ++failures; });
        QCOMPARE(peer.layer.clientCount(), 1);
        peer.answer(100, QStringLiteral("Trying"));
        // A 1xx response reports progress only, so the transaction stays open for the final one.
        QCOMPARE(peer.layer.clientCount(), 1);
        peer.answer(200, QStringLiteral("OK"));
        QCOMPARE(peer.layer.clientCount(), 0);
        // A late copy of the final response matches nothing any more.
        QList<int> strays;
        peer.layer.onStrayResponse = [&](const Message &r) { strays << r.status; };
        // The peer's last request is still the OPTIONS, so this repeats the branch of a
        // transaction that has already been removed.
        peer.answer(200, QStringLiteral("OK"));
        QCOMPARE(statuses, (QList<int>{100, 200}));
        QCOMPARE(strays, QList<int>{200});
        // 64 * 10 ms is 640 ms, so a timer left running would have fired within these 700 ms.
        testsupport::expectQuietFor(700ms); // past 64*T1: no timeout fires for a finished transaction
        QCOMPARE(failures, 0);
    }

    void clientTransactionTimesOutAndFailsOnTransportLoss()
    {
        ScriptedPeer peer;
        // Call-ID and CSeq number are the same in every request made here; the fresh branch alone
        // keeps the transactions apart.
        auto request = [](const QString &method) {
            Message req = Message::request(method, *Uri::parse(u"sip:pbx.example"));
            Via v;
            v.transport = QStringLiteral("WSS");
            v.host = QStringLiteral("xyz.invalid");
            v.params.set(QStringLiteral("branch"), TransactionLayer::newBranch());
            req.vias << v;
            req.from.uri = *Uri::parse(u"sip:1001@pbx.example");
            req.to.uri = req.from.uri;
            req.callId = QStringLiteral("c2");
            req.cseq = {1, method};
            return req;
        };
        QList<int> failures;
        peer.layer.sendRequest(request(QStringLiteral("OPTIONS")), nullptr,
                               [&](int status, const QString &) { failures << status; });
        // Nobody answers, so the layer itself supplies the 408 as if a server had sent it.
        QTRY_COMPARE_WITH_TIMEOUT(failures, QList<int>{408}, 2000); // Timer F = 64 * 10 ms
        peer.layer.sendRequest(request(QStringLiteral("MESSAGE")), nullptr,
                               [&](int status, const QString &) { failures << status; });
        // Fails what is still open, at once and with 503. The OPTIONS that timed out before is
        // finished and is not reported again.
        peer.layer.transportLost(QStringLiteral("gone"));
        QCOMPARE(failures, (QList<int>{408, 503}));
        peer.connected = false;
        peer.layer.sendRequest(request(QStringLiteral("OPTIONS")), nullptr,
                               [&](int status, const QString &) { failures << status; });
        // Polls instead of comparing at once, so the test does not depend on whether a failed send
        // is reported inside sendRequest or from the event loop.
        QTRY_COMPARE(failures, (QList<int>{408, 503, 503}));
    }

    void serverTransactionAnswersRetransmissions()
    {
        // Kept as raw octets, so that a repeated answer can be compared with the first one byte
        // for byte.
        QList<QByteArray> out;
        TransactionLayer layer(
            [&](const QByteArray &b) {
                out << b;
                return true;
            },
            500ms);
        int requests = 0;
        // Becomes null if the layer deletes the transaction, where a plain pointer would dangle.
        QPointer<ServerTransaction> pending;
        layer.onRequest = [&](ServerTransaction *t) {
            ++requests;
            pending = t;
        };
        // The same parsed message is received three times below. Its unchanged branch is what
        // marks the later two as retransmissions.
        const auto parsed = parseMessage("MESSAGE sip:abc@xyz.invalid;transport=ws SIP/2.0\r\n"
                                         "Via: SIP/2.0/UDP 127.0.0.9:5060;branch=z9hG4bKabc\r\n"
                                         "From: <sip:a@b>;tag=1\r\nTo: <sip:abc@xyz.invalid>\r\n"
                                         "Call-ID: m@x\r\nCSeq: 4 MESSAGE\r\nContent-Length: 0\r\n\r\n");
        QVERIFY(parsed.message);
        layer.receive(*parsed.message);
        layer.receive(*parsed.message); // before any answer: absorbed
        QCOMPARE(requests, 1);
        QVERIFY(out.isEmpty());
        QVERIFY(pending);
        // A tag is passed in for the 100 as well, and makeResponse leaves it out.
        Message trying = pending->makeResponse(100, QStringLiteral("Trying"), QStringLiteral("tt"));
        QVERIFY(trying.to.tag().isEmpty()); // no tag on 100
        pending->respond(trying);
        layer.receive(*parsed.message); // answered with the last response
        // One answer from respond() and one repeat for the retransmission, which did not reach
        // onRequest.
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0], out[1]);
        pending->respond(pending->makeResponse(200, QStringLiteral("OK"), QStringLiteral("tt")));
        const auto ok = parseMessage(out.last());
        QVERIFY(ok.message);
        // Unlike the 100, a final response carries the tag it was given.
        QCOMPARE(ok.message->to.tag(), QStringLiteral("tt"));
        QCOMPARE(ok.message->cseq.toString(), QStringLiteral("4 MESSAGE"));
        QCOMPARE(ok.message->vias.first().branch(), QStringLiteral("z9hG4bKabc"));
    }

    // -------------------------------------------------------- registration

    void registersThroughAChallenge()
    {
        // A lifetime of 4 seconds brings the refresh close enough to wait for.
        ScriptedPeer peer;
        Registrator reg(&peer.layer, identity(4));
        QList<RegistrationStateEvent> events;
        reg.onEvent = [&](const RegistrationStateEvent &e) { events << e; };
        reg.transportUp();
        reg.registerNow();
        QCOMPARE(peer.sent.size(), 1);
        // A copy and not a reference, because later sends append to the list and may move its
        // elements.
        const Message first = peer.sent.last();
        QVERIFY(!first.header(u"Authorization"));
        QCOMPARE(first.contacts.value(0).params.get(u"expires"), QStringLiteral("4"));
        QCOMPARE(first.requestUri.toString(), QStringLiteral("sip:pbx.example"));
        // The layer hands the 401 to the registrator, which sends the request with credentials
        // before answer() returns.
        peer.answer(401, QStringLiteral("Unauthorized"), {challenge});
        QCOMPARE(peer.sent.size(), 2);
        const Message second = peer.sent.last();
        QCOMPARE(second.callId, first.callId);
        // The repeated request belongs to the same registration, so it keeps the Call-ID, but it
        // is a new transaction with the next CSeq number and its own branch.
        QCOMPARE(second.cseq.number, first.cseq.number + 1);
        QVERIFY(second.vias[0].branch() != first.vias[0].branch());
        const QString authorization = second.header(u"Authorization").value_or(QString());
        QVERIFY(authorization.contains(QStringLiteral("nonce=\"n1\"")));
        QVERIFY(authorization.contains(QStringLiteral("nc=00000001")));
        QVERIFY(!authorization.contains(QStringLiteral("s3cret-pw")));
        peer.answer(200, QStringLiteral("OK"));
        // Only the outcome is reported; the 401 on the way there raises no event.
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].state, RegistrationState::registered);
        QVERIFY(reg.isRegistered());
        // Refresh halfway through a short binding, answering the known nonce at once.
        QCOMPARE(reg.refreshInMs(), 2000);
        QTRY_COMPARE_WITH_TIMEOUT(peer.sent.size(), 3, 3000);
        // The refresh sends credentials without waiting for a new 401: same nonce, second use.
        QVERIFY(peer.sent.last().header(u"Authorization").value_or(QString()).contains(QStringLiteral("nc=00000002")));
        peer.answer(200, QStringLiteral("OK"));
        QCOMPARE(events.size(), 1); // a refresh is not reported
    }

    // Decides what a second 401 means once credentials have been sent: only stale=true allows
    // another try, since a new nonce alone does not show that the password was right.
    void challengeOutcomes_data()
    {
        QTest::addColumn<QList<Header>>("secondChallenge");
        QTest::addColumn<bool>("registered");
        QTest::newRow("same challenge again: wrong password") << QList<Header>{challenge} << false;
        QTest::newRow("a new nonce, not stale: wrong password") << QList<Header>{newChallenge} << false;
        QTest::newRow("stale nonce: answered again") << QList<Header>{staleChallenge} << true;
    }

    void challengeOutcomes()
    {
        QFETCH(QList<Header>, secondChallenge);
        QFETCH(bool, registered);
        ScriptedPeer peer;
        Registrator reg(&peer.layer, identity());
        QList<RegistrationStateEvent> events;
        reg.onEvent = [&](const RegistrationStateEvent &e) { events << e; };
        reg.transportUp();
        reg.registerNow();
        peer.answer(401, QStringLiteral("Unauthorized"), {challenge});
        // This one answers the request that already carried credentials for n1.
        peer.answer(401, QStringLiteral("Unauthorized"), secondChallenge);
        if (registered) {
            // One request without credentials, one for n1 and one for n3.
            QCOMPARE(peer.sent.size(), 3);
            QVERIFY(peer.sent.last().header(u"Authorization")->contains(QStringLiteral("nonce=\"n3\"")));
            peer.answer(200, QStringLiteral("OK"));
            QCOMPARE(events.last().state, RegistrationState::registered);
        } else {
            QCOMPARE(peer.sent.size(), 2);
            QCOMPARE(events.size(), 1);
            QCOMPARE(events[0].state, RegistrationState::registrationFailed);
            QCOMPARE(events[0].statusCode, 401);
            QCOMPARE(events[0].cause, QStringLiteral("Wrong credentials"));
            QCOMPARE(reg.refreshInMs(), 0);
            // Zero stands for no timer running, so nothing happens until something outside asks
            // again.
            QCOMPARE(reg.retryInMs(), 0); // the same password would fail again
        }
    }

    // Waits are spread at random, so each row gives a range. Without Retry-After the first wait is
    // 4000 ms less up to a fifth, so 3200 to 4000.
    void failedRegistrationWaitsToRetry_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("retryAfter"); // "" for none
        QTest::addColumn<int>("least");          // ms; 0 and 0: no retry
        QTest::addColumn<int>("most");
        // 3000 ms lies below the shortest first wait, so 3200 applies, with up to a tenth added:
        // 3520.
        QTest::newRow("503, Retry-After 3") << 503 << "3" << 3200 << 3520;
        QTest::newRow("503, Retry-After 0: the shortest first wait") << 503 << "0" << 3200 << 3520;
        QTest::newRow("500") << 500 << "" << 3200 << 4000;
        QTest::newRow("603") << 603 << "" << 3200 << 4000;
        // RFC 3261 allows a comment after the number. 10 seconds plus up to a tenth gives 10000 to
        // 11000.
        QTest::newRow("480, Retry-After 10 (comment)") << 480 << "10 (maintenance)" << 10000 << 11000;
        // A day is cut to the cap of 300000 ms. The spread goes downwards here, to 240000, so that
        // the cap is never exceeded.
        QTest::newRow("Retry-After above the cap, up to a fifth shorter") << 503 << "86400" << 240000 << 300000;
        QTest::newRow("403: refused for good") << 403 << "" << 0 << 0;
        QTest::newRow("404: refused for good") << 404 << "" << 0 << 0;
    }

    void failedRegistrationWaitsToRetry()
    {
        QFETCH(int, status);
        QFETCH(QString, retryAfter);
        QFETCH(int, least);
        QFETCH(int, most);
        ScriptedPeer peer;
        Registrator reg(&peer.layer, identity());
        QList<RegistrationStateEvent> events;
        reg.onEvent = [&](const RegistrationStateEvent &e) { events << e; };
        reg.transportUp();
        reg.registerNow();
        QList<Header> extra;
        if (!retryAfter.isEmpty())
            extra << Header{QStringLiteral("Retry-After"), retryAfter};
        peer.answer(status, QStringLiteral("No"), extra);
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0].state, RegistrationState::registrationFailed);
        QCOMPARE(events[0].statusCode, status);
        QVERIFY2(reg.retryInMs() >= least && reg.retryInMs() <= most, qPrintable(QString::number(reg.retryInMs())));
        // The retry waits for its timer; nothing goes out while the failure is being handled.
        QCOMPARE(peer.sent.size(), 1);
    }

    // Follows one registrator through timeout, rejection, reconnection and a failed refresh. The
    // steps build on each other, because each wait depends on the failures before it.
    void retriesDoubleAndStartOverAfterSuccess()
    {
        ScriptedPeer peer;
        Registrator reg(&peer.layer, identity(4));
        QList<RegistrationStateEvent> events;
        reg.onEvent = [&](const RegistrationStateEvent &e) { events << e; };
        reg.transportUp();
        reg.registerNow();
        // No answer: the transaction times out (64*T1), and that is retried.
        QTRY_VERIFY2_WITH_TIMEOUT(!events.isEmpty(), "the REGISTER timed out", 3000);
        QCOMPARE(events.last().statusCode, 408);
        QVERIFY2(reg.retryInMs() >= 3200 && reg.retryInMs() <= 4000, qPrintable(QString::number(reg.retryInMs())));
        // The wait is at most 4000 ms, so 6000 leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(peer.sent.size(), 2, 6000);
        peer.answer(503, QStringLiteral("Service Unavailable"));
        QCOMPARE(events.size(), 2); // each failure told once
        // The second failure in a row doubles the base from 4000 to 8000, again less up to a
        // fifth.
        QVERIFY2(reg.retryInMs() >= 6400 && reg.retryInMs() <= 8000, qPrintable(QString::number(reg.retryInMs())));
        // A new connection registers at once and starts the waits over.
        reg.transportDown();
        // Losing the connection cancels the pending retry, as it could not be sent.
        QCOMPARE(reg.retryInMs(), 0);
        reg.transportUp();
        // Sent by transportUp() itself: the registration is still wanted, so no new registerNow()
        // is needed.
        QCOMPARE(peer.sent.size(), 3);
        peer.answer(200, QStringLiteral("OK"));
        QCOMPARE(events.last().state, RegistrationState::registered);
        QCOMPARE(reg.retryInMs(), 0);
        // A refresh that fails is retried from the first wait again.
        QTRY_COMPARE_WITH_TIMEOUT(peer.sent.size(), 4, 5000); // halfway through 4 s
        peer.answer(500, QStringLiteral("Server Internal Error"));
        QCOMPARE(events.last().state, RegistrationState::registrationFailed);
        // Back to the first range and not 12800 to 16000, which a third doubling in a row would
        // give.
        QVERIFY2(reg.retryInMs() >= 3200 && reg.retryInMs() <= 4000, qPrintable(QString::number(reg.retryInMs())));
    }

    // Two corrections in one registration: first credentials for a proxy, then a longer lifetime.
    // Neither is reported as a failure.
    void proxyChallengeAndIntervalTooBrief()
    {
        ScriptedPeer peer;
        Registrator reg(&peer.layer, identity(30));
        QList<RegistrationStateEvent> events;
        reg.onEvent = [&](const RegistrationStateEvent &e) { events << e; };
        reg.transportUp();
        reg.registerNow();
        peer.answer(407, QStringLiteral("Proxy Authentication Required"),
                    {{QStringLiteral("Proxy-Authenticate"), QStringLiteral("Digest realm=\"p\", nonce=\"q\"")}});
        QVERIFY(peer.sent.last().header(u"Proxy-Authorization"));
        peer.answer(423, QStringLiteral("Interval Too Brief"),
                    {{QStringLiteral("Min-Expires"), QStringLiteral("120")}});
        // The registrar's minimum of 120 replaces the 30 asked for, both in the Contact parameter
        // and in the Expires header.
        QCOMPARE(peer.sent.last().contacts.value(0).params.get(u"expires"), QStringLiteral("120"));
        QCOMPARE(peer.sent.last().expires, std::optional<quint32>(120));
        // The credentials are sent again with the new lifetime, so the proxy need not challenge a
        // second time.
        QVERIFY(peer.sent.last().header(u"Proxy-Authorization"));
        peer.answer(200, QStringLiteral("OK"));
        QCOMPARE(events.last().state, RegistrationState::registered);
        // The granted 120 seconds less 30 gives 90000 ms. The 4-second binding in the other tests
        // is refreshed halfway instead.
        QCOMPARE(reg.refreshInMs(), 90000); // 30 s before the end of a long binding
    }

    void bindingMissingFromTheAnswerFails()
    {
        ScriptedPeer peer;
        Registrator reg(&peer.layer, identity());
        QList<RegistrationStateEvent> events;
        reg.onEvent = [&](const RegistrationStateEvent &e) { events << e; };
        reg.transportUp();
        reg.registerNow();
        // Someone else's binding only.
        const Message &req = peer.sent.last();
        // Built by hand because answer() would echo our own Contact, which is just what has to be
        // missing here.
        Message r = Message::response(200, QStringLiteral("OK"));
        r.vias = req.vias;
        r.from = req.from;
        r.to = req.to;
        r.callId = req.callId;
        r.cseq = req.cseq;
        NameAddr other;
        other.uri = *Uri::parse(u"sip:other@elsewhere.invalid;transport=ws");
        other.params.set(QStringLiteral("expires"), QStringLiteral("60"));
        r.contacts << other;
        peer.layer.receive(r);
        QCOMPARE(events.size(), 1);
        // A 200 alone is not enough: without our Contact in the list the registrar holds no
        // binding for us.
        QCOMPARE(events[0].state, RegistrationState::registrationFailed);
        QVERIFY(!reg.isRegistered());
    }

    void connectionLossAndReturn()
    {
        ScriptedPeer peer;
        Registrator reg(&peer.layer, identity());
        QList<RegistrationState> events;
        reg.onEvent = [&](const RegistrationStateEvent &e) { events << e.state; };
        reg.registerNow(); // wanted before the transport is up: sent once it is
        QVERIFY(peer.sent.isEmpty());
        reg.transportUp();
        QCOMPARE(peer.sent.size(), 1);
        peer.answer(200, QStringLiteral("OK"));
        reg.transportDown();
        // Losing the connection ends the registration at once, without waiting for the binding to
        // expire.
        QCOMPARE(events, (QList<RegistrationState>{RegistrationState::registered, RegistrationState::unregistered}));
        QCOMPARE(reg.refreshInMs(), 0);
        reg.transportUp();
        // Registered again without being asked, because the wish to be registered outlives the
        // connection.
        QCOMPARE(peer.sent.size(), 2);
        peer.answer(200, QStringLiteral("OK"));
        QCOMPARE(events.last(), RegistrationState::registered);
        // Unregistering removes exactly our binding.
        reg.unregister();
        // A lifetime of zero on our own Contact removes that binding and leaves those of other
        // devices alone, which a Contact of * would not.
        QCOMPARE(peer.sent.last().contacts.value(0).params.get(u"expires"), QStringLiteral("0"));
        QCOMPARE(peer.sent.last().contacts.value(0).uri.toString(), QStringLiteral("sip:abc@xyz.invalid;transport=ws"));
        // Answered without a Contact, as a registrar with no bindings left would do.
        peer.answer(200, QStringLiteral("OK"), {}, false);
        QCOMPARE(events.last(), RegistrationState::unregistered);
        // Not wanted any more: a reconnection does not register.
        reg.transportDown();
        reg.transportUp();
        // Still the two registrations and the removal; the reconnection added nothing.
        QCOMPARE(peer.sent.size(), 3);
    }
};

// The .moc include after this is needed because a class with Q_OBJECT is defined in a source file
// and not in a header.
QUORVEL_CORE_TEST_MAIN(TestSipProtocol)
#include "tst_sip_protocol.moc"
