#include "sim/core/http_reader.h"

#include <QUrl>

namespace sim::http {

namespace {

struct Head {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    HeaderList headers;
};

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
        if (!ok)
            return false;
    }
    return true;
}

// The request line and header fields, without the CRLF CRLF that ends them.
std::optional<Head> parseHead(const QByteArray &text)
{
    Head head;
    qsizetype pos = 0;
    for (bool first = true; pos <= text.size(); first = false) {
        qsizetype end = text.indexOf("\r\n", pos);
        if (end < 0)
            end = text.size();
        const QByteArray line = text.mid(pos, end - pos);
        pos = end + 2;
        if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
            return std::nullopt;
        if (first) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty() || !parts[2].startsWith("HTTP/1."))
                return std::nullopt;
            head.method = parts[0];
            head.target = parts[1];
            head.version = parts[2];
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(line.left(colon)))
            return std::nullopt;
        head.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    return head;
}

QByteArray headerOf(const HeaderList &headers, const char *name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool listsToken(const QByteArray &value, const char *token)
{
    for (const QByteArray &part : value.split(',')) {
        if (part.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<Request> makeRequest(const Head &head)
{
    QByteArray target = head.target;
    if (target.startsWith("http://") || target.startsWith("https://")) {
        const QUrl url(QString::fromLatin1(target));
        target = url.path(QUrl::FullyEncoded).toLatin1();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    }
    if (!target.startsWith('/') && target != "*")
        return std::nullopt;
    Request request;
    request.method = head.method;
    request.target = head.target;
    const qsizetype question = target.indexOf('?');
    request.path = QUrl::fromPercentEncoding(question < 0 ? target : target.left(question));
    if (question >= 0)
        request.query = target.mid(question + 1);
    request.headers = head.headers;
    return request;
}

// Decodes a chunked body that starts at from; sets end past its last byte.
// Gives none while incomplete, and sets bad on a broken chunk.
std::optional<QByteArray> dechunk(const QByteArray &buffer, qsizetype from, qsizetype &end, bool &bad)
{
    QByteArray body;
    qsizetype pos = from;
    for (;;) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        if (lineEnd < 0)
            return std::nullopt;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        // Compared as what is left, so that a huge size cannot overflow the sum.
        if (!ok || size < 0 || size > maxBody - body.size()) {
            bad = true;
            return std::nullopt;
        }
        pos = lineEnd + 2;
        if (size == 0) {
            // Trailer fields, if any, end with a blank line; they are dropped.
            if (buffer.mid(pos, 2) == "\r\n") {
                end = pos + 2;
                return body;
            }
            const qsizetype trailerEnd = buffer.indexOf("\r\n\r\n", pos);
            if (trailerEnd < 0)
                return std::nullopt;
            end = trailerEnd + 4;
            return body;
        }
        if (buffer.size() < pos + size + 2)
            return std::nullopt;
        if (buffer.mid(pos + size, 2) != "\r\n") {
            bad = true;
            return std::nullopt;
        }
        body += buffer.mid(pos, size);
        pos += size + 2;
    }
}

Taken refused(int status)
{
    Taken taken;
    taken.refusal = status;
    return taken;
}

} // namespace

Taken takeRequest(QByteArray &buffer)
{
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // A blank line that is still to come would end a head over the limit.
        if (buffer.size() > maxHead + 3)
            return refused(431);
        return {};
    }
    if (headEnd > maxHead)
        return refused(431);
    const std::optional<Head> head = parseHead(buffer.left(headEnd));
    std::optional<Request> request = head ? makeRequest(*head) : std::nullopt;
    if (!request)
        return refused(400);
    const qsizetype bodyStart = headEnd + 4;
    qsizetype end = bodyStart;
    if (listsToken(headerOf(head->headers, "Transfer-Encoding"), "chunked")) {
        bool bad = false;
        std::optional<QByteArray> body = dechunk(buffer, bodyStart, end, bad);
        if (bad)
            return refused(400);
        if (!body)
            return {};
        request->body = std::move(*body);
    } else if (const QByteArray lengthText = headerOf(head->headers, "Content-Length"); !lengthText.isEmpty()) {
        bool ok = false;
        const qlonglong length = lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            return refused(400);
        if (length > maxBody)
            return refused(413);
        if (buffer.size() < bodyStart + length)
            return {};
        request->body = buffer.mid(bodyStart, length);
        end = bodyStart + length;
    }
    buffer.remove(0, end);

    Taken taken;
    const QByteArray connection = headerOf(head->headers, "Connection");
    taken.closeAfter =
        listsToken(connection, "close") || (head->version == "HTTP/1.0" && !listsToken(connection, "keep-alive"));
    taken.request = std::move(request);
    return taken;
}

std::optional<Request> upgradeRequest(const QByteArray &head)
{
    const std::optional<Head> parsed = parseHead(head);
    if (!parsed || headerOf(parsed->headers, "Upgrade").isEmpty() ||
        !listsToken(headerOf(parsed->headers, "Connection"), "upgrade"))
        return std::nullopt;
    return makeRequest(*parsed);
}

} // namespace sim::http
