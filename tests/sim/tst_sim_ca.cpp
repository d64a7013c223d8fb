/*
 * Checks the simulator's certificate authority by using its certificates: in real TLS handshakes
 * on loopback addresses, in files read back from disk, and through the client's trust store.
 * handshake() sets up both ends in this thread and returns the client's errors, where an empty
 * list means the connection was encrypted. The other tests compare PEM texts to tell whether two
 * certificates or authorities are the same. The last test follows the authority that simulators
 * share and counts how often installing a CA notifies the listeners.
 */
#include "base/tls.h"
#include "sim/ca/certificate_authority.h"
#include "sim/core/simulator.h"
#include "tests/support/test_main.h"

#include <QFile>
#include <QSignalSpy>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// One TLS handshake: a server on address with the leaf for certHost, a client
// that trusts only the simulator's CA and checks the name peerName.
QList<QSslError> handshake(sim::CertificateAuthority &ca, const QString &address, const QString &certHost,
                           const QString &peerName)
{
    const sim::IssuedCertificate leaf = ca.issue(certHost);
    QSslServer server;
    QSslConfiguration serverConfig = QSslConfiguration::defaultConfiguration();
    serverConfig.setLocalCertificate(leaf.certificate());
    serverConfig.setPrivateKey(leaf.key());
    server.setSslConfiguration(serverConfig);
    // Port 0 lets the system pick a free port, which the client reads back below. A failed listen
    // is returned as an error, so it cannot pass for a trusted handshake.
    if (!server.listen(QHostAddress(address), 0))
        return {QSslError(QSslError::UnspecifiedError)};

    QSslSocket client;
    QSslConfiguration clientConfig = QSslConfiguration::defaultConfiguration();
    // Replaces the system's CA list instead of adding to it, so a certificate can pass only
    // through this authority.
    clientConfig.setCaCertificates({ca.caCertificate()});
    client.setSslConfiguration(clientConfig);
    QList<QSslError> errors;
    // The errors are recorded and not ignored, so the socket gives up the handshake after
    // reporting them.
    QObject::connect(&client, &QSslSocket::sslErrors, &client, [&](const QList<QSslError> &e) { errors = e; });
    client.connectToHostEncrypted(address, server.serverPort(), peerName);
    // The server runs in this same thread, so the handshake cannot complete before qWaitFor runs
    // the event loop, and spies made after the connect call are still in time.
    QSignalSpy encrypted(&client, &QSslSocket::encrypted);
    QSignalSpy closed(&client, &QSslSocket::disconnected);
    (void)QTest::qWaitFor([&] { return !encrypted.isEmpty() || !closed.isEmpty() || !errors.isEmpty(); }, 2000);
    // A timeout or a close without TLS errors would otherwise return an empty list, which callers
    // read as success.
    if (encrypted.isEmpty() && errors.isEmpty())
        errors << QSslError(QSslError::UnspecifiedError);
    return errors;
}

} // namespace

// Apart from trustChangesOncePerAuthority, which also covers the shared authority, the tests
// create their own, so they do not depend on certificates issued earlier.
class TestSimCa final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void handshakes_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("certHost");
        QTest::addColumn<QString>("peerName");
        QTest::addColumn<bool>("trusted");
        QTest::newRow("127.0.0.1") << "127.0.0.1"
                                   << "127.0.0.1"
                                   << "127.0.0.1" << true;
        QTest::newRow("localhost name") << "127.0.0.1"
                                        << "localhost"
                                        << "localhost" << true;
        QTest::newRow("localhost cert, ip name") << "127.0.0.1"
                                                 << "localhost"
                                                 << "127.0.0.1" << true;
        QTest::newRow("own loopback address") << "127.0.0.2"
                                              << "127.0.0.2"
                                              << "127.0.0.2" << true;
        QTest::newRow("another address's cert") << "127.0.0.2"
                                                << "127.0.0.3"
                                                << "127.0.0.2" << false;
        QTest::newRow("main cert on 127.0.0.2") << "127.0.0.2"
                                                << "127.0.0.1"
                                                << "127.0.0.2" << false;
    }
    void handshakes()
    {
        QFETCH(QString, address);
        QFETCH(QString, certHost);
        QFETCH(QString, peerName);
        QFETCH(bool, trusted);
        sim::CertificateAuthority ca;
        const QList<QSslError> errors = handshake(ca, address, certHost, peerName);
        QCOMPARE(errors.isEmpty(), trusted);
        if (!trusted) {
            // Exactly one error, and that one about the name, means the chain itself was accepted.
            // It also rules out the UnspecifiedError that handshake() returns for a failed listen
            // or a timeout.
            QCOMPARE(errors.size(), 1);
            QCOMPARE(errors.first().error(), QSslError::HostNameMismatch);
        }
    }

    void anotherRunsCaIsNotTrusted()
    {
        sim::CertificateAuthority ca;
        sim::CertificateAuthority other;
        QVERIFY(ca.caPem() != other.caPem());
        const sim::IssuedCertificate leaf = other.issue(QStringLiteral("127.0.0.1"));
        // A null certificate would fail verification too, so this makes sure that the rejection
        // below concerns a real one.
        QVERIFY(!leaf.certificate().isNull());
        QVERIFY(!QSslCertificate::verify({leaf.certificate(), ca.caCertificate()}).isEmpty());
    }

    void refusesNonLoopbackHosts_data()
    {
        QTest::addColumn<QString>("host");
        for (const char *h : {"example.com", "0.0.0.0", "", "localhost.example", "::", "127.0.0.1/x"})
            QTest::newRow(h) << QString::fromLatin1(h);
    }
    void refusesNonLoopbackHosts()
    {
        QFETCH(QString, host);
        sim::CertificateAuthority ca;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, ca.issue(host));
    }

    void sameHostSameCertificate()
    {
        sim::CertificateAuthority ca;
        const auto a = ca.issue(QStringLiteral("127.0.0.5"));
        // Equal PEM text means that the authority hands out the certificate it already issued for
        // this host.
        QCOMPARE(ca.issue(QStringLiteral("127.0.0.5")).certPem, a.certPem);
        // The two names share one certificate, which is why the "localhost cert, ip name"
        // handshake succeeds.
        QCOMPARE(ca.issue(QStringLiteral("localhost")).certPem, ca.issue(QStringLiteral("127.0.0.1")).certPem);
        QVERIFY(ca.issue(QStringLiteral("127.0.0.6")).certPem != a.certPem);
    }

    void writesPair()
    {
        sim::CertificateAuthority ca;
        QTemporaryDir dir;
        // The tls subdirectory does not exist yet, so writePair has to create it.
        const sim::CertificateFiles files =
            ca.writePair(QStringLiteral("127.0.0.9"), dir.filePath(QStringLiteral("tls")));
        QFile key(files.keyFile);
        QVERIFY(key.open(QIODevice::ReadOnly));
        // Masks out the two read bits that must be off; any that is set makes the result
        // non-empty.
        QCOMPARE(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions{});
        // The key is parsed as an elliptic-curve key, and one of another type or damaged PEM gives
        // a null QSslKey.
        QVERIFY(!QSslKey(key.readAll(), QSsl::Ec).isNull());
        // value(0) gives a null certificate when the file is missing or unreadable, so the
        // comparison fails instead of reading past the end of a list.
        QCOMPARE(QSslCertificate::fromPath(files.caFile).value(0), ca.caCertificate());
        const QSslCertificate leaf = QSslCertificate::fromPath(files.certFile).value(0);
        // The list must match exactly, so the certificate may name this one address and no other.
        QCOMPARE(leaf.subjectAlternativeNames().values(QSsl::IpAddressEntry), QStringList{"127.0.0.9"});
        QCOMPARE(leaf.issuerInfo(QSslCertificate::CommonName),
                 ca.caCertificate().subjectInfo(QSslCertificate::CommonName));
    }

    // Trusting a CA again must not tell the listeners: the app's network
    // drops its kept connections then, which stalls while they end. Every
    // simulator of the process is under the one shared authority.
    void trustChangesOncePerAuthority()
    {
        // Static because the registered listener stays behind after this function returns; a
        // reference to a local counter would then dangle.
        static int changes = 0;
        tls::whenTrustChanges([] { ++changes; });
        QTemporaryDir state;
        QByteArray firstPem;
        int afterFirst = 0;
        {
            sim::Simulator first;
            QVERIFY(first.configureClient(state.filePath(QStringLiteral("a"))));
            QCOMPARE(&first.ca(), &sim::CertificateAuthority::shared());
            firstPem = first.ca().caPem();
            // The count is stored, not assumed to be 1, because the later checks only concern how
            // it changes from here.
            afterFirst = changes;
        }
        // One after the other: the same authority, trusted already.
        sim::Simulator second;
        QVERIFY(second.configureClient(state.filePath(QStringLiteral("b"))));
        QCOMPARE(second.ca().caPem(), firstPem);
        QCOMPARE(changes, afterFirst);
        // Beside a living one: another service, another authority.
        sim::Simulator beside;
        // second is still alive at this point, so beside cannot use the shared authority. It never
        // configures the client, so it does not affect the count either.
        QVERIFY(beside.ca().caPem() != firstPem);

        sim::CertificateAuthority other;
        const sim::CertificateFiles files =
            other.writePair(QStringLiteral("127.0.0.9"), state.filePath(QStringLiteral("c")));
        QVERIFY(tls::installCaFile(files.caFile));
        // A CA not seen before raises the count by one. Installing the same file again still
        // succeeds but must leave the count alone.
        QCOMPARE(changes, afterFirst + 1);
        QVERIFY(tls::installCaFile(files.caFile));
        QCOMPARE(changes, afterFirst + 1);
    }
};

QUORVEL_TEST_MAIN(TestSimCa)
#include "tst_sim_ca.moc"
