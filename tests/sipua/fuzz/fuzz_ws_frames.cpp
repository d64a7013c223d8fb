// libFuzzer target for the WebSocket frames a server sends, fed in pieces
// as a socket hands them over. The first octet picks the message limit, the
// second the sizes of the pieces; the rest is the stream. However the stream
// is cut, the decoder must report the same events as for the whole of it,
// and never keep more than its bound.
#include "platform/sip/ws_frame.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace platform::sip;

namespace {

struct Events {
    QStringList list;
    qsizetype mostHeld = 0;
};

// Every event as one line, so that two runs compare as text.
void listen(ws::Decoder &decoder, Events &events)
{
    decoder.onMessage = [&events](const QByteArray &m, bool text) {
        events.list << QStringLiteral("message %1 %2").arg(text).arg(QString::fromLatin1(m.toHex()));
    };
    decoder.onOversized = [&events](const QByteArray &head) {
        events.list << QStringLiteral("oversized %1").arg(QString::fromLatin1(head.toHex()));
    };
    decoder.onPing = [&events](const QByteArray &p) { events.list << QStringLiteral("ping ") + p.toHex(); };
    decoder.onPong = [&events](const QByteArray &p) { events.list << QStringLiteral("pong ") + p.toHex(); };
    decoder.onClose = [&events](quint16 code, const QString &reason) {
        events.list << QStringLiteral("close %1 ").arg(code) + reason;
    };
    decoder.onError = [&events](quint16 code, const QString &why) {
        events.list << QStringLiteral("error %1 ").arg(code) + why;
    };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // Small limits reach the read-past path of oversized messages.
    const qsizetype limits[] = {0, 1, 16, 125, 126, 1024, 65536, 1 << 20};
    const qsizetype maxMessage = limits[data[0] % 8];
    quint32 cut = data[1] | 1u;
    const QByteArrayView stream(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));

    Events whole;
    ws::Decoder one(maxMessage);
    listen(one, whole);
    one.feed(stream);

    Events pieces;
    ws::Decoder many(maxMessage);
    listen(many, pieces);
    for (qsizetype at = 0; at < stream.size();) {
        cut = cut * 1103515245u + 12345u;
        const qsizetype n = std::min<qsizetype>(1 + (cut >> 16) % 9, stream.size() - at);
        many.feed(stream.sliced(at, n));
        pieces.mostHeld = std::max(pieces.mostHeld, many.held());
        at += n;
    }

    if (whole.list != pieces.list) {
        std::fprintf(stderr, "pieces give other events:\n%s\n---\n%s\n", qPrintable(whole.list.join(u'\n')),
                     qPrintable(pieces.list.join(u'\n')));
        std::abort();
    }
    if (one.failed() != many.failed())
        std::abort();
    // Held: a frame header, the largest frame not yet whole and the message so far.
    const qsizetype bound = 14 + 2 * std::max(maxMessage, ws::Decoder::headOfOversized) + 9;
    if (pieces.mostHeld > bound) {
        std::fprintf(stderr, "held %lld octets over a bound of %lld\n", static_cast<long long>(pieces.mostHeld),
                     static_cast<long long>(bound));
        std::abort();
    }
    return 0;
}
