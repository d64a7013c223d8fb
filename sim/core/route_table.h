#pragma once

#include "sim/core/http.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace sim {

using Handler = std::function<Response(const Request &)>;

// A path pattern: segments compare exactly, "{name}" takes one non-empty
// segment into Request::params, and a last segment "*" takes the rest
// (into params["*"]). "/api/{service}", "/images/*", "/join".
bool matchPath(const QString &pattern, const QString &path, QHash<QString, QString> *params = nullptr);

// A method of a route or an answer: "*" takes every method, and a HEAD request
// is also taken by "GET".
bool matchMethod(const QByteArray &expected, const QByteArray &method);

// The routes of one server, tried in the order they were added.
class RouteTable final {
public:
    // Adds a route, or replaces the handler of the same method and pattern in place.
    void add(const QByteArray &method, const QString &pattern, Handler handler);
    bool remove(const QByteArray &method, const QString &pattern);
    void clear() { _routes.clear(); }
    [[nodiscard]] bool empty() const { return _routes.empty(); }

    // The handler of the first route that takes the request, with request.params
    // filled; nullptr when none does.
    [[nodiscard]] const Handler *match(Request &request) const;

private:
    struct Route {
        QByteArray method;
        QString pattern;
        Handler handler;
    };
    std::vector<Route> _routes;
};

} // namespace sim
