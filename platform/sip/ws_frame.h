#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <functional>

// RFC 6455 framing for a client: frames we send are masked, frames we read
// must not be; messages may arrive fragmented, with control frames between
// the fragments.
namespace platform::sip::ws {

enum class Opcode : quint8 { continuation = 0, text = 1, binary = 2, close = 8, ping = 9, pong = 10 };

// One frame with the FIN bit set, masked with the given key.
QByteArray encodeFrame(Opcode opcode, QByteArrayView payload, std::array<quint8, 4> mask);
// A masked frame with a random key.
QByteArray encodeFrame(Opcode opcode, QByteArrayView payload);

// Reads the server's byte stream into messages and control frames. After an
// error nothing more is read; the error names the close code to send.
class Decoder {
public:
    explicit Decoder(qsizetype maxMessage) : _maxMessage(maxMessage) {}

    std::function<void(const QByteArray &message, bool text)> onMessage;
    std::function<void(const QByteArray &payload)> onPing;
    std::function<void(const QByteArray &payload)> onPong;
    std::function<void(quint16 code, const QString &reason)> onClose;
    // code is the close status to send (1002 protocol, 1007 bad UTF-8, 1009 too big).
    std::function<void(quint16 code, const QString &why)> onError;

    void feed(QByteArrayView data);
    [[nodiscard]] bool failed() const { return _failed; }

private:
    void fail(quint16 code, const QString &why);

    QByteArray _buffer;
    QByteArray _message;
    bool _inMessage = false;
    bool _messageText = false;
    bool _failed = false;
    qsizetype _maxMessage;
};

// Sec-WebSocket-Accept for a key (RFC 6455 4.2.2).
QByteArray acceptKey(const QByteArray &key);

} // namespace platform::sip::ws
