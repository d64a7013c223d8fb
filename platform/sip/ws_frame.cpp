/*
 * Turns outgoing payloads into masked WebSocket frames, and an incoming octet stream back into
 * messages and control events. Input collects in _buffer; feed() takes frames off its front, joins
 * fragments in _message and reports through the callbacks, so one call may fire several of them or
 * none. A message over the limit switches the decoder to skipping, where payload is dropped as it
 * arrives and only a head is kept. An error or a close frame latches _failed, and later input is
 * ignored.
 */
#include "platform/sip/ws_frame.h"

#include "platform/sip/random.h"

#include <QCryptographicHash>
#include <QUtf8StringView>

#include <algorithm>

namespace platform::sip::ws {

QByteArray encodeFrame(Opcode opcode, QByteArrayView payload, std::array<quint8, 4> mask)
{
    QByteArray f;
    // 14 is the longest possible header: 2 fixed octets, 8 of extended length and 4 of mask.
    f.reserve(payload.size() + 14);
    f += static_cast<char>(0x80 | static_cast<quint8>(opcode));
    const quint64 n = static_cast<quint64>(payload.size());
    // The shortest length form that fits is used: 5 octets give 0x85, 300 give 0xFE 0x01 0x2C, and
    // 65536 gives 0xFF and eight length octets. The 0x80 in the first of these marks the frame as
    // masked.
    if (n < 126) {
        f += static_cast<char>(0x80 | n);
    } else if (n <= 0xffff) {
        f += static_cast<char>(0x80 | 126);
        f += static_cast<char>((n >> 8) & 0xff);
        f += static_cast<char>(n & 0xff);
    } else {
        f += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            f += static_cast<char>((n >> shift) & 0xff);
    }
    for (quint8 m : mask)
        f += static_cast<char>(m);
    const qsizetype start = f.size();
    f.resize(start + payload.size());
    char *out = f.data() + start;
    // Payload octet 5 is XORed with mask[1], and so on; the receiver undoes it with the same XOR,
    // using the mask octets in the order written above.
    for (qsizetype i = 0; i < payload.size(); ++i)
        out[i] = static_cast<char>(static_cast<quint8>(payload[i]) ^ mask[static_cast<size_t>(i % 4)]);
    return f;
}

QByteArray encodeFrame(Opcode opcode, QByteArrayView payload)
{
    // The masking key must be unpredictable to the network (RFC 6455 5.3).
    const quint32 r = random::word();
    return encodeFrame(opcode, payload,
                       {static_cast<quint8>(r >> 24), static_cast<quint8>(r >> 16), static_cast<quint8>(r >> 8),
                        static_cast<quint8>(r)});
}

bool isSendableCloseCode(quint16 code)
{
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) || (code >= 3000 && code <= 4999);
}

QByteArray closePayload(quint16 code)
{
    if (code < 1000 || code > 4999 || code == 1005 || code == 1006 || code == 1015)
        return {};
    QByteArray p(2, Qt::Uninitialized);
    // 1000 is 0x03E8, so it goes out as 0x03 0xE8.
    p[0] = static_cast<char>(code >> 8);
    p[1] = static_cast<char>(code & 0xff);
    return p;
}

QByteArray acceptKey(const QByteArray &key)
{
    // The key is hashed as the base64 text sent in the request, not as the octets it encodes.
    return QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
}

void Decoder::fail(quint16 code, const QString &why)
{
    // Set before the callback runs, so that a feed() made from inside it returns at once.
    _failed = true;
    _buffer.clear();
    _message.clear();
    if (onError)
        onError(code, why);
}

void Decoder::endOversized()
{
    // The state is reset before the callback. The head goes out without the UTF-8 check that whole
    // text messages get, since the cut may fall inside a character.
    _inMessage = false;
    _oversized = false;
    const QByteArray head = std::move(_message);
    _message.clear();
    if (onOversized)
        onOversized(head);
}

void Decoder::feed(QByteArrayView data)
{
    if (_failed)
        return;
    _buffer.append(data);
    while (!_failed) {
        if (_skip > 0) {
            // Inside a frame of a message that is too large: keep its head, drop the rest.
            const qsizetype n = static_cast<qsizetype>(std::min<quint64>(_skip, static_cast<quint64>(_buffer.size())));
            if (n == 0)
                return;
            // With 65000 octets kept and 2000 at hand, 536 more are taken to reach 65536; after
            // that keep is 0 and the payload is only counted off.
            const qsizetype keep = std::min(n, std::max<qsizetype>(0, headOfOversized - _message.size()));
            _message.append(_buffer.constData(), keep);
            _buffer.remove(0, n);
            _skip -= static_cast<quint64>(n);
            if (_skip > 0)
                return;
            ++_frames;
            if (_skipFin)
                endOversized();
            continue;
        }
        const qsizetype avail = _buffer.size();
        if (avail < 2)
            return;
        const auto *b = reinterpret_cast<const quint8 *>(_buffer.constData());
        const bool fin = b[0] & 0x80;
        // These bits have a meaning only under a negotiated extension, and the handshake accepts
        // none.
        if (b[0] & 0x70)
            return fail(1002, QStringLiteral("reserved bits set"));
        const auto op = static_cast<Opcode>(b[0] & 0x0f);
        switch (op) {
        case Opcode::continuation:
        case Opcode::text:
        case Opcode::binary:
        case Opcode::close:
        case Opcode::ping:
        case Opcode::pong:
            break;
        default:
            return fail(1002, QStringLiteral("unknown opcode"));
        }
        if (b[1] & 0x80)
            return fail(1002, QStringLiteral("masked frame from the server"));
        quint64 len = b[1] & 0x7f;
        qsizetype headerLen = 2;
        if (len == 126) {
            if (avail < 4)
                return;
            len = (quint64(b[2]) << 8) | b[3];
            headerLen = 4;
        } else if (len == 127) {
            if (avail < 10)
                return;
            len = 0;
            for (int i = 0; i < 8; ++i)
                len = (len << 8) | b[2 + i];
            headerLen = 10;
            // With the top bit clear, the length fits a qsizetype on 64-bit platforms and the sum
            // with sofar below cannot wrap.
            if (len >> 63)
                return fail(1002, QStringLiteral("bad frame length"));
        }
        const bool control = static_cast<quint8>(op) & 0x08;
        if (control && (!fin || len > 125))
            return fail(1002, QStringLiteral("bad control frame"));
        if (op == Opcode::continuation && !_inMessage)
            return fail(1002, QStringLiteral("continuation without a message"));
        if ((op == Opcode::text || op == Opcode::binary) && _inMessage)
            return fail(1002, QStringLiteral("new message inside a fragmented one"));
        if (!control) {
            const quint64 sofar = op == Opcode::continuation ? static_cast<quint64>(_message.size()) : 0;
            // Decided from the header alone, before the payload is waited for, so a huge frame is
            // never collected in _buffer. With a limit of 100000, a fragment of 60000 passes; a
            // second of 50000 tips the message over, and its first 5536 octets complete the head.
            if (_oversized || sofar + len > static_cast<quint64>(_maxMessage)) {
                if (op != Opcode::continuation) {
                    _inMessage = true;
                    _messageText = op == Opcode::text;
                    _message.clear();
                }
                if (!_oversized)
                    _message.truncate(headOfOversized);
                _oversized = true;
                _buffer.remove(0, headerLen);
                _skip = len;
                _skipFin = fin;
                // An empty frame leaves _skip at 0, so the skipping branch above would not see it;
                // it is counted and, if last, ended here.
                if (len == 0) {
                    ++_frames;
                    if (fin)
                        endOversized();
                }
                continue;
            }
        }
        // Nothing has been consumed yet, so the header is parsed again from the start when more
        // input comes.
        if (static_cast<quint64>(avail - headerLen) < len)
            return;
        const QByteArray payload = _buffer.mid(headerLen, static_cast<qsizetype>(len));
        _buffer.remove(0, headerLen + static_cast<qsizetype>(len));
        ++_frames;

        switch (op) {
        case Opcode::ping:
            if (onPing)
                onPing(payload);
            break;
        case Opcode::pong:
            if (onPong)
                onPong(payload);
            break;
        case Opcode::close: {
            quint16 code = 1005;
            QString reason;
            if (payload.size() == 1)
                return fail(1002, QStringLiteral("bad close frame"));
            if (payload.size() >= 2) {
                code = static_cast<quint16>((quint8(payload[0]) << 8) | quint8(payload[1]));
                if (!isSendableCloseCode(code))
                    return fail(1002, QStringLiteral("close code %1 is not allowed on the wire").arg(code));
                const QByteArrayView text = QByteArrayView(payload).sliced(2);
                if (!QUtf8StringView(text).isValidUtf8())
                    return fail(1007, QStringLiteral("close reason is not UTF-8"));
                reason = QString::fromUtf8(text);
            }
            if (onClose)
                onClose(code, reason);
            // failed() is therefore true after an orderly close as well.
            _failed = true; // nothing follows a close frame
            return;
        }
        case Opcode::text:
        case Opcode::binary:
            _inMessage = true;
            _messageText = op == Opcode::text;
            _message = payload;
            break;
        case Opcode::continuation:
            _message += payload;
            break;
        }
        if (!control && fin) {
            _inMessage = false;
            // Checked on the joined message, because a fragment may end in the middle of a
            // character: E2 82 in one frame and AC in the next are valid together.
            if (_messageText && !QUtf8StringView(_message).isValidUtf8())
                return fail(1007, QStringLiteral("text message is not UTF-8"));
            const QByteArray message = std::move(_message);
            _message.clear();
            if (onMessage)
                onMessage(message, _messageText);
        }
    }
}

} // namespace platform::sip::ws
