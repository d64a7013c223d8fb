#include "sim/core/http_connection.h"

#include "sim/core/http_reader.h"
#include "sim/core/https_server.h"

#include <QSslSocket>
#include <QTimer>

namespace sim {

namespace {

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
    const QByteArray peeked = _socket->peek(http::maxHead + 4);
    const qsizetype end = peeked.indexOf("\r\n\r\n");
    if (end < 0)
        return peeked.size() <= http::maxHead; // wait for the rest of the head
    _sawRequest = true;
    std::optional<Request> request = http::upgradeRequest(peeked.left(end));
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
    http::Taken taken = http::takeRequest(_buffer);
    if (taken.refusal) {
        refuse(taken.refusal);
        return std::nullopt;
    }
    if (!taken.request)
        return std::nullopt;
    _sawRequest = true;
    if (taken.closeAfter)
        _closing = true;
    return std::move(taken.request);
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
