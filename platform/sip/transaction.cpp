/*
 * Matches SIP messages to transactions held in two hash maps and ends each transaction on a final
 * response, an ACK, a timer or the loss of the transport. Outgoing requests go through
 * startClient, which writes them with _send and files their handlers under branch and method.
 * receive() looks incoming messages up in the maps, then calls those handlers or creates a
 * ServerTransaction for onRequest, whose respond() leads back to sendResponse in the layer. A
 * client entry leaves its map before its final response or failure handler runs, so a handler may
 * start new requests at once.
 */
#include "platform/sip/transaction.h"

#include "platform/sip/random.h"

#include <QTimerEvent>

namespace platform::sip {

namespace {
// A branch that begins with this comes from an RFC 3261 sender and identifies the transaction;
// newBranch writes the prefix and serverKey tests for it.
const QString magicCookie = QStringLiteral("z9hG4bK");
}

QString TransactionLayer::randomToken(int bytes)
{
    return random::hex(bytes);
}

QString TransactionLayer::newBranch()
{
    return magicCookie + randomToken(10);
}

TransactionLayer::TransactionLayer(Sender send, std::chrono::milliseconds t1, QObject *parent)
    : QObject(parent), _send(std::move(send)), _t1(t1)
{
}

TransactionLayer::~TransactionLayer()
{
    // Transactions still in the map are children of the layer and would otherwise be deleted by
    // ~QObject, when the layer's own members are already destroyed. The QPointer is null for one
    // that has gone before.
    for (auto &s : _servers) {
        if (s)
            delete s.data();
    }
}

QString TransactionLayer::clientKey(const QString &branch, const QString &method)
{
    // The method is part of the key because a CANCEL reuses the branch of its INVITE: branch X
    // gives the two separate entries "X|INVITE" and "X|CANCEL".
    return branch + QLatin1Char('|') + method;
}

QString TransactionLayer::serverKey(const Message &request)
{
    const Via top = request.vias.value(0);
    // An ACK is filed as an INVITE so that it finds the transaction whose final response it
    // confirms. The sent-by joins the key below because two senders could pick the same branch, in
    // lower case because host names ignore case.
    const QString method = request.method == QLatin1String("ACK") ? QStringLiteral("INVITE") : request.method;
    if (top.branch().startsWith(magicCookie))
        return top.branch() + QLatin1Char('|') + top.sentBy().toLower() + QLatin1Char('|') + method;
    // RFC 2543 peers (RFC 3261 17.2.3): match on the request's own fields.
    return QStringList{request.requestUri.toString(),        request.to.tag(), request.from.tag(), request.callId,
                       QString::number(request.cseq.number), method,           top.toString()}
        .join(QLatin1Char('|'));
}

void TransactionLayer::sendRequest(const Message &request, ResponseHandler onResponse, FailureHandler onFailure)
{
    startClient(request, std::move(onResponse), std::move(onFailure), false);
}

void TransactionLayer::sendInvite(const Message &request, ResponseHandler onResponse, FailureHandler onFailure)
{
    startClient(request, std::move(onResponse), std::move(onFailure), true);
}

void TransactionLayer::startClient(const Message &request, ResponseHandler onResponse, FailureHandler onFailure,
                                   bool invite)
{
    const QString key = clientKey(request.vias.value(0).branch(), request.method);
    QPointer<TransactionLayer> self(this);
    // Failures are posted to the event loop so that the caller has returned from sendRequest or
    // sendInvite before its handler runs. The layer is the context object, so nothing fires once
    // it is deleted. The lambda copies onFailure here, before the original is moved into the
    // Client.
    auto failLater = [self, onFailure](int status, QString reason) {
        QTimer::singleShot(0, self, [onFailure, status, reason] {
            if (onFailure)
                onFailure(status, reason);
        });
    };
    // A second request with the same branch and method would replace the handlers of the first,
    // which would then never hear an outcome.
    if (request.vias.isEmpty() || _clients.contains(key)) {
        failLater(503, QStringLiteral("bad transaction"));
        return;
    }
    // Sent before anything is filed, so a failed send leaves neither an entry nor a timer behind.
    if (!_send(request.serialize())) {
        failLater(503, QStringLiteral("transport not connected"));
        return;
    }
    Client c{request, std::move(onResponse), std::move(onFailure), 0, invite};
    _clients.insert(key, std::move(c));
    // Comes after the insert, since startTimerF looks the entry up by its key.
    startTimerF(key);
}

// A timer of the layer's own rather than a QTimer per transaction: nothing
// to make, connect and delete later for each request.
void TransactionLayer::startTimerF(const QString &key)
{
    auto it = _clients.find(key);
    if (it == _clients.end())
        return;
    // An entry owns at most one timer; cancelInvite may call this while one is still running, and
    // the wait then begins again.
    stopTimerF(*it);
    // With a T1 of 500 ms this is 32 s.
    it->timerF = startTimer(_t1 * 64);
    _timerFKeys.insert(it->timerF, key);
}

void TransactionLayer::stopTimerF(Client &client)
{
    // Zero means no timer, which makes a repeated call harmless. The timer and its _timerFKeys
    // entry must go together, or timerEvent would look up a stale id.
    if (client.timerF == 0)
        return;
    killTimer(client.timerF);
    _timerFKeys.remove(client.timerF);
    client.timerF = 0;
}

void TransactionLayer::timerEvent(QTimerEvent *event)
{
    const auto found = _timerFKeys.constFind(event->timerId());
    if (found == _timerFKeys.cend()) {
        QObject::timerEvent(event);
        return;
    }
    // The key and the failure handler are copied out because finishClient erases the entries that
    // hold them.
    const QString key = *found;
    auto it = _clients.find(key);
    if (it == _clients.end()) {
        // A layer's timer repeats: one whose transaction is gone must not fire again.
        killTimer(event->timerId());
        _timerFKeys.erase(found);
        return;
    }
    FailureHandler failure = it->onFailure;
    finishClient(key);
    if (failure)
        failure(408, QStringLiteral("Request Timeout"));
}

bool TransactionLayer::sendDirect(const Message &message)
{
    return _send(message.serialize());
}

ServerTransaction *TransactionLayer::inviteFor(const Message &cancel) const
{
    // A CANCEL has the branch and sent-by of its INVITE, so changing the method gives the key of
    // the INVITE's transaction.
    Message probe = cancel;
    probe.method = QStringLiteral("INVITE");
    probe.cseq.method = QStringLiteral("INVITE");
    const auto it = _servers.constFind(serverKey(probe));
    // An INVITE refused with 486 stays in the map while it waits for its ACK, but it has its final
    // answer and can no longer be cancelled.
    if (it == _servers.cend() || !*it || (*it)->_finalStatus >= 200)
        return nullptr;
    return it->data();
}

namespace {

// A request that goes where the INVITE went, on its branch (CANCEL, and the
// ACK of a non-2xx): same Request-URI, top Via, From, Call-ID, sequence
// number and Route (RFC 3261 9.1, 17.1.1.3).
Message sameHop(const Message &invite, const QString &method, const NameAddr &to)
{
    Message m = Message::request(method, invite.requestUri);
    m.vias = {invite.vias.value(0)};
    m.from = invite.from;
    m.to = to;
    m.callId = invite.callId;
    m.cseq = {invite.cseq.number, method};
    for (const QString &route : invite.headerValues(u"Route"))
        m.addHeader(QStringLiteral("Route"), route);
    return m;
}

} // namespace

void TransactionLayer::cancelInvite(const Message &invite)
{
    // The CANCEL has no handlers: the outcome of the call arrives through the final response to
    // the INVITE or its timeout.
    sendRequest(makeCancel(invite), {}, {});
    // Looked up only after sendRequest, which inserts into _clients and may invalidate iterators.
    // A provisional response has usually stopped the INVITE's timer, hence the new start.
    auto it = _clients.find(clientKey(invite.vias.value(0).branch(), invite.method));
    if (it != _clients.end() && it->invite)
        startTimerF(it.key());
}

Message TransactionLayer::makeCancel(const Message &invite)
{
    Message c = sameHop(invite, QStringLiteral("CANCEL"), invite.to);
    for (const QString &ua : invite.headerValues(u"User-Agent"))
        c.addHeader(QStringLiteral("User-Agent"), ua);
    return c;
}

Message TransactionLayer::makeNon2xxAck(const Message &invite, const Message &response)
{
    return sameHop(invite, QStringLiteral("ACK"), response.to);
}

void TransactionLayer::finishClient(const QString &key)
{
    auto it = _clients.find(key);
    if (it == _clients.end())
        return;
    // The entry holds the timer id, so the timer has to stop before the entry is erased.
    stopTimerF(*it);
    _clients.erase(it);
}

void TransactionLayer::receive(const Message &message)
{
    if (message.isResponse()) {
        // A response has no method of its own; its CSeq names the method of the request it
        // answers.
        const QString key = clientKey(message.vias.value(0).branch(), message.cseq.method);
        auto it = _clients.find(key);
        if (it == _clients.end()) {
            if (onStrayResponse)
                onStrayResponse(message);
            return;
        }
        // Copied because finishClient destroys the entry before the handler is called.
        ResponseHandler handler = it->onResponse;
        if (it->invite && message.status < 200) {
            // Proceeding: on a reliable transport the INVITE waits for its
            // final response as long as the core lets it.
            stopTimerF(*it);
        }
        // Built while the entry still exists, since the ACK is made from the stored INVITE.
        if (it->invite && message.status >= 300)
            _send(makeNon2xxAck(it->request, message).serialize());
        if (message.status >= 200)
            finishClient(key); // Timers D and K are zero on a reliable transport
        if (handler)
            handler(message);
        return;
    }

    const QString key = serverKey(message);
    if (auto it = _servers.find(key); it != _servers.end() && *it) {
        ServerTransaction *t = *it;
        // An ACK is consumed here only after a final status of 300 or more; otherwise it goes to
        // the core.
        if (message.method == QLatin1String("ACK")) {
            // The ACK of a non-2xx final response ends the transaction here.
            if (t->_finalStatus >= 300)
                dropServer(key);
            else if (onAck)
                onAck(message);
            return;
        }
        // A retransmission: answer it with the last response, if any.
        if (t->_lastResponse)
            _send(*t->_lastResponse);
        return;
    }
    // An ACK is never answered, so no transaction is created for it.
    if (message.method == QLatin1String("ACK")) {
        if (onAck)
            onAck(message);
        return;
    }
    // Inserted before onRequest runs, because a handler that answers at once makes sendResponse
    // drop the entry again.
    auto *t = new ServerTransaction(this, message, key);
    _servers.insert(key, t);
    if (onRequest)
        onRequest(t);
    else
        t->respond(t->makeResponse(500, QStringLiteral("Server Internal Error")));
}

void TransactionLayer::transportLost(const QString &reason)
{
    // The map is emptied before a handler is called, so a request started from a handler cannot
    // collide with the old entries or change the container being walked. The copies carry the same
    // timer ids, and all timers stop before the first handler runs.
    auto clients = _clients;
    _clients.clear();
    for (Client &c : clients)
        stopTimerF(c);
    for (const Client &c : clients) {
        if (c.onFailure)
            c.onFailure(503, reason);
    }
    const auto servers = _servers;
    _servers.clear();
    for (const auto &s : servers) {
        if (s)
            s->deleteLater();
    }
}

void TransactionLayer::sendResponse(ServerTransaction *t, const Message &response)
{
    const QByteArray bytes = response.serialize();
    // Kept as bytes, so a retransmitted request gets exactly the same answer again.
    t->_lastResponse = bytes;
    _send(bytes);
    if (response.status < 200)
        return;
    // From here on respond() ignores further responses.
    t->_completed = true;
    t->_finalStatus = response.status;
    if (t->isInvite() && response.status >= 300) {
        // Timer H: wait for the ACK, which this transaction absorbs.
        QPointer<ServerTransaction> guard(t);
        const QString key = t->_key;
        // The guard is null once the ACK has ended this transaction, so a late timer cannot drop a
        // newer one filed under the same key.
        QTimer::singleShot(_t1 * 64, this, [this, guard, key] {
            if (guard)
                dropServer(key);
        });
        return;
    }
    // Timer J is zero on a reliable transport; a 2xx to an INVITE ends the
    // transaction at once (the UAS core retransmits it).
    dropServer(t->_key);
}

void TransactionLayer::dropServer(const QString &key)
{
    auto it = _servers.find(key);
    if (it == _servers.end())
        return;
    // Deleted later because the transaction is often on the call stack, as when respond() leads
    // here through sendResponse.
    if (*it)
        (*it)->deleteLater();
    _servers.erase(it);
}

ServerTransaction::ServerTransaction(TransactionLayer *layer, Message request, QString key)
    : QObject(layer), _layer(layer), _request(std::move(request)), _key(std::move(key))
{
}

void ServerTransaction::drop()
{
    // The object lives on until the event loop deletes it; the flag makes respond() ignore calls
    // in that time.
    _completed = true;
    _layer->dropServer(_key);
}

void ServerTransaction::respond(const Message &response)
{
    if (_completed)
        return;
    _layer->sendResponse(this, response);
}

Message ServerTransaction::makeResponse(int status, const QString &reason, const QString &toTag) const
{
    return TransactionLayer::makeResponse(_request, status, reason, toTag);
}

Message TransactionLayer::makeResponse(const Message &request, int status, const QString &reason, const QString &toTag)
{
    Message r = Message::response(status, reason);
    r.vias = request.vias;
    r.from = request.from;
    r.to = request.to;
    if (status > 100 && r.to.tag().isEmpty() && !toTag.isEmpty())
        r.to.params.set(QStringLiteral("tag"), toTag);
    r.callId = request.callId;
    r.cseq = request.cseq;
    return r;
}

Message ServerTransaction::makeMethodRefusal(const QString &toTag) const
{
    if (isKnownMethod(_request.method)) {
        Message r = makeResponse(405, QStringLiteral("Method Not Allowed"), toTag);
        r.addHeader(QStringLiteral("Allow"), QString::fromLatin1(allowedMethods));
        return r;
    }
    return makeResponse(501, QStringLiteral("Not Implemented"), toTag);
}

} // namespace platform::sip
