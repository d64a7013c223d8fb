/*
 * Registers over a secure WebSocket with blocking socket calls and no event loop. open() does the
 * TLS and HTTP upgrade, then registerOnce() builds a request, sends it as one masked frame and has
 * waitMessage() cut the answer out of the shared receive buffer. The nonce from a 401 is kept
 * between calls, so later requests carry credentials from the start. open() must succeed before
 * registerOnce(), and close() makes the object ready for another open().
 */
#include "raw_register_client.h"

#include "platform/sip/message.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QTest>

namespace {

// Hex text, not raw bytes, because the digest hashes the hex form of its inner hashes again.
QByteArray md5(const QByteArray &s)
{
    return QCryptographicHash::hash(s, QCryptographicHash::Md5).toHex();
}

// Builds one complete text frame; a client's frames must be masked. Payloads under 126 bytes have
// their length in the second byte, longer ones in two more: 500 bytes gives 0xFE 0x01 0xF4. The
// payload has to stay below 65,536 bytes.
QByteArray maskedTextFrame(const QByteArray &payload)
{
    QByteArray f;
    f += char(0x81);
    if (payload.size() < 126) {
        f += char(0x80 | payload.size());
    } else {
        f += char(0x80 | 126);
        f += char((payload.size() >> 8) & 0xff);
        f += char(payload.size() & 0xff);
    }
    const quint32 m = QRandomGenerator::global()->generate();
    const char mask[4] = {char(m >> 24), char(m >> 16), char(m >> 8), char(m)};
    f.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i)
        f += char(payload[i] ^ mask[i % 4]);
    return f;
}

} // namespace

RawRegisterClient::RawRegisterClient(QString address, int port, QString user, QString password)
    : _address(std::move(address)), _port(port), _user(std::move(user)), _password(std::move(password))
{
    // Stays the same across reconnects while the sequence number keeps rising.
    _callId = QByteArray::number(QRandomGenerator::global()->generate64(), 16) + "@raw";
}

bool RawRegisterClient::open(int timeoutMs)
{
    _socket.connectToHostEncrypted(_address, static_cast<quint16>(_port));
    if (!_socket.waitForEncrypted(timeoutMs))
        return false;
    _socket.write("GET /ws HTTP/1.1\r\nHost: " + _address.toLatin1() + ":" + QByteArray::number(_port) +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                  "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: sip\r\n\r\n");
    // A second full allowance after the TLS handshake, so open() can take up to about twice
    // timeoutMs.
    QDeadlineTimer deadline(timeoutMs);
    while (!_buffer.contains("\r\n\r\n") && !deadline.hasExpired()) {
        if (_socket.waitForReadyRead(50))
            _buffer += _socket.readAll();
    }
    const bool ok = _buffer.startsWith("HTTP/1.1 101");
    // Drops the HTTP reply but keeps what follows it, which may be the start of a frame.
    _buffer.remove(0, _buffer.indexOf("\r\n\r\n") + 4);
    return ok;
}

// Each call takes a new branch and the next sequence number, including a repeat after a 401. An
// expiry of 0 asks for the binding to be removed.
QByteArray RawRegisterClient::request(int expires, const QByteArray &authorization)
{
    const QByteArray domain = _address.toLatin1();
    const QByteArray user = _user.toLatin1();
    QByteArray r = "REGISTER sip:" + domain +
                   " SIP/2.0\r\n"
                   "Via: SIP/2.0/WS raw.invalid;branch=z9hG4bK" +
                   QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                   "\r\n"
                   "Max-Forwards: 70\r\n"
                   "To: <sip:" +
                   user + "@" + domain +
                   ">\r\n"
                   "From: <sip:" +
                   user + "@" + domain +
                   ">;tag=raw1\r\n"
                   "Call-ID: " +
                   _callId +
                   "\r\n"
                   "CSeq: " +
                   QByteArray::number(++_cseq) +
                   " REGISTER\r\n"
                   "Contact: <sip:raw@raw.invalid;transport=ws>;expires=" +
                   QByteArray::number(expires) +
                   "\r\n"
                   "Expires: " +
                   QByteArray::number(expires) + "\r\n";
    // The agent's REGISTER names the methods it takes: the registrar keeps
    // them with the binding, which is work on its side for both alike.
    r += "Allow: " + QByteArray(platform::sip::allowedMethods) + "\r\n";
    if (!authorization.isEmpty())
        r += "Authorization: " + authorization + "\r\n";
    return r + "Content-Length: 0\r\n\r\n";
}

// Returns the payload of the next text or binary frame, or nothing at the deadline. Bytes of later
// frames stay in the buffer for the next call.
QByteArray RawRegisterClient::waitMessage(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (_buffer.size() >= 2) {
            // A server's frames are unmasked, so the payload follows the length directly.
            qsizetype len = quint8(_buffer[1]) & 0x7f, at = 2;
            if (len == 126 && _buffer.size() >= 4) {
                len = (quint8(_buffer[2]) << 8) | quint8(_buffer[3]);
                at = 4;
            }
            // With length bytes 0x01 0xF4 this waits for 4 + 500 bytes. If those two bytes have
            // not come yet, 2 + 126 are asked for, which fewer than 4 can't meet, so reading goes
            // on.
            if (_buffer.size() >= at + len) {
                const QByteArray payload = _buffer.mid(at, len);
                const int op = quint8(_buffer[0]) & 0x0f;
                _buffer.remove(0, at + len);
                if (op == 1 || op == 2)
                    return payload;
                continue;
            }
        }
        if (_socket.waitForReadyRead(50))
            _buffer += _socket.readAll();
    }
    return {};
}

// Sends up to three requests, taking a new nonce from each 401. Returns the final status, or 0
// when no usable answer came in time.
int RawRegisterClient::registerOnce(int expires, int timeoutMs)
{
    auto authorization = [this]() -> QByteArray {
        if (_nonce.isEmpty())
            return {};
        const QByteArray realm = _address.toLatin1();
        const QByteArray uri = "sip:" + realm;
        // Eight hex digits counting the uses of this nonce: the tenth is 0000000a.
        const QByteArray nc = QByteArray::number(++_nc, 16).rightJustified(8, '0');
        const QByteArray cnonce = "0a4f113b";
        const QByteArray ha1 = md5(_user.toLatin1() + ":" + realm + ":" + _password.toLatin1());
        const QByteArray ha2 = md5("REGISTER:" + uri);
        const QByteArray response = md5(ha1 + ":" + _nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
        return "Digest username=\"" + _user.toLatin1() + "\", realm=\"" + realm + "\", nonce=\"" + _nonce +
               "\", uri=\"" + uri + "\", response=\"" + response + "\", algorithm=MD5, qop=auth, nc=" + nc +
               ", cnonce=\"" + cnonce + "\"";
    };
    for (int round = 0; round < 3; ++round) {
        _socket.write(maskedTextFrame(request(expires, authorization())));
        const QByteArray answer = waitMessage(timeoutMs);
        if (answer.size() < 12)
            return 0;
        // The status follows "SIP/2.0 ", which is 8 characters long.
        const int status = answer.mid(8, 3).toInt();
        if (status != 401)
            return status;
        const qsizetype n = answer.indexOf("nonce=\"");
        if (n < 0)
            return status;
        _nonce = answer.mid(n + 7, answer.indexOf('"', n + 7) - n - 7);
        // The count belongs to the nonce, so a new nonce starts again at 1.
        _nc = 0;
    }
    return 401;
}

void RawRegisterClient::close()
{
    _socket.abort();
    // Leftover bytes would otherwise be read as the start of the next handshake reply. The nonce
    // is kept.
    _buffer.clear();
}
