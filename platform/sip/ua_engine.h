#pragma once

#include "platform/sip/user_agent.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace platform::sip {

class Message;
class Registrator;
class ServerTransaction;
class TransactionLayer;
class WsTransport;

// One started agent: connects and reconnects its WebSocket, runs the
// transaction layer and the registration, answers requests outside calls.
class UaEngine final : public QObject {
    Q_OBJECT
public:
    struct Events {
        std::function<void(const RegistrationStateEvent &)> registration;
        std::function<void(const TransportStateEvent &)> transport;
        std::function<void(const MessageEvent &)> message;
    };

    // Settings must have been checked (checkSettings).
    UaEngine(const Settings &settings, Events events, QObject *parent);
    ~UaEngine() override;

    // Why the settings cannot be used, or "".
    static QString checkSettings(const Settings &settings);

    void start();
    void registerNow();
    void unregister();
    // Unregisters when registered, then closes and deletes itself; reports
    // nothing from now on.
    void retire();

    [[nodiscard]] bool isRegistered() const;
    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] Contact contact() const;
    [[nodiscard]] QString domain() const;
    [[nodiscard]] Registrator *registrator() const { return _registrator; }
    [[nodiscard]] TransactionLayer *transactions() const { return _transactions; }
    // The last opening handshake sent, for tests.
    [[nodiscard]] QByteArray lastHandshake() const { return _lastHandshake; }

private:
    void connectTransport();
    void onOpened();
    void onClosed(const QString &reason);
    void onMessage(const QByteArray &bytes);
    void onRequest(ServerTransaction *t);
    bool send(const QByteArray &bytes);
    void log(const QString &line);

    Settings _settings;
    Events _events;
    QPointer<WsTransport> _transport;
    TransactionLayer *_transactions = nullptr;
    Registrator *_registrator = nullptr;
    QTimer _reconnect;
    std::chrono::milliseconds _backoff;
    bool _connected = false;
    bool _retiring = false;
    QString _viaHost;
    QByteArray _lastHandshake;
};

} // namespace platform::sip
