#pragma once

#include "platform/sip/message.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>

// RFC 3261 section 17 over a reliable transport (WebSocket). Over a
// reliable transport no request or response is retransmitted by a
// transaction:
// - non-INVITE client: Timer F (64*T1) bounds it, Timer K is zero;
// - non-INVITE server: Timer J is zero, it ends with its final response;
// - INVITE client: Timer B (64*T1) runs until the first response, a non-2xx
//   final response is ACKed here (Timer D is zero), a 2xx ends it at once;
// - INVITE server: a non-2xx final response waits for its ACK up to Timer H
//   (64*T1) and absorbs it (Timer I is zero); a 2xx ends it at once.
// The 2xx of an INVITE belongs to the cores: the UAS core retransmits it from
// T1 doubling to T2 until the ACK arrives or 64*T1 pass (RFC 3261 13.3.1.4;
// a proxy behind the WebSocket may forward over UDP), and the UAC core ACKs
// every 2xx retransmission it sees (strays reach onStrayResponse).
namespace platform::sip {

class TransactionLayer;

class ServerTransaction final : public QObject {
    Q_OBJECT
public:
    [[nodiscard]] const Message &request() const { return _request; }
    // Sends a provisional or final response; after a final one the
    // transaction ends. Responses after the final one are ignored.
    void respond(const Message &response);
    // A response to the request with the headers RFC 3261 8.2.6 copies;
    // toTag is added to To when it has none (not for 100).
    [[nodiscard]] Message makeResponse(int status, const QString &reason, const QString &toTag = {}) const;
    // The answer to a method the core does not take (RFC 3261 8.2.1,
    // 21.5.2, 21.4.6): 405 with Allow for a method SIP defines (REFER,
    // SUBSCRIBE, PRACK, ...), 501 for one this agent does not know at all.
    [[nodiscard]] Message makeMethodRefusal(const QString &toTag = {}) const;
    [[nodiscard]] bool isCompleted() const { return _completed; }
    [[nodiscard]] bool isInvite() const { return _request.method == QLatin1String("INVITE"); }
    // The final status sent, 0 while none was.
    [[nodiscard]] int finalStatus() const { return _finalStatus; }
    // Ends the transaction without an answer (a request the core drops).
    void drop();

private:
    friend class TransactionLayer;
    ServerTransaction(TransactionLayer *layer, Message request, QString key);

    TransactionLayer *_layer;
    Message _request;
    QString _key;
    std::optional<QByteArray> _lastResponse;
    bool _completed = false;
    int _finalStatus = 0;
};

class TransactionLayer final : public QObject {
    Q_OBJECT
public:
    using Sender = std::function<bool(const QByteArray &)>;
    using ResponseHandler = std::function<void(const Message &response)>;
    // Timeout (408) or transport failure (503), with a reason for the log.
    using FailureHandler = std::function<void(int status, const QString &reason)>;

    TransactionLayer(Sender send, std::chrono::milliseconds t1, QObject *parent = nullptr);
    ~TransactionLayer() override;

    // Sends a non-INVITE request in a new client transaction; the top Via
    // must carry a fresh branch (newBranch()). onResponse sees every
    // response, provisional and final; after a final response or a failure
    // the transaction is gone. Failures are reported on a later turn.
    void sendRequest(const Message &request, ResponseHandler onResponse, FailureHandler onFailure);
    // Sends an INVITE in a new client transaction: the same contract, and a
    // non-2xx final response is ACKed before onResponse sees it.
    void sendInvite(const Message &request, ResponseHandler onResponse, FailureHandler onFailure);
    // Sends a message outside any transaction (the ACK of a 2xx, a 2xx
    // retransmission); false when the transport is down.
    bool sendDirect(const Message &message);
    // The INVITE server transaction a CANCEL names (same branch and
    // sent-by), while it has not ended.
    [[nodiscard]] ServerTransaction *inviteFor(const Message &cancel) const;

    // Sends the CANCEL of an INVITE we sent (RFC 3261 9.1) in its own
    // transaction; the INVITE's transaction then ends 64*T1 later if no
    // final response comes.
    void cancelInvite(const Message &invite);
    static Message makeCancel(const Message &invite);
    // A response to a request with the headers RFC 3261 8.2.6 copies; toTag
    // is added to To when it has none (not for 100).
    static Message makeResponse(const Message &request, int status, const QString &reason, const QString &toTag = {});
    // The ACK of a non-2xx final response to an INVITE (RFC 3261 17.1.1.3).
    static Message makeNon2xxAck(const Message &invite, const Message &response);

    // A request that matches no server transaction. The handler answers
    // through the transaction (now or later); it stays alive until then.
    std::function<void(ServerTransaction *transaction)> onRequest;
    // A response that matches no client transaction.
    std::function<void(const Message &response)> onStrayResponse;
    // An ACK that matches no INVITE server transaction: the ACK of a 2xx.
    std::function<void(const Message &ack)> onAck;

    // A message read from the transport.
    void receive(const Message &message);
    // The transport is gone: every client transaction fails, every server
    // transaction is dropped.
    void transportLost(const QString &reason);

    [[nodiscard]] int clientCount() const { return static_cast<int>(_clients.size()); }
    [[nodiscard]] int serverCount() const { return static_cast<int>(_servers.size()); }

    // "z9hG4bK" followed by random hex.
    static QString newBranch();
    // Random text for tags and Call-IDs (token characters only).
    static QString randomToken(int bytes = 8);

private:
    friend class ServerTransaction;
    struct Client {
        Message request;
        ResponseHandler onResponse;
        FailureHandler onFailure;
        int timerF = 0; // the id of Timer F, or of Timer B for an INVITE; 0 when none runs
        bool invite = false;
    };

    static QString clientKey(const QString &branch, const QString &method);
    static QString serverKey(const Message &request);
    void startClient(const Message &request, ResponseHandler onResponse, FailureHandler onFailure, bool invite);
    void finishClient(const QString &key);
    void startTimerF(const QString &key);
    void stopTimerF(Client &client);
    void timerEvent(QTimerEvent *event) override;
    void sendResponse(ServerTransaction *t, const Message &response);
    void dropServer(const QString &key);

    Sender _send;
    std::chrono::milliseconds _t1;
    QHash<QString, Client> _clients;
    QHash<int, QString> _timerFKeys; // timer id to client key
    QHash<QString, QPointer<ServerTransaction>> _servers;
};

} // namespace platform::sip
