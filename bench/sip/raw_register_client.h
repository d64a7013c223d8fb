#pragma once

#include <QByteArray>
#include <QObject>
#include <QSslSocket>
#include <QString>

#include <functional>

// The baseline: the least a client must do to register over secure
// WebSocket, as the product does. Fixed message templates, a hand-made
// handshake and framing over TLS (verified against the default
// configuration's CAs), MD5 digest, no parser beyond finding the status code
// and the nonce.
class RawRegisterClient final : public QObject {
    Q_OBJECT
public:
    RawRegisterClient(QString address, int port, QString user, QString password);

    // Connects over TLS and upgrades to WebSocket; true when open.
    bool open(int timeoutMs = 5000);
    // One REGISTER transaction, answering a 401 once; the final status.
    int registerOnce(int expires, int timeoutMs = 5000);
    void close();

private:
    QByteArray request(int expires, const QByteArray &authorization);
    QByteArray waitMessage(int timeoutMs);

    QString _address;
    int _port;
    QString _user;
    QString _password;
    QSslSocket _socket;
    QByteArray _buffer;
    QByteArray _nonce;
    int _cseq = 0;
    int _nc = 0;
    QByteArray _callId;
};
