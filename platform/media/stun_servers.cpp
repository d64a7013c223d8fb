/*
 * Finds out whether STUN servers answer, by sending each a Binding request over UDP. check()
 * creates one entry per URL, then resolves the name if needed and hands over to ask(), which sends
 * the request and waits; settle() records the result and drops the socket. The entries in _servers
 * are the shared state, and callbacks look theirs up again by URL instead of holding a pointer.
 * The work is asynchronous, so callers follow it through the changed signal and read the result
 * with state() or resolved().
 */
#include "platform/media/stun_servers.h"

#include "base/endpoints.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

namespace platform {

namespace {

constexpr quint32 kMagicCookie = 0x2112A442;

QByteArray bindingRequest()
{
    // A STUN header is 20 bytes: type, length, magic cookie and a 12-byte transaction ID. The
    // length stays zero because no attributes follow.
    QByteArray request(20, '\0');
    request[1] = 0x01; // Binding, no attributes
    // The cookie goes out in network byte order: i = 0 shifts by 24 and gives 0x21, i = 3 shifts
    // by 0 and gives 0x42.
    for (int i = 0; i < 4; ++i)
        request[4 + i] = char((kMagicCookie >> (24 - 8 * i)) & 0xff);
    // A random transaction ID ties a reply to this very request.
    for (int i = 8; i < 20; ++i)
        request[i] = char(QRandomGenerator::global()->bounded(256));
    return request;
}

// A Binding success or error response to our request (RFC 5389 6): either
// way the server is there.
bool answersRequest(const QByteArray &reply, const QByteArray &request)
{
    // Type 0x0101 is a Binding success and 0x0111 a Binding error. The size check comes first, so
    // the bytes read after it exist.
    if (reply.size() < 20 || quint8(reply[0]) != 0x01 || (quint8(reply[1]) != 0x01 && quint8(reply[1]) != 0x11))
        return false;
    // These 16 bytes are the cookie and the transaction ID, which a server echoes unchanged.
    return reply.mid(4, 16) == request.mid(4, 16);
}

} // namespace

// What is known of one URL. lookupId is -1 unless a name lookup is running, socket is set only
// while an answer is awaited, and request is kept for the repeat and for matching replies.
struct StunServers::Server {
    State state = State::unknown;
    QString host;
    quint16 port = 0;
    QHostAddress address;
    int lookupId = -1;
    QUdpSocket *socket = nullptr;
    QByteArray request;
};

StunServers::StunServers(std::chrono::milliseconds answerWait, QObject *parent)
    : QObject(parent), _answerWait(answerWait)
{
}

StunServers::~StunServers()
{
    // The entries are plain structs owned here. Their sockets are children of this object, so
    // QObject deletes them.
    for (Server *s : std::as_const(_servers)) {
        if (s->lookupId >= 0)
            QHostInfo::abortHostLookup(s->lookupId);
        delete s;
    }
}

// Host and port are written only on success. "stun:name:5000" gives "name" and 5000.
bool StunServers::parseUrl(const QString &url, QString *host, quint16 *port)
{
    if (!url.startsWith(QLatin1String("stun:")))
        return false;
    QString hostPort = url.mid(5);
    if (hostPort.startsWith(QLatin1String("//")))
        hostPort = hostPort.mid(2);
    QString h = hostPort;
    QString p;
    // An IPv6 address stands in brackets, since its own colons would hide where the port starts.
    // After the bracket only a port or the end may follow.
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        h = hostPort.mid(1, close - 1);
        if (hostPort.mid(close + 1).startsWith(QLatin1Char(':')))
            p = hostPort.mid(close + 2);
        else if (close + 1 != hostPort.size())
            return false;
    } else if (const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        h = hostPort.left(colon);
        p = hostPort.mid(colon + 1);
    }
    bool ok = true;
    // 3478 is the standard STUN port, used for "stun:name" and for "stun:name:" alike.
    const uint n = p.isEmpty() ? 3478u : p.toUInt(&ok);
    if (h.isEmpty() || !ok || n == 0 || n > 65535)
        return false;
    *host = h;
    *port = quint16(n);
    return true;
}

StunServers::State StunServers::state(const QString &url) const
{
    const Server *s = _servers.value(url);
    return s ? s->state : State::unknown;
}

bool StunServers::pending(const QString &url) const
{
    const State s = state(url);
    return s == State::resolving || s == State::checking;
}

QString StunServers::resolved(const QString &url) const
{
    // The address is given as soon as it is known, whatever the state, so a silent server still
    // has one.
    const Server *s = _servers.value(url);
    if (!s || s->address.isNull())
        return {};
    const QString address = s->address.protocol() == QAbstractSocket::IPv6Protocol
                                ? QLatin1Char('[') + s->address.toString() + QLatin1Char(']')
                                : s->address.toString();
    return address + QLatin1Char(':') + QString::number(s->port);
}

void StunServers::markSilent(const QString &url)
{
    // Only a server that had answered can be marked silent; a running check or an unusable entry
    // is left alone.
    if (state(url) == State::answers)
        settle(url, State::silent);
}

void StunServers::check(const QString &url)
{
    // A URL is checked once: any later call finds the entry and does nothing, whatever the result
    // was.
    if (_servers.contains(url))
        return;
    auto *s = new Server;
    _servers.insert(url, s);
    if (!parseUrl(url, &s->host, &s->port)) {
        settle(url, State::unusable);
        return;
    }
    // A literal address needs no lookup, so the request goes out at once.
    if (s->address.setAddress(s->host)) {
        ask(url);
        return;
    }
    // A name under the reserved "invalid" domain exists nowhere: it is not
    // sent to the system's resolver (the placeholder server is such a name).
    if (Endpoints::isReservedInvalid(s->host)) {
        settle(url, State::unusable);
        return;
    }
    s->state = State::resolving;
    s->lookupId = QHostInfo::lookupHost(s->host, this, [this, url](const QHostInfo &info) {
        Server *server = _servers.value(url);
        if (!server)
            return;
        // The lookup is over, so the destructor must not abort this ID any more.
        server->lookupId = -1;
        // An IPv4 address first: the ICE agent gathers on IPv4 wherever there is any.
        const QList<QHostAddress> addresses = info.addresses();
        for (const QHostAddress &a : addresses)
            if (a.protocol() == QAbstractSocket::IPv4Protocol && server->address.isNull())
                server->address = a;
        // Without an IPv4 address the first of the others is used.
        if (server->address.isNull() && !addresses.isEmpty())
            server->address = addresses.front();
        if (server->address.isNull())
            settle(url, State::unusable);
        else
            ask(url);
    });
}

void StunServers::ask(const QString &url)
{
    // The entry must exist and hold an address by now; both callers see to that.
    Server *s = _servers.value(url);
    s->state = State::checking;
    s->request = bindingRequest();
    s->socket = new QUdpSocket(this);
    QUdpSocket *socket = s->socket;
    connect(socket, &QUdpSocket::readyRead, this, [this, url, socket] {
        Server *server = _servers.value(url);
        // After settle() the old socket lives on until the event loop deletes it, so late signals
        // are told apart by this comparison.
        if (!server || server->socket != socket)
            return;
        if (!socket->hasPendingDatagrams()) {
            // A connected UDP socket that is readable with nothing to read
            // holds an error: the address sent back "port unreachable".
            settle(url, State::unusable);
            return;
        }
        while (socket->hasPendingDatagrams()) {
            // pendingDatagramSize() can return -1, which must not become a buffer size.
            QByteArray reply(int(std::max<qint64>(socket->pendingDatagramSize(), 0)), '\0');
            socket->readDatagram(reply.data(), reply.size());
            if (answersRequest(reply, server->request)) {
                settle(url, State::answers);
                // settle() has given up the socket, so the loop must not go on reading.
                return;
            }
        }
    });
    // The first request and the repeat have the same bytes, so a reply to either one matches.
    auto send = [this, url, socket] {
        Server *server = _servers.value(url);
        if (server && server->socket == socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->write(server->request);
    };
    connect(socket, &QUdpSocket::connected, socket, send);
    // Connected, so that a refusal (ICMP) comes back to this socket.
    socket->connectToHost(s->address, s->port);
    // Once more half-way, for a request lost on the way.
    QTimer::singleShot(_answerWait / 2, socket, send);
    // Both timers have the socket as context and end with it. With a wait of 1000 ms the repeat
    // goes out at 500 and the server counts as silent at 1000.
    QTimer::singleShot(_answerWait, socket, [this, url] {
        if (state(url) == State::checking)
            settle(url, State::silent);
    });
    Q_EMIT changed(url);
}

void StunServers::settle(const QString &url, State state)
{
    Server *s = _servers.value(url);
    if (!s)
        return;
    s->state = state;
    if (s->socket) {
        // settle() is often called from the socket's own signal handler, so the socket may not be
        // deleted on the spot.
        s->socket->deleteLater();
        s->socket = nullptr;
    }
    // Emitted last, so that listeners see the new state and no open socket.
    Q_EMIT changed(url);
}

} // namespace platform
