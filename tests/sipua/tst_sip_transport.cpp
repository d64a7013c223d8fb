// The WebSocket transport against scripted servers: what the opening
// handshake carries, the answers it must refuse, framing both ways, and TLS
// that is verified against the trusted CAs only.
#include "base/tls.h"
#include "platform/sip/ws_frame.h"
#include "platform/sip/ws_transport.h"
#include "sim/ca/certificate_authority.h"
#include "tests/sipua/ws_client_frames.h"
#include "tests/support/core_test_main.h"

#include <QSignalSpy>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

using namespace platform::sip;
using namespace std::chrono_literals;

namespace {

// Reads the opening request and answers it as told.
class ScriptedServer final : public QObject {
public:
    // Does not own the server, which must outlive its use here. Under QSslServer a socket becomes
    // pending once TLS is up, so by waiting for pendingConnectionAvailable the script reads plain
    // HTTP in the ws and the wss tests alike.
    explicit ScriptedServer(QTcpServer *server) : _server(server)
    {
        connect(_server, &QTcpServer::pendingConnectionAvailable, this, [this] {
            _client = _server->nextPendingConnection();
            connect(_client, &QTcpSocket::readyRead, this, [this] {
                // Bytes pile up here and are never cleared; request(), key() and clientFrames()
                // cut their parts out of this one buffer.
                received += _client->readAll();
                // The request may arrive in pieces, so the answer waits for the blank line. The
                // flag keeps later frames, which also land here, from setting off a second
                // handshake answer.
                if (!answered && received.contains("\r\n\r\n")) {
                    answered = true;
                    // Without an answer function the request stays unanswered; calling an empty
                    // std::function would throw.
                    if (answer)
                        _client->write(answer(request()));
                }
            });
        });
    }
    // Meaningful once the blank line has arrived. Before that indexOf() gives -1, and left(3)
    // returns the first three bytes instead of a request.
    QByteArray request() const { return received.left(received.indexOf("\r\n\r\n") + 4); }
    QByteArray key() const
    {
        // Splitting at '\n' leaves a '\r' on the line, which trimmed() drops along with the
        // leading space. 18 is the length of "Sec-WebSocket-Key:".
        for (const QByteArray &line : request().split('\n')) {
            if (line.startsWith("Sec-WebSocket-Key:"))
                return line.mid(18).trimmed();
        }
        return {};
    }
    // Sends raw bytes, so a test can also send frames that a proper server would not. A client
    // must have connected first.
    void write(const QByteArray &b) { _client->write(b); }
    // Frames the client sent after the handshake, unmasked.
    QList<std::pair<int, QByteArray>> clientFrames() const { return ::clientFrames(received.mid(request().size())); }

    std::function<QByteArray(const QByteArray &request)> answer;
    QByteArray received;
    bool answered = false;

private:
    QTcpServer *_server;
    QPointer<QTcpSocket> _client;
};

// Builds a 101 answer whose accept value is computed from the key in the request. Each line in
// extra must bring its own CR LF, because the blank line that ends the header follows directly. An
// empty extra leaves the subprotocol out.
QByteArray accepting(const QByteArray &request, const QByteArray &extra = "Sec-WebSocket-Protocol: sip\r\n")
{
    QByteArray key;
    for (const QByteArray &line : request.split('\n')) {
        if (line.startsWith("Sec-WebSocket-Key:"))
            key = line.mid(18).trimmed();
    }
    return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
           ws::acceptKey(key) + "\r\n" + extra + "\r\n";
}

// Builds one final, unmasked frame. The size goes straight into the second byte, so a payload may
// have at most 125 bytes: 126 and 127 announce a longer length field there. serverFrame(9, "hb")
// gives 0x89 0x02 'h' 'b'.
QByteArray serverFrame(int opcode, const QByteArray &payload)
{
    QByteArray f;
    f += static_cast<char>(0x80 | opcode);
    f += static_cast<char>(payload.size());
    return f + payload;
}

// The server must already be listening, since its port goes into the URL. Host and Origin differ
// from the address connected to, so a test can tell the given headers from ones derived from the
// URL.
WsTransport::Options optionsFor(const QTcpServer &server, const char *scheme = "ws")
{
    WsTransport::Options o;
    o.url = QUrl(QStringLiteral("%1://127.0.0.1:%2/ws?x=1").arg(QLatin1String(scheme)).arg(server.serverPort()));
    o.extraHeaders = {{QStringLiteral("Host"), QStringLiteral("pbx.test:8089")},
                      {QStringLiteral("Origin"), QStringLiteral("https://pbx.test")}};
    // Shorter than the 3 s the tests wait, so a handshake that times out is over within that wait.
    o.handshakeTimeout = 2s;
    return o;
}

} // namespace

class TestSipTransport final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handshakeCarriesExactlyTheGivenHostAndOrigin()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        ScriptedServer script(&server);
        script.answer = [](const QByteArray &r) { return accepting(r); };
        WsTransport t;
        QSignalSpy opened(&t, &WsTransport::opened);
        QSignalSpy messages(&t, &WsTransport::messageReceived);
        QSignalSpy closed(&t, &WsTransport::closed);
        t.open(optionsFor(server));
        QVERIFY(opened.wait(3000));

        const QByteArray req = script.request();
        QVERIFY(req.startsWith("GET /ws?x=1 HTTP/1.1\r\n"));
        // Counting from the line break finds a second Host line, such as one derived from the URL,
        // which a mere contains() would miss.
        QCOMPARE(req.count("\r\nHost:"), 1);
        QVERIFY(req.contains("\r\nHost: pbx.test:8089\r\n"));
        QCOMPARE(req.count("\r\nOrigin:"), 1);
        QVERIFY(req.contains("\r\nOrigin: https://pbx.test\r\n"));
        QVERIFY(req.contains("\r\nSec-WebSocket-Protocol: sip\r\n"));
        QVERIFY(req.contains("\r\nSec-WebSocket-Version: 13\r\n"));
        // RFC 6455 wants a nonce of 16 bytes, sent as base64.
        QCOMPARE(QByteArray::fromBase64(script.key()).size(), 16);

        // Both ways: our frames are masked, the server's ping is answered.
        QVERIFY(t.send("OPTIONS sip:x SIP/2.0\r\n\r\n"));
        // Ping and text go out in one write, so the transport may get both in a single read and
        // has to split them itself.
        script.write(serverFrame(9, "hb") + serverFrame(1, "SIP/2.0 200 OK\r\n\r\n"));
        QVERIFY(messages.wait(2000));
        QCOMPARE(messages.first().first().toByteArray(), QByteArray("SIP/2.0 200 OK\r\n\r\n"));
        // Two frames are due, our text and then the pong. They reach the server through the event
        // loop, hence the retrying compare.
        QTRY_COMPARE(script.clientFrames().size(), 2);
        QCOMPARE(script.clientFrames()[0], (std::pair<int, QByteArray>{1, "OPTIONS sip:x SIP/2.0\r\n\r\n"}));
        QCOMPARE(script.clientFrames()[1], (std::pair<int, QByteArray>{10, "hb"}));

        // The server's close is answered and reported.
        script.write(serverFrame(8, QByteArray("\x03\xe8", 2)));
        QVERIFY(closed.wait(2000));
        // The status is the first two payload bytes, high byte first: 0x03e8 is 3 * 256 + 232 =
        // 1000.
        QCOMPARE(closed.first().first().toString(), QStringLiteral("closed by the server (1000)"));
        QVERIFY(!t.send("late"));
    }

    void closeFramesCarryTheStatusBigEndian_data()
    {
        QTest::addColumn<QByteArray>("serverSends"); // "" for our own close()
        QTest::addColumn<QByteArray>("payload");
        QTest::newRow("our close: 1000") << QByteArray() << QByteArray("\x03\xe8", 2);
        // The second byte has its top bit set, which marks a masked frame. A server must not mask,
        // so this is a protocol error: 0x03ea is 1002.
        QTest::newRow("masked frame: 1002") << QByteArray("\x81\x81\x01\x02\x03\x04a", 7) << QByteArray("\x03\xea", 2);
        QTest::newRow("text not UTF-8: 1007") << QByteArray("\x81\x02\xff\xfe", 4) << QByteArray("\x03\xef", 2);
        // The payload is the two status bytes and seven of text. The echo carries the status
        // alone, without the text.
        QTest::newRow("the server's 1009, echoed")
            << serverFrame(8, QByteArray("\x03\xf1too big", 9)) << QByteArray("\x03\xf1", 2);
        // A close without a code is echoed with an empty payload; no status is made up for it.
        QTest::newRow("the server's close without a code, echoed") << serverFrame(8, {}) << QByteArray();
    }

    void closeFramesCarryTheStatusBigEndian()
    {
        QFETCH(QByteArray, serverSends);
        QFETCH(QByteArray, payload);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        ScriptedServer script(&server);
        script.answer = [](const QByteArray &r) { return accepting(r); };
        WsTransport t;
        QSignalSpy opened(&t, &WsTransport::opened);
        QSignalSpy closed(&t, &WsTransport::closed);
        t.open(optionsFor(server));
        QVERIFY(opened.wait(3000));
        if (serverSends.isEmpty())
            t.close();
        else
            script.write(serverSends);
        auto closeFrames = [&] {
            QList<QByteArray> out;
            for (const auto &[op, p] : script.clientFrames()) {
                if (op == 8)
                    out << p;
            }
            return out;
        };
        QTRY_VERIFY2(!closeFrames().isEmpty(), "the client sent its close frame");
        // Comparing the whole list also catches a second close frame sent by then, for example one
        // of our own on top of the echo.
        QCOMPARE(closeFrames(), QList<QByteArray>{payload});
        // The signal may have come while the close frame was awaited, so the spy's content is
        // checked; closed.wait() would wait for a further one.
        QTRY_VERIFY2(!closed.isEmpty(), "the transport reported its end");
    }

    void refusedAnswers_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no subprotocol") << 0 << "the server did not accept the subprotocol \"sip\"";
        QTest::newRow("wrong accept key") << 1 << "handshake answer has a wrong Sec-WebSocket-Accept";
        QTest::newRow("refused") << 2 << "handshake refused: HTTP/1.1 403 Forbidden";
        QTest::newRow("unasked extension") << 3 << "the server chose an extension that was not offered";
        QTest::newRow("no answer") << 4 << "handshake timed out";
    }

    void refusedAnswers()
    {
        QFETCH(int, kind);
        QFETCH(QString, reason);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        ScriptedServer script(&server);
        // Each kind spoils one thing in an otherwise good answer, so that the reason reported can
        // be tied to it.
        script.answer = [kind](const QByteArray &r) -> QByteArray {
            switch (kind) {
            case 0:
                return accepting(r, "");
            case 1:
                // The accept value is well formed but belongs to this fixed key, not to the one
                // the client sent.
                return accepting("Sec-WebSocket-Key: AAAAAAAAAAAAAAAAAAAAAA==\r\n");
            case 2:
                return "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
            case 3:
                return accepting(r, "Sec-WebSocket-Protocol: sip\r\nSec-WebSocket-Extensions: permessage-deflate\r\n");
            default:
                // Writing nothing leaves the client waiting until its handshake timeout.
                return {};
            }
        };
        WsTransport t;
        QSignalSpy opened(&t, &WsTransport::opened);
        QSignalSpy closed(&t, &WsTransport::closed);
        WsTransport::Options o = optionsFor(server);
        // Keeps the row without an answer short. The other rows must get their answer within this
        // time too, or they would report the timeout instead.
        o.handshakeTimeout = 300ms;
        t.open(o);
        QVERIFY(closed.wait(3000));
        QCOMPARE(closed.first().first().toString(), reason);
        QCOMPARE(opened.size(), 0);
    }

    void optionsThatCannotBeSent_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::newRow("http address") << "https://127.0.0.1/ws"
                                      << "Origin"
                                      << "x";
        QTest::newRow("user in the address") << "wss://me:pw@127.0.0.1/ws"
                                             << "Origin"
                                             << "x";
        // Written out as it stands, this value would end its line and start a second header,
        // "Evil: 1".
        QTest::newRow("CR LF in a value") << "wss://127.0.0.1/ws"
                                          << "Origin"
                                          << "x\r\nEvil: 1";
        QTest::newRow("name not a token") << "wss://127.0.0.1/ws"
                                          << "Bad Name"
                                          << "x";
        QTest::newRow("replacing the key") << "wss://127.0.0.1/ws"
                                           << "Sec-WebSocket-Key"
                                           << "x";
        // The lower case spelling shows that reserved names are compared without regard to case.
        QTest::newRow("replacing the protocol") << "wss://127.0.0.1/ws"
                                                << "sec-websocket-protocol"
                                                << "x";
    }

    void optionsThatCannotBeSent()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QFETCH(QString, value);
        WsTransport::Options o;
        o.url = QUrl(url);
        o.extraHeaders = {{name, value}};
        QVERIFY(!WsTransport::checkOptions(o).isEmpty());
        WsTransport t;
        QSignalSpy closed(&t, &WsTransport::closed);
        t.open(o);
        // wait() counts signals emitted after it is called, so the refusal has to be reported
        // after open() has returned, not from inside it.
        QVERIFY(closed.wait(1000));
    }

    void tlsIsVerified()
    {
        sim::CertificateAuthority ca;
        const sim::IssuedCertificate cert = ca.issue(QStringLiteral("127.0.0.1"));
        QSslServer server;
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(cert.certificate());
        config.setPrivateKey(cert.key());
        server.setSslConfiguration(config);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        ScriptedServer script(&server);
        script.answer = [](const QByteArray &r) { return accepting(r); };

        {
            // Not trusted yet: the connection fails, nothing is ignored.
            WsTransport t;
            QSignalSpy opened(&t, &WsTransport::opened);
            QSignalSpy closed(&t, &WsTransport::closed);
            t.open(optionsFor(server, "wss"));
            QVERIFY(closed.wait(3000));
            // What follows the prefix is left open, as its wording may depend on the TLS library.
            QVERIFY2(closed.first().first().toString().startsWith(QStringLiteral("TLS: ")),
                     qPrintable(closed.first().first().toString()));
            QCOMPARE(opened.size(), 0);
        }

        QTemporaryDir dir;
        const sim::CertificateFiles files = ca.writePair(QStringLiteral("127.0.0.1"), dir.path());
        // Has to come after the untrusted attempt above. The files are written by the same ca
        // object that issued the server's certificate, so that certificate can now be verified.
        QVERIFY(tls::installCaFile(files.caFile));
        WsTransport t;
        QSignalSpy opened(&t, &WsTransport::opened);
        t.open(optionsFor(server, "wss"));
        QVERIFY(opened.wait(3000));
        QVERIFY(script.request().contains("\r\nHost: pbx.test:8089\r\n"));
    }
};

QUORVEL_CORE_TEST_MAIN(TestSipTransport)
#include "tst_sip_transport.moc"
