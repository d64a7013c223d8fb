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
// The payload of a close frame: the status code in two octets, most
// significant first; empty for a code that must never be sent (1005 no
// status, 1006, 1015, and anything outside 1000-4999).
QByteArray closePayload(quint16 code);

// Reads the server's byte stream into messages and control frames. After an
// error nothing more is read; the error names the close code to send. A
// message larger than maxMessage is not an error: it is read past as it
// streams in, keeping only its first octets, and the connection goes on.
class Decoder {
public:
    // Octets kept of a message that is too large: enough for a SIP start
    // line and headers.
    static constexpr qsizetype headOfOversized = 64 * 1024;

    explicit Decoder(qsizetype maxMessage) : _maxMessage(maxMessage) {}

    std::function<void(const QByteArray &message, bool text)> onMessage;
    // A message over the limit has ended; head is its first octets.
    std::function<void(const QByteArray &head)> onOversized;
    std::function<void(const QByteArray &payload)> onPing;
    std::function<void(const QByteArray &payload)> onPong;
    // The server's close: its code (1005 when it gave none) and its reason,
    // both checked (RFC 6455 7.4: a code that must not be on the wire, or a
    // reason that is not UTF-8, is an error instead).
    std::function<void(quint16 code, const QString &reason)> onClose;
    // code is the close status to send (1002 protocol, 1007 bad UTF-8).
    std::function<void(quint16 code, const QString &why)> onError;

    void feed(QByteArrayView data);
    [[nodiscard]] bool failed() const { return _failed; }
    // Octets held now (input not yet read and the message being put
    // together), for tests of the memory bound.
    [[nodiscard]] qsizetype held() const { return _buffer.size() + _message.size(); }
    // Inside a frame, or between the frames of a fragmented message: more
    // must come before anything is handed on.
    [[nodiscard]] bool partial() const { return !_buffer.isEmpty() || _skip > 0 || _inMessage; }
    // Frames read in full so far.
    [[nodiscard]] quint64 frames() const { return _frames; }

private:
    void fail(quint16 code, const QString &why);
    void endOversized();

    QByteArray _buffer;
    QByteArray _message;
    bool _inMessage = false;
    bool _messageText = false;
    bool _failed = false;
    bool _oversized = false; // the message under way is read past
    quint64 _skip = 0;       // payload octets of its frame still to come
    bool _skipFin = false;   // that frame ends the message
    quint64 _frames = 0;
    qsizetype _maxMessage;
};

// Sec-WebSocket-Accept for a key (RFC 6455 4.2.2).
QByteArray acceptKey(const QByteArray &key);

// A close code a peer may put on the wire (RFC 6455 7.4.1 and the IANA
// registry: 1000-1003, 1007-1014, 3000-4999).
bool isSendableCloseCode(quint16 code);

} // namespace platform::sip::ws
