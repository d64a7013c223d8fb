#include "platform/media/dtls_handshake.h"

namespace platform::dtls {

namespace {

constexpr int kRecordHeader = 13;    // type, version, epoch, sequence number (48 bits), length
constexpr int kHandshakeHeader = 12; // type, length, message_seq, fragment_offset, fragment_length
constexpr quint8 kHandshake = 22;

quint32 be(const QByteArray &d, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(d[at + i]);
    return v;
}

void putBe(QByteArray &d, quint32 v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        d.append(char((v >> (8 * i)) & 0xff));
}

// The records of a datagram, or none when it is not a run of whole DTLS records.
QList<QByteArray> recordsOf(const QByteArray &d)
{
    QList<QByteArray> out;
    qsizetype at = 0;
    while (at < d.size()) {
        if (d.size() - at < kRecordHeader || quint8(d[at + 1]) != 0xfe)
            return {};
        const qsizetype length = be(d, at + 11, 2);
        if (d.size() - at - kRecordHeader < length)
            return {};
        out.append(d.mid(at, kRecordHeader + length));
        at += kRecordHeader + length;
    }
    return out;
}

} // namespace

std::optional<HandshakeJoiner::Fragment> HandshakeJoiner::read(const QByteArray &r)
{
    // A plaintext handshake record holding one fragment, nothing else.
    if (r.size() < kRecordHeader + kHandshakeHeader || quint8(r[0]) != kHandshake || be(r, 3, 2) != 0)
        return std::nullopt;
    const quint32 recordLength = be(r, 11, 2);
    Fragment f;
    f.type = quint8(r[13]);
    f.length = be(r, 14, 3);
    f.sequence = quint16(be(r, 17, 2));
    f.offset = be(r, 19, 3);
    const quint32 fragmentLength = be(r, 22, 3);
    if (kHandshakeHeader + fragmentLength != recordLength || f.offset + fragmentLength > f.length)
        return std::nullopt;
    f.record = r;
    f.body = r.mid(kRecordHeader + kHandshakeHeader);
    return f;
}

std::optional<QList<QByteArray>> HandshakeJoiner::feed(const QByteArray &datagram)
{
    const QList<QByteArray> records = recordsOf(datagram);
    bool anyFragment = false;
    for (const QByteArray &r : records)
        if (const auto f = read(r); f && (f->offset != 0 || quint32(f->body.size()) != f->length))
            anyFragment = true;
    if (!anyFragment) {
        if (_held.isEmpty())
            return std::nullopt;
        QList<QByteArray> out = pack(flush());
        out.append(datagram);
        return out;
    }
    QList<QByteArray> out; // records, in order
    for (const QByteArray &r : records)
        out += take(r);
    return pack(out);
}

QList<QByteArray> HandshakeJoiner::take(const QByteArray &record)
{
    const std::optional<Fragment> f = read(record);
    const bool fragment = f && (f->offset != 0 || quint32(f->body.size()) != f->length);
    QList<QByteArray> out;
    if (!_held.isEmpty()) {
        const Fragment &first = _held.first();
        quint32 received = 0;
        for (const Fragment &h : std::as_const(_held))
            received += quint32(h.body.size());
        if (fragment && f->type == first.type && f->sequence == first.sequence && f->length == first.length &&
            f->offset == received) {
            _held.append(*f);
            if (received + quint32(f->body.size()) < f->length)
                return out;
            out = joined();
            _held.clear();
            return out;
        }
        // Not the next piece of the message held: what was held goes as it
        // was, before this record.
        out = flush();
    }
    if (fragment && f->offset == 0)
        _held.append(*f);
    else
        out.append(record); // whole, not a handshake, or a piece without its start
    return out;
}

QList<QByteArray> HandshakeJoiner::flush()
{
    QList<QByteArray> out;
    for (const Fragment &h : std::as_const(_held))
        out.append(h.record);
    _held.clear();
    return out;
}

QList<QByteArray> HandshakeJoiner::pack(const QList<QByteArray> &records)
{
    QList<QByteArray> out;
    for (const QByteArray &r : records) {
        if (out.isEmpty() || out.last().size() + r.size() > kMtu)
            out.append(r);
        else
            out.last() += r;
    }
    return out;
}

QList<QByteArray> HandshakeJoiner::joined() const
{
    QByteArray body;
    for (const Fragment &h : _held)
        body += h.body;
    const Fragment &first = _held.first();
    const int chunk = kMtu - kRecordHeader - kHandshakeHeader;
    QList<QByteArray> out;
    if ((body.size() + chunk - 1) / chunk > _held.size()) {
        // Fragments already larger than ours: they stay as they are.
        for (const Fragment &h : _held)
            out.append(h.record);
        return out;
    }
    for (int offset = 0, piece = 0; offset < body.size(); offset += chunk, ++piece) {
        // Each record keeps the sequence number of one that it replaces, so
        // that the numbers still rise and none is used twice.
        const QByteArray &replaced = _held[piece].record;
        const QByteArray part = body.mid(offset, chunk);
        QByteArray r = replaced.left(11); // type, version, epoch, sequence number
        putBe(r, quint32(kHandshakeHeader + part.size()), 2);
        r.append(char(first.type));
        putBe(r, first.length, 3);
        putBe(r, first.sequence, 2);
        putBe(r, quint32(offset), 3);
        putBe(r, quint32(part.size()), 3);
        r += part;
        out.append(r);
    }
    return out;
}

} // namespace platform::dtls
