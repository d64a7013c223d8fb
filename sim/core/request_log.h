#pragma once

#include "sim/core/http.h"

#include <QObject>

#include <deque>
#include <vector>

namespace sim {

// Every request that any server of one simulator received, in arrival order,
// kept in full (method, target, headers, body, time) for tests to read. It is
// memory only: nothing of it is printed or written.
class RequestLog final : public QObject {
    Q_OBJECT
public:
    // A long-running simulator forgets its oldest requests beyond this many.
    static constexpr std::size_t kLimit = 20000;

    explicit RequestLog(QObject *parent = nullptr);

    void append(Request request);
    void clear();

    [[nodiscard]] const std::deque<Request> &entries() const { return _entries; }
    // The requests of server whose path matches pattern (see matchPath; an exact
    // path is a pattern too) and, when given, whose method is method. An empty
    // server or pattern takes all.
    [[nodiscard]] std::vector<Request> matching(const QString &server, const QString &pattern = {},
                                                const QByteArray &method = {}) const;
    [[nodiscard]] int count(const QString &server, const QString &pattern = {}, const QByteArray &method = {}) const;

Q_SIGNALS:
    // After a request was appended.
    void appended(const sim::Request &request);

private:
    std::deque<Request> _entries;
};

} // namespace sim
