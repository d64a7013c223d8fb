#include "sim/core/http_connection.h"

#include "sim/core/https_server.h"

#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace sim {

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
        if (!ok || size < 0 || body.size() + size > HttpConnection::kMaxBody) {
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

QByteArray reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

} // namespace

HttpConnection::HttpConnection(QSslSocket *socket, HttpsServer &server)
    : QObject(&server), _socket(socket), _server(server)
{
    _socket->setParent(this);
    connect(_socket, &QSslSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(_socket, &QSslSocket::disconnected, this, &QObject::deleteLater);
    if (_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &HttpConnection::onReadyRead);
}

void HttpConnection::abort()
{
    _closing = true;
    if (_socket)
        _socket->abort();
    deleteLater();
}

void HttpConnection::onReadyRead()
{
    if (!_socket || handedOverForUpgrade())
        return;
    _buffer += _socket->readAll();
    process();
}

bool HttpConnection::handedOverForUpgrade()
{
    if (_sawRequest || !_server.handlesUpgrades())
        return false;
    // The head is only peeked, so that the new owner reads the request itself.
    const QByteArray peeked = _socket->peek(kMaxHead + 4);
    const qsizetype end = peeked.indexOf("\r\n\r\n");
    if (end < 0)
        return peeked.size() <= kMaxHead; // wait for the rest of the head
    _sawRequest = true;
    const std::optional<Head> head = parseHead(peeked.left(end));
    if (!head || headerOf(head->headers, "Upgrade").isEmpty() ||
        !listsToken(headerOf(head->headers, "Connection"), "upgrade"))
        return false;
    std::optional<Request> request = makeRequest(*head);
    if (!request)
        return false;
    QSslSocket *socket = _socket;
    _socket = nullptr;
    socket->disconnect(this);
    socket->setParent(nullptr);
    deleteLater();
    _server.upgrade(socket, *request);
    return true;
}

void HttpConnection::process()
{
    while (_socket && !_busy && !_closing) {
        std::optional<Request> request = takeRequest();
        if (!request)
            return;
        handle(std::move(*request));
    }
}

std::optional<Request> HttpConnection::takeRequest()
{
    const qsizetype headEnd = _buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (_buffer.size() > kMaxHead)
            refuse(431);
        return std::nullopt;
    }
    if (headEnd > kMaxHead) {
        refuse(431);
        return std::nullopt;
    }
    const std::optional<Head> head = parseHead(_buffer.left(headEnd));
    std::optional<Request> request = head ? makeRequest(*head) : std::nullopt;
    if (!request) {
        refuse(400);
        return std::nullopt;
    }
    const qsizetype bodyStart = headEnd + 4;
    qsizetype end = bodyStart;
    if (listsToken(headerOf(head->headers, "Transfer-Encoding"), "chunked")) {
        bool bad = false;
        std::optional<QByteArray> body = dechunk(_buffer, bodyStart, end, bad);
        if (bad)
            refuse(400);
        if (!body)
            return std::nullopt;
        request->body = std::move(*body);
    } else if (const QByteArray lengthText = headerOf(head->headers, "Content-Length"); !lengthText.isEmpty()) {
        bool ok = false;
        const qlonglong length = lengthText.toLongLong(&ok);
        if (!ok || length < 0) {
            refuse(400);
            return std::nullopt;
        }
        if (length > kMaxBody) {
            refuse(413);
            return std::nullopt;
        }
        if (_buffer.size() < bodyStart + length)
            return std::nullopt;
        request->body = _buffer.mid(bodyStart, length);
        end = bodyStart + length;
    }
    _buffer.remove(0, end);
    _sawRequest = true;

    const QByteArray connection = headerOf(head->headers, "Connection");
    if (listsToken(connection, "close") || (head->version == "HTTP/1.0" && !listsToken(connection, "keep-alive")))
        _closing = true;
    return request;
}

void HttpConnection::handle(Request request)
{
    const Response response = _server.answer(request);
    if (response.delay.count() <= 0 && response.fault == Fault::none) {
        send(request, response);
        return;
    }
    _busy = true;
    QTimer::singleShot(response.delay, this, [this, request, response] {
        if (!_socket)
            return;
        switch (response.fault) {
        case Fault::stall:
            return; // stays busy: nothing more is answered on this connection
        case Fault::close:
            abort();
            return;
        case Fault::none:
            break;
        }
        _busy = false;
        send(request, response);
        process();
    });
}

void HttpConnection::send(const Request &request, const Response &response)
{
    const bool noBody = response.status / 100 == 1 || response.status == 204 || response.status == 304;
    bool ownLength = false;
    for (const auto &header : response.headers)
        ownLength = ownLength || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
                    header.first.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        out += "Content-Type: " + response.contentType + "\r\n";
    if (!noBody && !ownLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (_closing)
        out += "Connection: close\r\n";
    for (const auto &[name, value] : response.headers)
        out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!noBody && request.method != "HEAD")
        out += response.body;
    _socket->write(out);
    if (_closing)
        _socket->disconnectFromHost();
}

void HttpConnection::refuse(int status)
{
    _closing = true;
    Request none;
    send(none, Response::text(reason(status), status));
}

} // namespace sim
