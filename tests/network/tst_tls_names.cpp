// How every TLS connection of the client checks the server's name: against
// the certificate's alternative names alone when it has any. The HTTP
// client, the SIP WebSocket and the app WebSocket each meet a loopback TLS
// peer whose certificate names the peer only in its common name.
#include "app/globals/common.h"
#include "app/globals/wsChannel.h"
#include "base/tls.h"
#include "platform/sip/ws_transport.h"
#include "sim/ca/certificate_authority.h"
#include "tests/support/loopback.h"
#include "tests/support/task_wait.h"
#include "tests/support/test_main.h"

#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <memory>

using namespace std::chrono_literals;

namespace {

// The next address after a (another host for the same certificate).
QString neighbour(const QString &a)
{
    const quint32 v = QHostAddress(a).toIPv4Address();
    return QHostAddress(v + 1).toString();
}

// A TLS server on a random loopback address that keeps what each client
// sent after the handshake, and answers a whole HTTP request with 200.
class Peer final : public QObject {
public:
    // certificate(address) gives the certificate to serve.
    bool listen(const std::function<sim::IssuedCertificate(const QString &)> &certificate)
    {
        for (int attempt = 0; attempt < 20; ++attempt) {
            const QString address = testsupport::randomLoopbackAddress();
            const sim::IssuedCertificate cert = certificate(address);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(cert.certificate());
            config.setPrivateKey(cert.key());
            config.setPeerVerifyMode(QSslSocket::VerifyNone);
            _server.setSslConfiguration(config);
            if (_server.listen(QHostAddress(address), 0)) {
                _address = address;
                connect(&_server, &QSslServer::pendingConnectionAvailable, this, [this] {
                    while (auto *socket = qobject_cast<QSslSocket *>(_server.nextPendingConnection()))
                        take(socket);
                });
                return true;
            }
        }
        return false;
    }
    [[nodiscard]] QString address() const { return _address; }
    [[nodiscard]] quint16 port() const { return _server.serverPort(); }
    [[nodiscard]] const QByteArray &received() const { return _received; }

private:
    void take(QSslSocket *socket)
    {
        socket->setParent(this);
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QSslSocket::readyRead, this, [this, socket, request] {
            const QByteArray bytes = socket->readAll();
            _received += bytes;
            *request += bytes;
            // A JSON body ends the request.
            if (request->startsWith("POST") && request->endsWith('}')) {
                request->clear();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n{}");
            }
        });
    }

    QSslServer _server;
    QString _address;
    QByteArray _received;
};

} // namespace

class TestTlsNames final : public QObject {
    Q_OBJECT
private:
    QTemporaryDir _dir;

    static sim::CertificateAuthority &ca() { return sim::CertificateAuthority::shared(); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_dir.isValid());
        QFile file(_dir.filePath(QStringLiteral("ca.pem")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ca().caPem());
        file.close();
        QVERIFY(tls::installCaFile(file.fileName()));
    }

    void names_data()
    {
        QTest::addColumn<QByteArray>("commonName");
        QTest::addColumn<QByteArray>("alternativeNames");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("named");
        QTest::newRow("address in the IP names")
            << QByteArray("x") << QByteArray("IP:127.0.0.5") << "127.0.0.5" << true;
        QTest::newRow("address in the CN, IP names another")
            << QByteArray("127.0.0.5") << QByteArray("IP:127.0.0.6") << "127.0.0.5" << false;
        QTest::newRow("address in the CN, a DNS name only")
            << QByteArray("127.0.0.5") << QByteArray("DNS:pbx.test") << "127.0.0.5" << false;
        QTest::newRow("address only as DNS text")
            << QByteArray("x") << QByteArray("DNS:127.0.0.5") << "127.0.0.5" << false;
        QTest::newRow("address, no alternative names")
            << QByteArray("127.0.0.5") << QByteArray() << "127.0.0.5" << true;
        QTest::newRow("IPv6") << QByteArray("x") << QByteArray("IP:::1") << "::1" << true;
        QTest::newRow("IPv6 in brackets") << QByteArray("x") << QByteArray("IP:::1") << "[::1]" << true;
        QTest::newRow("DNS name") << QByteArray("x") << QByteArray("DNS:pbx.test") << "pbx.test" << true;
        QTest::newRow("DNS name, other case and final dot")
            << QByteArray("x") << QByteArray("DNS:pbx.test") << "PBX.Test." << true;
        QTest::newRow("DNS name in the CN, DNS names another")
            << QByteArray("pbx.test") << QByteArray("DNS:other.test") << "pbx.test" << false;
        QTest::newRow("DNS name in the CN, an IP name only")
            << QByteArray("pbx.test") << QByteArray("IP:127.0.0.5") << "pbx.test" << false;
        QTest::newRow("DNS name, no alternative names") << QByteArray("pbx.test") << QByteArray() << "pbx.test" << true;
        QTest::newRow("CN names another") << QByteArray("other.test") << QByteArray() << "pbx.test" << false;
        QTest::newRow("wildcard") << QByteArray("x") << QByteArray("DNS:*.pbx.test") << "a.pbx.test" << true;
        QTest::newRow("wildcard is not the domain")
            << QByteArray("x") << QByteArray("DNS:*.pbx.test") << "pbx.test" << false;
        QTest::newRow("wildcard is one label")
            << QByteArray("x") << QByteArray("DNS:*.pbx.test") << "a.b.pbx.test" << false;
        QTest::newRow("wildcard under a top-level name")
            << QByteArray("x") << QByteArray("DNS:*.test") << "pbx.test" << false;
        QTest::newRow("partial wildcard") << QByteArray("x") << QByteArray("DNS:p*.pbx.test") << "pa.pbx.test" << false;
        QTest::newRow("wildcard never matches an address")
            << QByteArray("x") << QByteArray("DNS:*.0.0.5") << "127.0.0.5" << false;
        QTest::newRow("one of several") << QByteArray("x") << QByteArray("DNS:a.test,IP:127.0.0.9,DNS:pbx.test")
                                        << "pbx.test" << true;
    }
    void names()
    {
        QFETCH(QByteArray, commonName);
        QFETCH(QByteArray, alternativeNames);
        QFETCH(QString, host);
        QFETCH(bool, named);
        const QSslCertificate cert = ca().issueNamed(commonName, alternativeNames).certificate();
        QCOMPARE(tls::certificateNamesHost(cert, host), named);
        QCOMPARE(tls::hostNameRefusal(cert, host).isEmpty(), named);
    }

    // Each client against a peer whose certificate names it in the CN and
    // another address in the alternative names: refused before anything is
    // sent. With the peer's own certificate, the same client goes through.
    void connections_data()
    {
        QTest::addColumn<QString>("client"); // http, sip, app
        QTest::addColumn<bool>("misnamed");
        for (const char *client : {"http", "sip", "app"}) {
            QTest::addRow("%s, CN only", client) << QString::fromLatin1(client) << true;
            QTest::addRow("%s, named", client) << QString::fromLatin1(client) << false;
        }
    }
    void connections()
    {
        QFETCH(QString, client);
        QFETCH(bool, misnamed);
        Peer peer;
        QVERIFY(peer.listen([&](const QString &address) {
            return misnamed ? ca().issueNamed(address.toLatin1(), "IP:" + neighbour(address).toLatin1())
                            : ca().issue(address);
        }));
        const QString origin = QStringLiteral("%1:%2").arg(peer.address()).arg(peer.port());
        const QString secret = QStringLiteral("pw-%1").arg(QRandomGenerator::global()->generate());

        QString failure;
        if (client == QLatin1String("http")) {
            // Twice when refused: a second request must not slip through on
            // a kept connection.
            for (int i = 0; i < (misnamed ? 2 : 1); ++i) {
                try {
                    const common::HttpAnswer answer = testsupport::await(
                        common::postJson(QUrl(QStringLiteral("https://") + origin + QStringLiteral("/api/account")),
                                         Json{{"password", secret.toStdString()}}, 3000ms),
                        "the POST to the peer");
                    QCOMPARE(answer.status, 200);
                } catch (const common::TransportError &e) {
                    failure = QString::fromUtf8(e.what());
                }
            }
        } else if (client == QLatin1String("sip")) {
            platform::sip::WsTransport transport;
            QSignalSpy opened(&transport, &platform::sip::WsTransport::opened);
            QSignalSpy closed(&transport, &platform::sip::WsTransport::closed);
            platform::sip::WsTransport::Options options;
            options.url = QUrl(QStringLiteral("wss://") + origin + QStringLiteral("/ws?token=") + secret);
            options.handshakeTimeout = 3s;
            transport.open(options);
            if (misnamed) {
                QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
                failure = closed.first().first().toString();
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains(secret.toLatin1()), 5000);
            }
            QCOMPARE(opened.size(), 0);
        } else {
            WSChannel channel;
            QSignalSpy settled(&channel, &WSChannel::readySettled);
            QVERIFY(channel.open(QUrl(QStringLiteral("wss://") + origin + QStringLiteral("/ws?token=") + secret)));
            if (misnamed) {
                QTRY_COMPARE_WITH_TIMEOUT(settled.size(), 1, 5000);
                QCOMPARE(settled.first().first().toBool(), false);
                failure = settled.first().at(1).toString();
            } else {
                QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains(secret.toLatin1()), 5000);
            }
        }

        if (!misnamed) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            return;
        }
        QVERIFY2(failure.contains(QStringLiteral("the certificate's names do not include ") + peer.address()),
                 qPrintable(failure));
        // The server saw the handshake and not one octet of the request.
        testsupport::expectQuietFor(200ms);
        QCOMPARE(peer.received(), QByteArray());
    }
};

QUORVEL_TEST_MAIN(TestTlsNames)
#include "tst_tls_names.moc"
