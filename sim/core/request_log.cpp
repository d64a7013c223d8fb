#include "sim/core/request_log.h"

#include "sim/core/route_table.h"

namespace sim {

namespace {

bool takes(const Request &r, const QString &server, const QString &pattern, const QByteArray &method)
{
    return (server.isEmpty() || r.server == server) && (method.isEmpty() || r.method == method) &&
           (pattern.isEmpty() || matchPath(pattern, r.path));
}

} // namespace

RequestLog::RequestLog(QObject *parent) : QObject(parent) {}

void RequestLog::append(Request request)
{
    _entries.push_back(std::move(request));
    while (_entries.size() > kLimit)
        _entries.pop_front();
    Q_EMIT appended(_entries.back());
}

void RequestLog::clear()
{
    _entries.clear();
}

std::vector<Request> RequestLog::matching(const QString &server, const QString &pattern, const QByteArray &method) const
{
    std::vector<Request> out;
    for (const Request &r : _entries) {
        if (takes(r, server, pattern, method))
            out.push_back(r);
    }
    return out;
}

int RequestLog::count(const QString &server, const QString &pattern, const QByteArray &method) const
{
    int n = 0;
    for (const Request &r : _entries) {
        if (takes(r, server, pattern, method))
            ++n;
    }
    return n;
}

} // namespace sim
