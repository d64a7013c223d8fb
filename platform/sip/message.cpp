#include "platform/sip/message.h"

#include "platform/sip/grammar.h"

#include <QHash>

namespace platform::sip {

using namespace grammar;

namespace {

const QHash<QString, QString> &canonicalNames()
{
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> h;
        const char *const full[] = {
            "Accept", "Accept-Contact", "Accept-Encoding", "Accept-Language", "Alert-Info", "Allow",
            "Allow-Events", "Authentication-Info", "Authorization", "Call-ID", "Call-Info", "Contact",
            "Content-Disposition", "Content-Encoding", "Content-Language", "Content-Length", "Content-Type",
            "CSeq", "Date", "Error-Info", "Event", "Expires", "From", "In-Reply-To", "Max-Forwards",
            "Min-Expires", "MIME-Version", "Organization", "Path", "Priority", "Proxy-Authenticate",
            "Proxy-Authorization", "Proxy-Require", "Reason", "Record-Route", "Refer-To", "Referred-By",
            "Replaces", "Reply-To", "Require", "Retry-After", "Route", "Server", "Session-Expires",
            "Subject", "Subscription-State", "Supported", "Timestamp", "To", "Unsupported", "User-Agent",
            "Via", "Warning", "WWW-Authenticate", "Min-SE", "Service-Route", "Identity", "Identity-Info",
            "Reject-Contact", "Request-Disposition"};
        for (const char *n : full)
            h.insert(QString::fromLatin1(n).toLower(), QString::fromLatin1(n));
        const std::pair<const char *, const char *> compact[] = {
            {"a", "Accept-Contact"}, {"b", "Referred-By"},     {"c", "Content-Type"},
            {"d", "Request-Disposition"}, {"e", "Content-Encoding"}, {"f", "From"},
            {"i", "Call-ID"},        {"j", "Reject-Contact"},  {"k", "Supported"},
            {"l", "Content-Length"}, {"m", "Contact"},         {"n", "Identity-Info"},
            {"o", "Event"},          {"r", "Refer-To"},        {"s", "Subject"},
            {"t", "To"},             {"u", "Allow-Events"},    {"v", "Via"},
            {"x", "Session-Expires"}, {"y", "Identity"}};
        for (const auto &[c, n] : compact)
            h.insert(QString::fromLatin1(c), QString::fromLatin1(n));
        return h;
    }();
    return names;
}

bool isListHeader(QStringView canonical)
{
    static const QStringList lists{QStringLiteral("Allow"),       QStringLiteral("Supported"),
                                   QStringLiteral("Require"),     QStringLiteral("Proxy-Require"),
                                   QStringLiteral("Unsupported"), QStringLiteral("Accept"),
                                   QStringLiteral("Accept-Encoding"), QStringLiteral("Accept-Language"),
                                   QStringLiteral("Allow-Events"), QStringLiteral("Route"),
                                   QStringLiteral("Record-Route"), QStringLiteral("Path"),
                                   QStringLiteral("Service-Route"), QStringLiteral("Warning")};
    return lists.contains(canonical);
}

bool isSingleValued(QStringView canonical)
{
    static const QStringList singles{QStringLiteral("Call-ID"),      QStringLiteral("CSeq"),
                                     QStringLiteral("From"),         QStringLiteral("To"),
                                     QStringLiteral("Max-Forwards"), QStringLiteral("Content-Length"),
                                     QStringLiteral("Content-Type"), QStringLiteral("Expires"),
                                     QStringLiteral("Min-Expires"),  QStringLiteral("Retry-After")};
    return singles.contains(canonical);
}

bool isSipVersion(QStringView v) { return v.compare(u"SIP/2.0", Qt::CaseInsensitive) == 0; }

ParseResult refuse(const QString &why, int status = 400)
{
    ParseResult r;
    r.error = why;
    r.status = status;
    return r;
}

// m-type "/" m-subtype *( SEMI m-parameter )
bool isMediaType(QStringView value)
{
    Cursor c(value);
    c.skipWs();
    const QStringView type = c.token();
    if (type.isEmpty() || !c.take(QLatin1Char('/')))
        return false;
    c.skipWs();
    const QStringView sub = c.token();
    Params p;
    if (sub.isEmpty() || !parseParams(c, p))
        return false;
    c.skipWs();
    return c.atEnd();
}

// warning-value = warn-code SP warn-agent SP warn-text, warn-code = 3DIGIT
bool isWarning(QStringView value)
{
    Cursor c(value);
    const QStringView code = c.takeWhile([](QChar ch) { return ch.unicode() >= '0' && ch.unicode() <= '9'; });
    if (code.size() != 3 || !c.skipWs())
        return false;
    const QStringView agent = c.takeWhile([](QChar ch) { return !isWsp(ch); });
    if (agent.isEmpty() || !c.skipWs())
        return false;
    const qsizetype start = c.pos();
    if (!c.quotedString())
        return false;
    Q_UNUSED(start);
    c.skipWs();
    return c.atEnd();
}

// delta-seconds [ comment ] *( SEMI retry-param )
bool isRetryAfter(QStringView value)
{
    Cursor c(value);
    c.skipWs();
    const QStringView digits = c.takeWhile([](QChar ch) { return ch.unicode() >= '0' && ch.unicode() <= '9'; });
    if (!decimal(digits, 0xffffffffULL))
        return false;
    c.skipWs();
    if (c.peek() == QLatin1Char('(')) {
        int depth = 0;
        while (!c.atEnd()) {
            const QChar ch = c.peek();
            c.setPos(c.pos() + 1);
            if (ch == QLatin1Char('('))
                ++depth;
            else if (ch == QLatin1Char(')') && --depth == 0)
                break;
        }
        if (depth != 0)
            return false;
    }
    Params p;
    if (!parseParams(c, p))
        return false;
    c.skipWs();
    return c.atEnd();
}

// Reads the header section into (name, value) lines with folding undone.
// Refuses a bare CR or LF and names that are not tokens.
bool readHeaderLines(QStringView section, QList<Header> &out, QString &why)
{
    qsizetype i = 0;
    const qsizetype n = section.size();
    while (i < n) {
        qsizetype end = section.indexOf(u"\r\n", i);
        if (end < 0)
            end = n;
        QString line = section.mid(i, end - i).toString();
        i = end + 2;
        // Continuation lines: CRLF followed by SP or HTAB joins with one SP.
        while (i < n && isWsp(section[i])) {
            qsizetype next = section.indexOf(u"\r\n", i);
            if (next < 0)
                next = n;
            line += QLatin1Char(' ') + section.mid(i, next - i).trimmed().toString();
            i = next + 2;
        }
        if (line.contains(QLatin1Char('\r')) || line.contains(QLatin1Char('\n'))) {
            why = QStringLiteral("bare CR or LF in a header");
            return false;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            why = QStringLiteral("header line without a name");
            return false;
        }
        QStringView name = QStringView(line).left(colon);
        while (!name.isEmpty() && isWsp(name.back()))
            name.chop(1);
        if (!isToken(name)) {
            why = QStringLiteral("header name is not a token");
            return false;
        }
        const QString value = QStringView(line).mid(colon + 1).trimmed().toString();
        if (!isReceivedHeaderValue(value)) {
            why = QStringLiteral("control character in header ") + name.toString();
            return false;
        }
        out.append({canonicalHeaderName(name), value});
    }
    return true;
}

} // namespace

QString canonicalHeaderName(QStringView name)
{
    const auto &names = canonicalNames();
    auto it = names.constFind(name.toString().toLower());
    return it == names.cend() ? name.toString() : *it;
}

Message Message::request(const QString &m, const Uri &uri)
{
    Message msg;
    msg.kind = Kind::request;
    msg.method = m;
    msg.requestUri = uri;
    msg.maxForwards = 70;
    return msg;
}

Message Message::response(int code, const QString &r)
{
    Message msg;
    msg.kind = Kind::response;
    msg.status = code;
    msg.reason = r;
    return msg;
}

std::optional<QString> Message::header(QStringView name) const
{
    const QString canonical = canonicalHeaderName(name);
    for (const Header &h : headers) {
        if (h.name.compare(canonical, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return std::nullopt;
}

QStringList Message::headerValues(QStringView name) const
{
    const QString canonical = canonicalHeaderName(name);
    QStringList out;
    for (const Header &h : headers) {
        if (h.name.compare(canonical, Qt::CaseInsensitive) == 0)
            out << h.value;
    }
    return out;
}

QStringList Message::listValues(QStringView name) const
{
    QStringList out;
    for (const QString &line : headerValues(name)) {
        for (QStringView item : splitList(line)) {
            if (!item.isEmpty())
                out << item.toString();
        }
    }
    return out;
}

bool Message::addHeader(const QString &name, const QString &value)
{
    if (!isToken(name) || !isCleanHeaderValue(value))
        return false;
    headers.append({canonicalHeaderName(name), value});
    return true;
}

void Message::setHeader(const QString &name, const QString &value)
{
    removeHeaders(name);
    addHeader(name, value);
}

void Message::removeHeaders(QStringView name)
{
    const QString canonical = canonicalHeaderName(name);
    headers.removeIf([&](const Header &h) { return h.name.compare(canonical, Qt::CaseInsensitive) == 0; });
}

QByteArray Message::serialize() const
{
    QString s;
    s.reserve(512 + headers.size() * 48);
    if (isRequest())
        s += method + QLatin1Char(' ') + requestUri.toString() + QStringLiteral(" SIP/2.0\r\n");
    else
        s += QStringLiteral("SIP/2.0 ") + QString::number(status) + QLatin1Char(' ') + reason + QStringLiteral("\r\n");
    auto line = [&s](const char *name, const QString &value) {
        s += QLatin1String(name) + QStringLiteral(": ") + value + QStringLiteral("\r\n");
    };
    for (const Via &v : vias)
        line("Via", v.toString());
    if (isRequest() && maxForwards >= 0)
        line("Max-Forwards", QString::number(maxForwards));
    line("To", to.toString());
    line("From", from.toString());
    line("Call-ID", callId);
    line("CSeq", cseq.toString());
    if (contactStar)
        line("Contact", QStringLiteral("*"));
    for (const NameAddr &c : contacts)
        line("Contact", c.toString());
    if (expires)
        line("Expires", QString::number(*expires));
    for (const Header &h : headers)
        s += h.name + QStringLiteral(": ") + h.value + QStringLiteral("\r\n");
    if (!contentType.isEmpty())
        line("Content-Type", contentType);
    line("Content-Length", QString::number(body.size()));
    s += QStringLiteral("\r\n");
    return s.toUtf8() + body;
}

ParseResult parseMessage(QByteArrayView data)
{
    if (data.size() > maxMessageSize)
        return refuse(QStringLiteral("message too large"), 513);
    const qsizetype headEnd = data.indexOf(QByteArrayView("\r\n\r\n"));
    if (headEnd < 0)
        return refuse(QStringLiteral("no end of the header section"));
    const QByteArrayView head = data.first(headEnd);
    if (!QUtf8StringView(head).isValidUtf8())
        return refuse(QStringLiteral("header section is not UTF-8"));
    const QString text = QString::fromUtf8(head);

    const qsizetype firstEnd = text.indexOf(u"\r\n");
    const QStringView startLine = firstEnd < 0 ? QStringView(text) : QStringView(text).left(firstEnd);
    const QStringView section = firstEnd < 0 ? QStringView() : QStringView(text).mid(firstEnd + 2);
    if (startLine.contains(QLatin1Char('\r')) || startLine.contains(QLatin1Char('\n')))
        return refuse(QStringLiteral("bare CR or LF in the start line"));

    Message msg;
    // Start line: exactly one SP between its elements (RFC 3261 7.1, 7.2).
    if (startLine.startsWith(u"SIP/", Qt::CaseInsensitive)) {
        msg.kind = Message::Kind::response;
        const qsizetype sp1 = startLine.indexOf(QLatin1Char(' '));
        if (sp1 < 0)
            return refuse(QStringLiteral("bad status line"));
        if (!isSipVersion(startLine.left(sp1)))
            return refuse(QStringLiteral("unknown SIP version"), 505);
        const QStringView code = startLine.mid(sp1 + 1, 3);
        if (code.size() != 3 || startLine.size() < sp1 + 5 || startLine[sp1 + 4] != QLatin1Char(' '))
            return refuse(QStringLiteral("bad status code"));
        const auto status = decimal(code, 699);
        if (!status || *status < 100)
            return refuse(QStringLiteral("bad status code"));
        msg.status = static_cast<int>(*status);
        msg.reason = startLine.mid(sp1 + 5).toString();
        if (!isCleanHeaderValue(msg.reason))
            return refuse(QStringLiteral("control character in the reason phrase"));
    } else {
        msg.kind = Message::Kind::request;
        const auto parts = startLine.split(QLatin1Char(' '));
        if (parts.size() != 3)
            return refuse(QStringLiteral("bad request line"));
        if (!isToken(parts[0]))
            return refuse(QStringLiteral("bad method"));
        if (!isSipVersion(parts[2])) {
            if (parts[2].startsWith(u"SIP/", Qt::CaseInsensitive))
                return refuse(QStringLiteral("unknown SIP version"), 505);
            return refuse(QStringLiteral("bad request line"));
        }
        auto uri = Uri::parse(parts[1]);
        if (!uri)
            return refuse(QStringLiteral("bad Request-URI"));
        // Headers are not allowed in a Request-URI (RFC 3261 19.1.1).
        if (uri->isSip() && uri->hasHeaders())
            return refuse(QStringLiteral("headers in the Request-URI"));
        msg.method = parts[0].toString();
        msg.requestUri = *uri;
    }

    QList<Header> lines;
    QString why;
    if (!section.isEmpty() && !readHeaderLines(section, lines, why))
        return refuse(why);
    if (lines.size() > 256)
        return refuse(QStringLiteral("too many headers"));

    QHash<QString, int> counts;
    std::optional<qsizetype> contentLength;
    bool haveFrom = false, haveTo = false, haveCSeq = false;
    for (const Header &h : lines) {
        const int count = ++counts[h.name];
        if (count > 1 && isSingleValued(h.name))
            return refuse(QStringLiteral("more than one ") + h.name);
        const QString &name = h.name;
        const QString &value = h.value;
        if (name == QLatin1String("Via")) {
            auto vias = parseVias(value);
            if (!vias)
                return refuse(QStringLiteral("bad Via"));
            msg.vias += *vias;
        } else if (name == QLatin1String("From") || name == QLatin1String("To")) {
            auto na = parseSingleNameAddr(value);
            if (!na)
                return refuse(QStringLiteral("bad ") + name);
            (name == QLatin1String("From") ? msg.from : msg.to) = *na;
            (name == QLatin1String("From") ? haveFrom : haveTo) = true;
        } else if (name == QLatin1String("Call-ID")) {
            if (!isCallId(value))
                return refuse(QStringLiteral("bad Call-ID"));
            msg.callId = value;
        } else if (name == QLatin1String("CSeq")) {
            auto cseq = parseCSeq(value);
            if (!cseq)
                return refuse(QStringLiteral("bad CSeq"));
            msg.cseq = *cseq;
            haveCSeq = true;
        } else if (name == QLatin1String("Max-Forwards")) {
            auto mf = decimal(value, 255);
            if (!mf)
                return refuse(QStringLiteral("bad Max-Forwards"));
            msg.maxForwards = static_cast<int>(*mf);
        } else if (name == QLatin1String("Contact")) {
            if (value == QLatin1String("*")) {
                msg.contactStar = true;
                continue;
            }
            auto list = parseNameAddrList(value);
            if (!list)
                return refuse(QStringLiteral("bad Contact"));
            for (const NameAddr &c : *list) {
                if (auto e = c.params.get(u"expires"); e && !decimal(*e, 0xffffffffULL))
                    return refuse(QStringLiteral("bad Contact expires"));
            }
            msg.contacts += *list;
        } else if (name == QLatin1String("Content-Length")) {
            auto cl = decimal(value, static_cast<quint64>(maxMessageSize));
            if (!cl)
                return refuse(QStringLiteral("bad Content-Length"));
            contentLength = static_cast<qsizetype>(*cl);
        } else if (name == QLatin1String("Content-Type")) {
            if (!isMediaType(value))
                return refuse(QStringLiteral("bad Content-Type"));
            msg.contentType = value;
        } else if (name == QLatin1String("Expires")) {
            auto e = decimal(value, 0xffffffffULL);
            if (!e)
                return refuse(QStringLiteral("bad Expires"));
            msg.expires = static_cast<quint32>(*e);
        } else {
            if (name == QLatin1String("Route") || name == QLatin1String("Record-Route")) {
                if (!parseNameAddrList(value))
                    return refuse(QStringLiteral("bad ") + name);
            } else if (name == QLatin1String("Min-Expires")) {
                if (!decimal(value, 0xffffffffULL))
                    return refuse(QStringLiteral("bad Min-Expires"));
            } else if (name == QLatin1String("Retry-After")) {
                if (!isRetryAfter(value))
                    return refuse(QStringLiteral("bad Retry-After"));
            } else if (name == QLatin1String("Warning")) {
                for (QStringView w : splitList(value)) {
                    if (!isWarning(w))
                        return refuse(QStringLiteral("bad Warning"));
                }
            } else if (isListHeader(name) && name != QLatin1String("Accept") &&
                       name != QLatin1String("Accept-Encoding") && name != QLatin1String("Accept-Language")) {
                if (!parseTokenList(value))
                    return refuse(QStringLiteral("bad ") + name);
            }
            msg.headers.append(h);
        }
    }

    if (msg.vias.isEmpty() || !haveFrom || !haveTo || msg.callId.isEmpty() || !haveCSeq)
        return refuse(QStringLiteral("a mandatory header is missing"));
    if (msg.isRequest() && msg.cseq.method != msg.method)
        return refuse(QStringLiteral("CSeq method differs from the request method"));

    // The body: a WebSocket message holds exactly one SIP message, so the
    // body is the rest unless Content-Length says less; more is an error.
    const QByteArrayView rest = data.sliced(headEnd + 4);
    if (contentLength) {
        if (*contentLength > rest.size())
            return refuse(QStringLiteral("Content-Length larger than the message"));
        msg.body = rest.first(*contentLength).toByteArray();
    } else {
        msg.body = rest.toByteArray();
    }

    ParseResult r;
    r.message = std::move(msg);
    return r;
}

} // namespace platform::sip
