#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace platform::dtls {

// The datagram size our DTLS handshake messages are cut to, as browsers
// cut theirs: a message is split only when it does not fit one datagram
// (RFC 6347 4.1.1, 4.2.3).
inline constexpr int kMtu = 1200;

// GStreamer's DTLS element (1.22) leaves the MTU unknown to OpenSSL, which
// then cuts every handshake message into ~230-byte fragments: a ClientHello
// of 277 bytes leaves in two, and a peer that cannot reassemble a
// ClientHello fails the call. The joiner sits on the way out: it collects
// the fragments of each plaintext handshake message (epoch 0) and sends the
// message again in as few records as kMtu allows, records packed into
// datagrams of at most kMtu bytes as OpenSSL packs them. Only the record layer
// changes: the handshake's own bytes (and so its transcript hash, which
// covers each message as one fragment) are the same. Anything else — SRTP,
// encrypted records, datagrams it does not read — passes as it is.
// Not thread-safe (the caller locks).
class HandshakeJoiner {
public:
    // nullopt: send the datagram as it is. Otherwise these datagrams go in
    // its place, in order (none while a message is still incomplete).
    std::optional<QList<QByteArray>> feed(const QByteArray &datagram);

private:
    struct Fragment {
        QByteArray record;
        quint8 type = 0;
        quint32 length = 0;
        quint16 sequence = 0;
        quint32 offset = 0;
        QByteArray body;
    };
    static std::optional<Fragment> read(const QByteArray &record);
    // The records to send for one record given, in order.
    QList<QByteArray> take(const QByteArray &record);
    QList<QByteArray> flush();
    [[nodiscard]] QList<QByteArray> joined() const;
    // Records into datagrams of at most kMtu bytes, in order.
    static QList<QByteArray> pack(const QList<QByteArray> &records);

    QList<Fragment> _held; // fragments of one message, in order, from offset 0
};

} // namespace platform::dtls
