#include "sim/core/route_table.h"

#include <QStringList>

namespace sim {

bool matchPath(const QString &pattern, const QString &path, QHash<QString, QString> *params)
{
    const QStringList want = pattern.split(QLatin1Char('/'));
    const QStringList have = path.split(QLatin1Char('/'));
    QHash<QString, QString> found;
    for (qsizetype i = 0; i < want.size(); ++i) {
        const QString &segment = want[i];
        if (segment == QLatin1String("*") && i == want.size() - 1) {
            if (have.size() <= i)
                return false;
            found.insert(QStringLiteral("*"), have.mid(i).join(QLatin1Char('/')));
            if (params)
                *params = std::move(found);
            return true;
        }
        if (i >= have.size())
            return false;
        if (segment.size() > 2 && segment.startsWith(QLatin1Char('{')) && segment.endsWith(QLatin1Char('}'))) {
            if (have[i].isEmpty())
                return false;
            found.insert(segment.mid(1, segment.size() - 2), have[i]);
        } else if (segment != have[i]) {
            return false;
        }
    }
    if (have.size() != want.size())
        return false;
    if (params)
        *params = std::move(found);
    return true;
}

bool matchMethod(const QByteArray &expected, const QByteArray &method)
{
    return expected == "*" || expected == method || (method == "HEAD" && expected == "GET");
}

void RouteTable::add(const QByteArray &method, const QString &pattern, Handler handler)
{
    for (Route &route : _routes) {
        if (route.method == method && route.pattern == pattern) {
            route.handler = std::move(handler);
            return;
        }
    }
    _routes.push_back({method, pattern, std::move(handler)});
}

bool RouteTable::remove(const QByteArray &method, const QString &pattern)
{
    for (auto it = _routes.begin(); it != _routes.end(); ++it) {
        if (it->method == method && it->pattern == pattern) {
            _routes.erase(it);
            return true;
        }
    }
    return false;
}

const Handler *RouteTable::match(Request &request) const
{
    for (const Route &route : _routes) {
        if (matchMethod(route.method, request.method) && matchPath(route.pattern, request.path, &request.params))
            return &route.handler;
    }
    return nullptr;
}

} // namespace sim
