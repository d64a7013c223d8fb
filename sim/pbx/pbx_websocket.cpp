/*
 * Runs the WebSocket side of a simulated PBX on connections an HTTPS server hands over. A
 * connection passes from the upgrade handler to the QWebSocketServer and on to onConnection(),
 * which wires its signals; from then on onText() records, tracks and answers each text frame. The
 * sending methods walk the same socket list and skip sockets that are gone. Calls reported by
 * clients are kept by followCall() and turned into channel objects by liveCallChannels() when a
 * client asks for the channels.
 */
#include "sim/pbx/pbx_websocket.h"

#include "base/console.h"
#include "sim/core/https_server.h"
#include "sim/core/simulator.h"

#include <QSslSocket>
#include <QWebSocket>

#include <algorithm>

namespace sim {

// The WebSocket server is in non-secure mode because the sockets it gets have their TLS handled by
// the HTTPS server already. It does not listen on a port of its own.
PbxWebSocket::PbxWebSocket(HttpsServer &server, QObject *parent)
    : QObject(parent), _http(&server), _server(QStringLiteral("pbx ") + server.name(), QWebSocketServer::NonSecureMode)
{
    connect(&_server, &QWebSocketServer::newConnection, this, &PbxWebSocket::onConnection);
    server.setUpgradeHandler([this](QSslSocket *socket, const Request &request) {
        attempts.push_back(QDateTime::currentDateTime());
        // The endpoint owns the socket from here on, so a connection cannot outlive it.
        socket->setParent(this);
        // A path other than "/ws" gets the same 503 as a refused handshake. disconnectFromHost()
        // still writes out pending bytes before closing, where abort() would throw the answer
        // away.
        if (refuse || request.path != QLatin1String("/ws")) {
            socket->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            return;
        }
        // The handshake is parsed when the socket signals readyRead. Bytes that are already
        // buffered raise no new signal, so without the queued one below the handshake could wait
        // forever.
        _server.handleConnection(socket);
        // The request already arrived while the HTTPS server looked at it.
        if (socket->bytesAvailable() > 0)
            QMetaObject::invokeMethod(socket, &QIODevice::readyRead, Qt::QueuedConnection);
    });
}

// The upgrade handler captures this object and has to be taken off the server, if that still
// exists, before the object goes.
PbxWebSocket::~PbxWebSocket()
{
    if (_http)
        _http->setUpgradeHandler({});
    for (const QPointer<QWebSocket> &socket : _sockets) {
        if (socket) {
            // abort() can emit disconnected at once, and its handler would touch members and emit
            // closed() in the middle of destruction.
            socket->disconnect(this);
            socket->abort();
        }
    }
}

std::vector<Json> PbxWebSocket::framesOfType(const QString &type) const
{
    std::vector<Json> out;
    for (const Json &f : frames) {
        if (f.is_object() && f.value("type", std::string()) == type.toStdString())
            out.push_back(f);
    }
    return out;
}

std::vector<Json> PbxWebSocket::framesOfType(const QString &type, const QString &exten) const
{
    std::vector<Json> out;
    // Frame and sender belong together by index. The lists are public, so the loop stops at the
    // end of the shorter one.
    for (std::size_t i = 0; i < frames.size() && i < senders.size(); ++i) {
        const Json &f = frames[i];
        if (senders[i] == exten && f.is_object() && f.value("type", std::string()) == type.toStdString())
            out.push_back(f);
    }
    return out;
}

int PbxWebSocket::openConnections() const
{
    int n = 0;
    for (const QPointer<QWebSocket> &socket : _sockets) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            ++n;
    }
    return n;
}

void PbxWebSocket::onConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QWebSocket *socket = _server.nextPendingConnection()) {
        socket->setParent(this);
        ++accepted;
        // The QPointers of deleted sockets turn null and are cleared out here, so the list does
        // not grow with each reconnect.
        std::erase_if(_sockets, [](const QPointer<QWebSocket> &s) { return s.isNull(); });
        _sockets.emplace_back(socket);
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onText(socket, text); });
        // A binary frame is kept as a JSON string of its raw bytes and gets no answer. Its sender
        // is added in the same step, or every later frame would be matched with the wrong one.
        connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
            frames.push_back(Json(bytes.toStdString()));
            senders.push_back(_extenOf[socket]);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // The map is keyed by address, which a later socket may get again; a leftover entry
            // would give that one a foreign extension.
            _extenOf.erase(socket);
            closeCodes.push_back(static_cast<int>(socket->closeCode()));
            // The socket is still emitting its signal here, so it must not be deleted directly.
            socket->deleteLater();
            Q_EMIT closed();
        });
        if (pingOnConnect)
            socket->sendTextMessage(QString::fromUtf8(dumpJson(frame(QStringLiteral("PING")))));
        Q_EMIT opened();
    }
}

// The order matters: a "REGISTER" takes effect before its frame is recorded, so that frame already
// counts as sent by the new extension. Text that is not JSON has an empty type, so it is recorded
// and announced but not answered.
void PbxWebSocket::onText(QWebSocket *socket, const QString &text)
{
    Json received = parseJsonOrDiscarded(text.toUtf8());
    if (received.is_discarded())
        received = Json(text.toStdString());
    const std::string type = received.is_object() ? received.value("type", std::string()) : std::string();
    if (type == "REGISTER" && received.contains("exten") && received["exten"].is_string())
        _extenOf[socket] = QString::fromStdString(received["exten"].get<std::string>());
    frames.push_back(received);
    senders.push_back(_extenOf[socket]);
    if (type == "SIP_RING" && channelsFromCalls)
        followCall(_extenOf[socket], received);
    // The demo's operator sees the call controls arrive.
    if (channelsFromCalls && type.rfind("AMI_", 0) == 0 && type != "AMI_CORESHOWCHANNELS")
        print(QStringLiteral("PBX %1: %2 from %3")
                  .arg(_http ? _http->name() : QString(), QString::fromStdString(type), _extenOf[socket]));
    if (type == "PING") {
        socket->sendTextMessage(QString::fromUtf8(dumpJson(frame(QStringLiteral("PONG")))));
    } else if (type == "AMI_CORESHOWCHANNELS" && answerChannels) {
        for (const Json &channel : channelsFromCalls ? liveCallChannels() : channels)
            socket->sendTextMessage(
                QString::fromUtf8(dumpJson(frame(QStringLiteral("ON_AMI_CORESHOWCHANNEL"), channel))));
        socket->sendTextMessage(QString::fromUtf8(dumpJson(frame(QStringLiteral("ON_AMI_CORESHOWCHANNELSCOMPLETE")))));
    }
    // Listeners run last, when the frame is recorded and any answer has been handed to the socket.
    Q_EMIT frameReceived(received);
}

// Only the part after the prefix counts: "CallStateEnum.CONFIRMED" gives "CONFIRMED". States other
// than the four below leave the calls as they are.
void PbxWebSocket::followCall(const QString &exten, const Json &ring)
{
    const QString callId = QString::fromStdString(ring.value("call_id", std::string()));
    const QString state = QString::fromStdString(ring.value("state", std::string()));
    if (callId.isEmpty() || exten.isEmpty())
        return;
    static const QString prefix = QStringLiteral("CallStateEnum.");
    const qsizetype at = state.indexOf(prefix);
    if (at < 0)
        return;
    const QString name = state.mid(at + prefix.size());
    if (name == QLatin1String("ENDED") || name == QLatin1String("FAILED")) {
        // The first side to report the end removes the call for both.
        _liveCalls.erase(callId);
    } else if (name == QLatin1String("ACCEPTED") || name == QLatin1String("CONFIRMED")) {
        LiveCall &call = _liveCalls[callId];
        // Zero marks an entry just made by the lookup. Going from ACCEPTED to CONFIRMED therefore
        // keeps the number, and with it the channel names.
        if (call.number == 0)
            call.number = ++_callsSeen;
        // A call between two extensions has two; one that calls itself, one.
        if (std::find(call.extens.begin(), call.extens.end(), exten) == call.extens.end())
            call.extens.push_back(exten);
    }
}

std::vector<Json> PbxWebSocket::liveCallChannels() const
{
    std::vector<Json> out;
    for (const auto &[callId, call] : _liveCalls) {
        for (std::size_t i = 0; i < call.extens.size(); ++i) {
            const QString &exten = call.extens[i];
            // Index 0 gets extension 1 as its other side, and any later index gets extension 0. A
            // call with a single extension shows that one on both sides.
            const QString &other = call.extens.size() > 1 ? call.extens[1 - std::min<std::size_t>(i, 1)] : exten;
            // Two ids are set aside per call: call 5 has 10 and 11, written in hex as "0000000a"
            // and "0000000b".
            const int id = call.number * 2 + static_cast<int>(i);
            out.push_back(
                Json{{"Channel", ss(QStringLiteral("PJSIP/%1-%2").arg(exten).arg(id, 8, 16, QLatin1Char('0')))},
                     {"Calleridnum", ss(exten)},
                     {"Connectedlinenum", ss(other)},
                     {"Channelstate", "6"},
                     {"Context", "from-internal"}});
        }
    }
    return out;
}

void PbxWebSocket::send(const Json &f)
{
    sendText(QString::fromUtf8(dumpJson(f)));
}

void PbxWebSocket::sendTo(const std::vector<QString> &extens, const Json &f)
{
    const QString text = QString::fromUtf8(dumpJson(f));
    for (const QPointer<QWebSocket> &socket : _sockets) {
        if (!socket || socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // Looked up with find(), since operator[] would add an entry for a connection that never
        // registered.
        const auto exten = _extenOf.find(socket.data());
        if (exten != _extenOf.end() && std::find(extens.begin(), extens.end(), exten->second) != extens.end())
            socket->sendTextMessage(text);
    }
}

void PbxWebSocket::sendText(const QString &text)
{
    for (const QPointer<QWebSocket> &socket : _sockets) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->sendTextMessage(text);
    }
}

void PbxWebSocket::sendBinary(const QByteArray &bytes)
{
    for (const QPointer<QWebSocket> &socket : _sockets) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->sendBinaryMessage(bytes);
    }
}

void PbxWebSocket::drop()
{
    // abort() may run the disconnected handler during the loop. That handler deletes the socket
    // later and leaves the list alone, so the iteration stays valid.
    for (const QPointer<QWebSocket> &socket : _sockets) {
        if (socket)
            socket->abort();
    }
}

void PbxWebSocket::closeAll(QWebSocketProtocol::CloseCode code)
{
    for (const QPointer<QWebSocket> &socket : _sockets) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            socket->close(code);
    }
}

Json PbxWebSocket::frame(const QString &type)
{
    Json f = Json::object();
    f["type"] = type.toStdString();
    return f;
}

Json PbxWebSocket::frame(const QString &type, Json data)
{
    Json f = frame(type);
    f["data"] = std::move(data);
    return f;
}

PbxWebSocket *PbxWebSockets::attach(Simulator &sim, const QString &host)
{
    HttpsServer *server = sim.findServer(host);
    if (!server)
        return nullptr;
    // An endpoint is reused only while it sits on this very server. If the host's server was
    // replaced, the old endpoint is bound to another one or to none.
    if (PbxWebSocket *existing = find(host); existing && existing->server() == server)
        return existing;
    auto endpoint = std::make_unique<PbxWebSocket>(*server);
    PbxWebSocket *p = endpoint.get();
    // Destroys a stale endpoint of that host. Its destructor clears the handler of its own server
    // only, so the one just set stays in place.
    _endpoints[host] = std::move(endpoint);
    return p;
}

PbxWebSocket *PbxWebSockets::find(const QString &host) const
{
    auto it = _endpoints.find(host);
    return it == _endpoints.end() ? nullptr : it->second.get();
}

// Destroying the endpoint aborts its connections, and pointers handed out by attach() or find()
// dangle afterwards.
void PbxWebSockets::remove(const QString &host)
{
    _endpoints.erase(host);
}

} // namespace sim
