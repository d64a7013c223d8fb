// libFuzzer target for the simulator's reading of HTTP/1.1 requests: heads,
// Content-Length and chunked bodies, one request after the other on a
// connection. The first octet picks the sizes of the pieces the bytes
// arrive in; however they are cut, the same requests (or the same refusal)
// must come out as for the bytes read at once.
#include "sim/core/http_reader.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace sim;

namespace {

QString describe(const Request &r)
{
    QString out = QString::fromLatin1(r.method + ' ' + r.target + ' ' + r.query.toHex()) + u' ' + r.path;
    for (const auto &[name, value] : r.headers)
        out += QString::fromLatin1(" [" + name.toHex() + ':' + value.toHex() + ']');
    return out + QString::fromLatin1(" body " + r.body.toHex());
}

// Takes every whole request from buffer; false once a refusal ended the connection.
bool takeAll(QByteArray &buffer, QStringList &out)
{
    for (;;) {
        const qsizetype before = buffer.size();
        http::Taken taken = http::takeRequest(buffer);
        if (taken.refusal) {
            out << QStringLiteral("refused %1").arg(taken.refusal);
            return false;
        }
        if (!taken.request)
            return true;
        if (buffer.size() >= before)
            std::abort(); // a request took no bytes: the reader would loop for ever
        out << describe(*taken.request) + (taken.closeAfter ? QStringLiteral(" close") : QString());
        (void)taken.request->header("Content-Type");
        (void)taken.request->queryValue(QStringLiteral("id"));
        (void)http::upgradeRequest(taken.request->method + ' ' + taken.request->target + " HTTP/1.1");
        if (taken.closeAfter)
            return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    quint32 cut = data[0] | 1u;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));

    QStringList whole;
    QByteArray all = stream;
    takeAll(all, whole);

    QStringList pieces;
    QByteArray buffer;
    for (qsizetype at = 0; at < stream.size();) {
        cut = cut * 1103515245u + 12345u;
        const qsizetype n = std::min<qsizetype>(1 + (cut >> 16) % 17, stream.size() - at);
        buffer += stream.mid(at, n);
        at += n;
        if (!takeAll(buffer, pieces))
            break;
    }
    if (whole != pieces) {
        std::fprintf(stderr, "pieces give other requests:\n%s\n---\n%s\n", qPrintable(whole.join(u'\n')),
                     qPrintable(pieces.join(u'\n')));
        std::abort();
    }

    const qsizetype end = stream.indexOf("\r\n\r\n");
    (void)http::upgradeRequest(end < 0 ? stream : stream.left(end));
    return 0;
}
