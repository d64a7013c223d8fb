#include "sim/core/http.h"

#include <QUrlQuery>

namespace sim {

QByteArray Request::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool Request::hasHeader(const QByteArray &name) const
{
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString Request::queryValue(const QString &key) const
{
    return QUrlQuery(QString::fromUtf8(query)).queryItemValue(key, QUrl::FullyDecoded);
}

Json Request::json() const
{
    return parseJson(body);
}

Response Response::json(const Json &value, int status)
{
    return bytes(dumpJson(value), QByteArrayLiteral("application/json"), status);
}

Response Response::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    return bytes(body, contentType, status);
}

Response Response::bytes(const QByteArray &body, const QByteArray &contentType, int status)
{
    Response r;
    r.status = status;
    r.contentType = contentType;
    r.body = body;
    return r;
}

Response Response::empty(int status)
{
    Response r;
    r.status = status;
    return r;
}

Response Response::notFound()
{
    return text(QByteArrayLiteral("not found"), 404);
}

Response Response::stall()
{
    Response r;
    r.fault = Fault::stall;
    return r;
}

Response Response::close()
{
    Response r;
    r.fault = Fault::close;
    return r;
}

Response Response::after(std::chrono::milliseconds wait) const
{
    Response r = *this;
    r.delay = wait;
    return r;
}

Response Response::withHeader(const QByteArray &name, const QByteArray &value) const
{
    Response r = *this;
    r.headers.append({name, value});
    return r;
}

QString textOf(const Json &obj, const char *key)
{
    if (!obj.is_object())
        return {};
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? qs(it->get<std::string>()) : QString();
}

} // namespace sim
