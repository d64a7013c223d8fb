#include "tests/sipsupport/kamailio_fixture.h"

#include "sim/ca/certificate_authority.h"
#include "sim/pbx/kamailio_config.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace sipsupport {

namespace {

// The child dies with the test, whatever ends the test.
void dieWithParent()
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Kamailio forks workers that outlive a killed main process: it gets a
// process group of its own, so that stop() can end all of it.
void ownGroupAndDieWithParent()
{
    ::setpgid(0, 0);
    dieWithParent();
}

QString integrationDir()
{
    return QStringLiteral(QUORVEL_INTEGRATION_DIR);
}

bool canConnect(const QString &address, int port)
{
    QTcpSocket s;
    s.connectToHost(QHostAddress(address), static_cast<quint16>(port));
    const bool ok = s.waitForConnected(200);
    s.abort();
    return ok;
}

// Whether some socket is bound to the IPv4 address and UDP port, read from the
// kernel's table. A bind of our own to find out would hold the port for a
// moment, and a sipp starting in that moment fails its own bind and quits.
bool udpPortBound(const QHostAddress &address, int port)
{
    QFile table(QStringLiteral("/proc/net/udp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    // "local_address" is the address as the kernel stores it (network byte
    // order read as a number), then the port, both in upper-case hex.
    const auto entry = [port](quint32 ip) {
        return QStringLiteral("%1:%2")
            .arg(qToBigEndian(ip), 8, 16, QLatin1Char('0'))
            .arg(port, 4, 16, QLatin1Char('0'))
            .toUpper()
            .toLatin1();
    };
    const QByteArray exact = entry(address.toIPv4Address());
    const QByteArray any = entry(0);
    for (const QByteArray &line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 1 && (fields.at(1) == exact || fields.at(1) == any))
            return true;
    }
    return false;
}

} // namespace

int freePort(const QHostAddress &address, bool udp)
{
    return sim::freePort(address, udp);
}

QString randomLoopbackAddress()
{
    auto *r = QRandomGenerator::global();
    return QStringLiteral("127.%1.%2.%3").arg(r->bounded(1, 255)).arg(r->bounded(0, 256)).arg(r->bounded(2, 255));
}

Kamailio::Kamailio() : Kamailio(Options{}) {}

Kamailio::Kamailio(Options options) : _options(std::move(options)) {}

Kamailio::~Kamailio()
{
    stop();
}

QUrl Kamailio::wsUrl() const
{
    return QUrl(QStringLiteral("ws://%1:%2/ws").arg(_address).arg(_wsPort));
}
QUrl Kamailio::wssUrl() const
{
    return QUrl(QStringLiteral("wss://%1:%2/ws").arg(_address).arg(_wssPort));
}

bool Kamailio::isRunning() const
{
    return _process && _process->state() != QProcess::NotRunning;
}

bool Kamailio::choosePorts()
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        _address = randomLoopbackAddress();
        const QHostAddress a(_address);
        _udpPort = freePort(a, true);
        _wsPort = freePort(a, false);
        _wssPort = freePort(a, false);
        do {
            _peerAddress = randomLoopbackAddress();
        } while (_peerAddress == _address);
        if (_udpPort && _wsPort && _wssPort && _wsPort != _wssPort)
            return true;
    }
    _error = QStringLiteral("no free loopback ports");
    return false;
}

bool Kamailio::writeConfig()
{
    // The process's authority: a client that trusts it once trusts every Kamailio of the run.
    const sim::CertificateFiles files =
        sim::CertificateAuthority::shared().writePair(_address, _dir.path() + QStringLiteral("/tls"));
    _caFile = files.caFile;
    _certFile = files.certFile;
    sim::KamailioConfig cfg;
    cfg.address = _address;
    cfg.peerAddress = _peerAddress;
    cfg.udpPort = _udpPort;
    cfg.wsPort = _wsPort;
    cfg.wssPort = _wssPort;
    cfg.certFile = files.certFile;
    cfg.keyFile = files.keyFile;
    cfg.users = _options.users;
    cfg.nonceExpire = _options.nonceExpire;
    cfg.qopAuth = _options.qopAuth;
    cfg.sha256 = _options.sha256;
    _config = _dir.path() + QStringLiteral("/kamailio.cfg");
    if (cfg.write(_config, &_error))
        return true;
    _config.clear();
    return false;
}

bool Kamailio::start()
{
    if (isRunning())
        return true;
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return false;
    }
    if (_config.isEmpty() && (!choosePorts() || !writeConfig()))
        return false;
    const QString run = _dir.path() + QStringLiteral("/run");
    QDir().mkpath(run);

    _process = std::make_unique<QProcess>();
    _process->setProcessChannelMode(QProcess::MergedChannels);
    _process->setChildProcessModifier(ownGroupAndDieWithParent);
    QObject::connect(_process.get(), &QProcess::readyRead, _process.get(), [this] { _log += _process->readAll(); });
    // An end that stop() did not ask for says how, in the log and at once:
    // every later test of the suite fails on it.
    QObject::connect(_process.get(), &QProcess::finished, _process.get(),
                     [this](int code, QProcess::ExitStatus status) {
                         _log += _process->readAll();
                         const QString how = status == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                           : QStringLiteral("exit code %1").arg(code);
                         _log += QStringLiteral("\nKAMAILIO-ENDED %1\n").arg(how).toUtf8();
                         qWarning("kamailio ended on its own: %s; its last lines:\n%s", qPrintable(how),
                                  _log.right(3000).constData());
                     });
    QStringList arguments{QStringLiteral("-f"),  _config,
                          QStringLiteral("-DD"), QStringLiteral("-E"),
                          QStringLiteral("-Y"),  run,
                          QStringLiteral("-m"),  QStringLiteral("48"),
                          QStringLiteral("-M"),  QStringLiteral("8")};
    if (_options.quiet)
        arguments << QStringLiteral("--debug=0");
    _process->start(QStringLiteral("kamailio"), arguments);
    if (!_process->waitForStarted(5000)) {
        _error = QStringLiteral("kamailio did not start: ") + _process->errorString();
        return false;
    }
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (_process->state() == QProcess::NotRunning) {
            _log += _process->readAll();
            _error = QStringLiteral("kamailio ended at start:\n") + QString::fromUtf8(_log.right(3000));
            return false;
        }
        if (canConnect(_address, _wsPort) && canConnect(_address, _wssPort))
            return true;
        QTest::qWait(50);
    }
    _error = QStringLiteral("kamailio does not take connections");
    return false;
}

void Kamailio::stop()
{
    if (!_process)
        return;
    QObject::disconnect(_process.get(), &QProcess::finished, nullptr, nullptr);
    if (_process->state() != QProcess::NotRunning) {
        const auto group = static_cast<pid_t>(_process->processId());
        _process->terminate();
        if (!_process->waitForFinished(8000)) {
            // A slow shutdown on a busy machine: the main process and every
            // worker go at once (the workers ignore a plain SIGTERM).
            ::kill(-group, SIGKILL);
            _process->waitForFinished(2000);
        }
    }
    _log += _process->readAll();
    _process.reset();
}

QString Kamailio::log() const
{
    return QString::fromUtf8(_log);
}

QStringList Kamailio::logLines(const QString &fragment) const
{
    QStringList out;
    for (const QString &line : log().split(QLatin1Char('\n'))) {
        if (line.contains(fragment))
            out << line;
    }
    return out;
}

bool Kamailio::waitForLog(const QString &fragment, int count, std::chrono::milliseconds timeout)
{
    QDeadlineTimer deadline(timeout);
    while (true) {
        if (_process)
            _log += _process->readAll();
        if (logLines(fragment).size() >= count)
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
}

QString Sipp::scenarioDir()
{
    return integrationDir() + QStringLiteral("/sipp");
}

Sipp::Result Sipp::run(const Kamailio &kamailio, const QString &scenario, const QString &service,
                       const QStringList &extra, std::chrono::milliseconds timeout)
{
    SippRun run(kamailio, scenario, service, extra, timeout);
    return run.wait();
}

SippRun::SippRun(const Kamailio &kamailio, const QString &scenario, const QString &service, const QStringList &extra,
                 std::chrono::milliseconds timeout)
    : _timeout(timeout)
{
    _localPort = freePort(QHostAddress(kamailio.peerAddress()), true);
    _process.setProcessChannelMode(QProcess::MergedChannels);
    _process.setChildProcessModifier(dieWithParent);
    QStringList args{QStringLiteral("-sf"),
                     Sipp::scenarioDir() + QLatin1Char('/') + scenario,
                     QStringLiteral("-s"),
                     service,
                     QStringLiteral("-i"),
                     kamailio.peerAddress(),
                     QStringLiteral("-p"),
                     QString::number(_localPort),
                     QStringLiteral("-m"),
                     QStringLiteral("1"),
                     QStringLiteral("-nostdin"),
                     QStringLiteral("-timeout"),
                     QStringLiteral("%1s").arg(timeout.count() / 1000),
                     QStringLiteral("-timeout_error")};
    args += extra;
    args << QStringLiteral("%1:%2").arg(kamailio.address()).arg(kamailio.udpPort());
    _process.start(QStringLiteral("sipp"), args);
    _started = _process.waitForStarted(5000);
    if (!_started) {
        _error = QStringLiteral("sipp did not start: ") + _process.errorString();
        return;
    }
    // Until sipp holds its port, a call to it would find nobody. A loaded
    // machine can take seconds to start it; the wait ends once it holds it.
    const QHostAddress address(kamailio.peerAddress());
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && _process.state() != QProcess::NotRunning && !udpPortBound(address, _localPort))
        QTest::qWait(10);
}

SippRun::~SippRun()
{
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(2000);
    }
}

bool SippRun::isRunning() const
{
    return _process.state() != QProcess::NotRunning;
}

Sipp::Result SippRun::wait()
{
    Sipp::Result result;
    if (!_started) {
        result.output = _error;
        return result;
    }
    QDeadlineTimer deadline(_timeout + std::chrono::seconds(5));
    while (_process.state() != QProcess::NotRunning && !deadline.hasExpired())
        QTest::qWait(20);
    if (_process.state() != QProcess::NotRunning) {
        _process.kill();
        _process.waitForFinished(2000);
    }
    result.output = QString::fromUtf8(_process.readAll());
    result.exitCode = _process.exitStatus() == QProcess::NormalExit ? _process.exitCode() : -1;
    return result;
}

SilentRelay::SilentRelay(const QString &address, int targetPort, QObject *parent)
    : QObject(parent), _address(address), _target(targetPort)
{
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *in = _server.nextPendingConnection()) {
            in->setParent(this);
            auto *out = new QTcpSocket(this);
            _pairs.append(std::make_pair(QPointer<QTcpSocket>(in), QPointer<QTcpSocket>(out)));
            auto relay = [this](QTcpSocket *from, QTcpSocket *to) {
                connect(from, &QTcpSocket::readyRead, this, [this, from, to] { forward(to, from->readAll()); });
                connect(from, &QTcpSocket::disconnected, this, [this, to] {
                    if (!_silent)
                        to->disconnectFromHost();
                });
            };
            relay(in, out);
            relay(out, in);
            // Bytes that arrive before the far side is connected wait in the socket.
            connect(out, &QTcpSocket::connected, this, [in, out] { out->write(in->readAll()); });
            out->connectToHost(QHostAddress(_address), static_cast<quint16>(_target));
        }
    });
    _server.listen(QHostAddress(address), 0);
}

SilentRelay::~SilentRelay()
{
    dropAll();
}

void SilentRelay::forward(QTcpSocket *to, const QByteArray &data)
{
    // A far side still connecting keeps what it is given until it is connected.
    auto write = [this, target = QPointer<QTcpSocket>(to), data] {
        if (target && !_silent && target->state() != QAbstractSocket::UnconnectedState)
            target->write(data);
    };
    if (_silent)
        return;
    if (_delay.count() == 0) {
        write();
        return;
    }
    // Equal precise delays end in the order they began: the stream keeps its order.
    QTimer::singleShot(_delay, Qt::PreciseTimer, this, write);
}

void SilentRelay::dropAll()
{
    for (auto &[a, b] : _pairs) {
        if (a)
            a->abort();
        if (b)
            b->abort();
    }
    _pairs.clear();
}

} // namespace sipsupport
