#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrl>

#include <chrono>
#include <memory>

// Real SIP peers for tests: a Kamailio registrar and proxy with SIP over
// UDP, WS and WSS on a random loopback address, and sipp scenarios over UDP
// behind it. Everything a fixture starts it stops, also when the test dies.
namespace sipsupport {

// Kamailio with the project's test configuration (tests/integration/
// kamailio-test.cfg.in): registrar with digest authentication for the
// given users, proxy between WebSocket and UDP, in-memory location table.
// Its TLS certificate comes from a fresh simulator CA, whose PEM file the
// test trusts with tls::installCaFile(caFile()).
class Kamailio final {
public:
    struct Options {
        QMap<QString, QString> users{{QStringLiteral("1001"), QStringLiteral("secret-1001")}};
        int nonceExpire = 300; // seconds a digest nonce is valid
        bool qopAuth = true;   // challenges offer qop="auth"; none without
        bool sha256 = false;   // challenges ask for SHA-256 digests, not MD5
        // Warnings and errors only: no line per request, whose reading would
        // take turns of the event loop that a benchmark measures.
        bool quiet = false;
    };

    Kamailio();
    explicit Kamailio(Options options);
    ~Kamailio();
    Kamailio(const Kamailio &) = delete;
    Kamailio &operator=(const Kamailio &) = delete;

    // Picks the address and ports, writes the certificate and the config,
    // starts Kamailio and waits until it takes connections. False (with
    // error()) when it does not come up within 15 s.
    bool start();
    // SIGTERM, then SIGKILL to its whole process group after 8 s; waits
    // for the end.
    void stop();
    // Starts again on the same address and ports (after stop()).
    bool restart() { return start(); }
    [[nodiscard]] bool isRunning() const;

    [[nodiscard]] QString address() const { return _address; } // "127.a.b.c": the SIP domain too
    // Another loopback address, for sipp: a peer on Kamailio's own address
    // would be taken for Kamailio itself (its alias has no port).
    [[nodiscard]] QString peerAddress() const { return _peerAddress; }
    [[nodiscard]] int udpPort() const { return _udpPort; }
    [[nodiscard]] int wsPort() const { return _wsPort; }
    [[nodiscard]] int wssPort() const { return _wssPort; }
    [[nodiscard]] QUrl wsUrl() const;  // ws://address:wsPort/ws
    [[nodiscard]] QUrl wssUrl() const; // wss://address:wssPort/ws
    [[nodiscard]] QString caFile() const { return _caFile; }
    // The server certificate Kamailio presents on WSS (PEM), for a peer that
    // trusts one certificate rather than a CA.
    [[nodiscard]] QString certFile() const { return _certFile; }
    [[nodiscard]] QString error() const { return _error; }

    // Everything Kamailio printed since the first start.
    [[nodiscard]] QString log() const;
    // Lines of the log that contain fragment.
    [[nodiscard]] QStringList logLines(const QString &fragment) const;
    // Waits (running the event loop) until the log holds at least count
    // lines with fragment.
    bool waitForLog(const QString &fragment, int count = 1,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    bool choosePorts();
    bool writeConfig();

    Options _options;
    QTemporaryDir _dir;
    std::unique_ptr<QProcess> _process;
    QString _address;
    QString _peerAddress;
    int _udpPort = 0;
    int _wsPort = 0;
    int _wssPort = 0;
    QString _config;
    QString _caFile;
    QString _certFile;
    QString _error;
    QByteArray _log;
};

// One sipp run over UDP against a Kamailio fixture.
class Sipp final {
public:
    struct Result {
        int exitCode = -1; // 0: every call succeeded
        QString output;    // sipp's standard output and error
    };

    // Runs a scenario file from tests/integration/sipp/ (e.g. "options.xml")
    // once, with service user `service` ([service] in the scenario), and
    // waits for it to end. Extra arguments go to sipp as they are.
    static Result run(const Kamailio &kamailio, const QString &scenario, const QString &service,
                      const QStringList &extra = {}, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // The folder of the scenario files.
    static QString scenarioDir();
};

// One sipp run that goes on while the test works: a UAS waiting for our
// call (reached through Kamailio as "uas<localPort>"), or a UAC whose call
// the test answers. The destructor kills a run that did not end.
class SippRun final {
public:
    SippRun(const Kamailio &kamailio, const QString &scenario, const QString &service = QStringLiteral("sipp"),
            const QStringList &extra = {}, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    ~SippRun();
    SippRun(const SippRun &) = delete;
    SippRun &operator=(const SippRun &) = delete;

    [[nodiscard]] bool started() const { return _started; }
    // The UDP port sipp listens on; as a UAS it is called at "uas<port>".
    [[nodiscard]] int localPort() const { return _localPort; }
    [[nodiscard]] QString uasTarget() const { return QStringLiteral("uas%1").arg(_localPort); }
    [[nodiscard]] bool isRunning() const;
    // Runs the event loop until sipp ends (or the timeout given at the
    // start, and 5 s more, ran out: then it is killed).
    Sipp::Result wait();

private:
    QProcess _process;
    int _localPort = 0;
    bool _started = false;
    std::chrono::milliseconds _timeout;
    QString _error;
};

// A TCP relay on the fixture's loopback address that can stop relaying
// without closing anything: the connection stays up but goes silent, as a
// dead network path does. It can also hold every byte for a while, as a
// slow network path does.
class SilentRelay final : public QObject {
    Q_OBJECT
public:
    SilentRelay(const QString &address, int targetPort, QObject *parent = nullptr);
    ~SilentRelay() override;
    [[nodiscard]] bool isListening() const { return _server.isListening(); }
    [[nodiscard]] int port() const { return _server.serverPort(); }
    // From now on bytes in either direction are read and dropped.
    void goSilent() { _silent = true; }
    // From now on bytes in either direction go on after this delay, in order
    // (a close still goes on at once).
    void setDelay(std::chrono::milliseconds delay) { _delay = delay; }
    // Closes every relayed connection at once.
    void dropAll();

private:
    void forward(QTcpSocket *to, const QByteArray &data);

    QTcpServer _server;
    QString _address;
    int _target;
    QList<std::pair<QPointer<QTcpSocket>, QPointer<QTcpSocket>>> _pairs;
    bool _silent = false;
    std::chrono::milliseconds _delay{0};
};

// A free port on address for TCP or UDP.
int freePort(const QHostAddress &address, bool udp);
// A random loopback address in 127.0.0.0/8, other than 127.0.0.1.
QString randomLoopbackAddress();

} // namespace sipsupport
