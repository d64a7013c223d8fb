#pragma once

#include "platform/sip/headers.h"
#include "platform/sip/uri.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace platform::sip {

struct Header {
    QString name; // canonical full form ("Call-ID", "Record-Route", …)
    QString value;
};

// One SIP request or response. The headers every transaction and dialog
// reads are held typed; every other header is kept, in order, as text.
class Message {
public:
    enum class Kind { request, response };

    static Message request(const QString &method, const Uri &requestUri);
    static Message response(int status, const QString &reason);

    [[nodiscard]] bool isRequest() const { return kind == Kind::request; }
    [[nodiscard]] bool isResponse() const { return kind == Kind::response; }

    // Headers other than the typed ones, by canonical or compact name.
    [[nodiscard]] std::optional<QString> header(QStringView name) const;
    [[nodiscard]] QStringList headerValues(QStringView name) const; // one per line, in order
    // Comma-separated elements of every line of a list header.
    [[nodiscard]] QStringList listValues(QStringView name) const;
    // Whether a list header names item (compared without case).
    [[nodiscard]] bool listHas(QStringView name, QStringView item) const;
    // The body as text, decoded by the charset its Content-Type names
    // (RFC 3428, RFC 2046); UTF-8 when it names none or one we cannot read.
    [[nodiscard]] QString bodyText() const;
    // The wait of a Retry-After header, when it has one that reads.
    [[nodiscard]] std::optional<std::chrono::seconds> retryAfter() const;
    // Adds a header line; false (and nothing added) when the name is not a
    // token or the value carries CR, LF or another control character.
    bool addHeader(const QString &name, const QString &value);
    void setHeader(const QString &name, const QString &value);
    void removeHeaders(QStringView name);

    [[nodiscard]] QByteArray serialize() const;

    Kind kind = Kind::request;
    // request
    QString method;
    Uri requestUri;
    // response
    int status = 0;
    QString reason;

    QList<Via> vias;
    NameAddr from;
    NameAddr to;
    QString callId;
    CSeq cseq;
    int maxForwards = -1; // -1: absent
    QList<NameAddr> contacts;
    bool contactStar = false; // "Contact: *"
    std::optional<quint32> expires;
    QString contentType; // "" when none
    QList<Header> headers;
    QByteArray body;
};

struct ParseResult {
    std::optional<Message> message;
    QString error; // why it was refused, for the log
    // The response a request earns when it is refused (400, 505, 513), or 0.
    int status = 0;
    // A refused request whose Via, From, To, Call-ID and CSeq were read:
    // enough to answer it with status. Its other fields are unchecked and
    // must not be used.
    std::optional<Message> refusedRequest;
};

// Reads one SIP message, as one WebSocket message carries it. Strict where
// RFC 3261's grammar is (the start line, Call-ID, tags, CSeq, scalar
// ranges, Content-Length, single-valued headers given twice, control
// characters or a bare CR or LF in a header, missing mandatory headers),
// tolerant where it allows (folding, compact names, case, white space
// around separators, comma lists, repeated list headers, unknown headers).
ParseResult parseMessage(QByteArrayView data);

// The canonical name of a header name or compact form; the name as given
// when unknown.
QString canonicalHeaderName(QStringView name);

// The methods this agent answers (the Allow header of REGISTER, INVITE,
// UPDATE, OPTIONS answers and 405s). REFER is sent, not taken.
inline constexpr const char *allowedMethods = "INVITE, ACK, BYE, CANCEL, INFO, MESSAGE, NOTIFY, OPTIONS, UPDATE";

// The method is one of SIP's registered methods (RFC 3261 and its
// extensions), whether this agent takes it or not.
[[nodiscard]] bool isKnownMethod(QStringView method);

// Largest message the parser takes.
inline constexpr qsizetype maxMessageSize = 256 * 1024;

} // namespace platform::sip
