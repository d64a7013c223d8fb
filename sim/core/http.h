#pragma once

#include "base/json_read.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include <chrono>

namespace sim {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as a simulated server received it.
struct Request {
    QString server;                 // the name of the server that took it ("api", "uploads", a PBX host, ...)
    QByteArray method;              // as sent, e.g. "GET"
    QByteArray target;              // the request target as sent: path and query
    QString path;                   // the percent-decoded path, without the query
    QByteArray query;               // the text after "?", not decoded
    HeaderList headers;             // in arrival order, names as sent
    QByteArray body;                // chunked bodies already joined
    QDateTime time;                 // when the request was complete
    QHash<QString, QString> params; // the {name} segments of the matching route; "*" holds the rest

    // The first header of that name (names compare case-insensitively); empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    [[nodiscard]] bool hasHeader(const QByteArray &name) const;
    // A decoded query value ("+" stays "+", as in QUrlQuery); empty when absent.
    [[nodiscard]] QString queryValue(const QString &key) const;
    // The body as JSON; throws JsonReadError when it is not JSON.
    [[nodiscard]] Json json() const;
};

// What a scripted answer does to the connection besides answering.
enum class Fault {
    none,  // answer normally
    stall, // never answer; the connection stays open until the client or the server ends it
    close, // drop the connection without an answer
};

// An answer: any status, any body (JSON or not), any headers, after a delay.
struct Response {
    int status = 200;
    QByteArray contentType; // no Content-Type header when empty
    QByteArray body;
    HeaderList headers; // extra headers; one named Content-Length or Transfer-Encoding replaces the computed length
    std::chrono::milliseconds delay{0};
    Fault fault = Fault::none;

    static Response json(const Json &value, int status = 200);
    static Response text(const QByteArray &body, int status = 200,
                         const QByteArray &contentType = QByteArrayLiteral("text/plain; charset=utf-8"));
    static Response bytes(const QByteArray &body, const QByteArray &contentType, int status = 200);
    static Response empty(int status);
    static Response notFound();
    static Response stall();
    static Response close();

    // The same answer, sent after delay (a stall or close also waits first).
    [[nodiscard]] Response after(std::chrono::milliseconds wait) const;
    [[nodiscard]] Response withHeader(const QByteArray &name, const QByteArray &value) const;
};

// The text under key of a JSON object; empty when the key is absent, its
// value is not a string, or obj is not an object.
QString textOf(const Json &obj, const char *key);

} // namespace sim
