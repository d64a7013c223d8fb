#pragma once

#include "platform/sip/backoff.h"
#include "platform/sip/user_agent.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace platform::sip {

class CallManager;
class Message;
class Registrator;
class ServerTransaction;
class TransactionLayer;
class WsTransport;

// One started agent: connects and reconnects its WebSocket, runs the
// transaction layer, the registration and the calls, answers requests
// outside calls.
class UaEngine final : public QObject {
    Q_OBJECT
public:
    struct Events {
        std::function<void(const RegistrationStateEvent &)> registration;
        std::function<void(const TransportStateEvent &)> transport;
        std::function<void(const MessageEvent &)> message;
        std::function<void(const CallPtr &, const CallStateEvent &)> call;
        // See CallManager::Hooks::scope.
        std::function<void(bool enter, bool network)> scope;
    };

    // Settings must have been checked (checkSettings). media may be none:
    // then calls are refused.
    UaEngine(const Settings &settings, Events events, std::shared_ptr<MediaEndpoint> media, QObject *parent);
    ~UaEngine() override;

    // Why the settings cannot be used, or "".
    static QString checkSettings(const Settings &settings);

    void start();
    void registerNow();
    void unregister();
    // Ends every call (each reports its end with this cause).
    void endAllCalls(const QString &cause);
    // Unregisters when registered, then closes and deletes itself; reports
    // nothing from now on. Calls still up are ended without a word.
    void retire();

    [[nodiscard]] bool isRegistered() const;
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] Contact contact() const;
    [[nodiscard]] QString domain() const;
    [[nodiscard]] Registrator *registrator() const { return _registrator; }
    [[nodiscard]] TransactionLayer *transactions() const { return _transactions; }
    [[nodiscard]] CallManager *calls() const { return _calls; }
    // The last opening handshake sent, for tests.
    [[nodiscard]] QByteArray lastHandshake() const { return _lastHandshake; }
    // The connection under way or open, for tests; none between attempts.
    [[nodiscard]] WsTransport *transport() const;

private:
    void connectTransport();
    void onOpened();
    void onClosed(const QString &reason);
    void onMessage(const QByteArray &bytes);
    void onTooLarge(const QByteArray &head);
    // Answers a request outside any transaction: one that was refused
    // before a transaction could take it.
    void answerRefused(const Message &request, int status, const QString &reason);
    void onRequest(ServerTransaction *t);
    bool send(const QByteArray &bytes);
    void log(const QString &line);

    Settings _settings;
    Events _events;
    QPointer<WsTransport> _transport;
    TransactionLayer *_transactions = nullptr;
    Registrator *_registrator = nullptr;
    CallManager *_calls = nullptr;
    QTimer _reconnect;
    std::chrono::milliseconds _backoff;
    Backoff _tlsBackoff; // a TLS refusal does not pass in seconds
    bool _connected = false;
    bool _retiring = false;
    QString _viaHost;
    QByteArray _lastHandshake;
};

} // namespace platform::sip
