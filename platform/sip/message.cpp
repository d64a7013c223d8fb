/*
 * Reads the bytes of one SIP message into a Message and writes a Message back to bytes.
 * parseMessage() cuts the data at the first blank line, then runs readStartLine(), readHeaders()
 * and readBody() in that order on one Message and one Faults record: the header checks need the
 * method, and the body needs the Content-Length. A static table gives each known header its
 * canonical name and the way its value is checked, and the lookups in Message use it too, so
 * compact names work there. Headers with a field of their own go into that field, the others stay
 * as text in headers.
 */
#include "platform/sip/message.h"

#include "platform/sip/grammar.h"

#include <QHash>
#include <QStringDecoder>
#include <QVarLengthArray>

namespace platform::sip {

using namespace grammar;

namespace {

// How the parser reads a header: the typed ones, the validated ones and the
// rest, which are kept as text.
enum class Kind : quint8 {
    // Also the kind used for a name that the table does not hold.
    other,
    via,
    from,
    to,
    callId,
    cseq,
    maxForwards,
    contact,
    contentLength,
    contentType,
    expires,
    nameAddrList, // Route, Record-Route
    minExpires,
    retryAfter,
    warning,
    tokenList, // Allow, Supported, Require, …
    textList,  // Accept, Accept-Encoding, Accept-Language, Path, Service-Route
};

// One row of the header table. A compact name gets a copy of the row of its long name, index
// included, so that "f" and "From" count in the same slot.
struct HeaderInfo {
    QString name; // canonical
    Kind kind = Kind::other;
    bool single = false; // at most once in a message
    int index = -1;      // slot for counting single-valued headers
};

// Room for counting the single-valued headers (they number ten).
constexpr int singleSlots = 16;

// Built at the first call and not changed afterwards, which lets headerInfo() hand out pointers to
// its rows. Keys are lower case; the name inside the row keeps the spelling used for output.
const QHash<QString, HeaderInfo> &headerTable()
{
    static const QHash<QString, HeaderInfo> table = [] {
        QHash<QString, HeaderInfo> h;
        int slots = 0;
        auto add = [&](const char *name, Kind kind, bool single) {
            Q_ASSERT(slots < singleSlots);
            // Slots are dealt out in the order of the calls: From gets 0, To gets 1. A repeatable
            // header such as Via gets -1, which must not be used to index the counts.
            HeaderInfo info{QString::fromLatin1(name), kind, single, single ? slots++ : -1};
            h.insert(info.name.toLower(), info);
        };
        add("Via", Kind::via, false);
        add("From", Kind::from, true);
        add("To", Kind::to, true);
        add("Call-ID", Kind::callId, true);
        add("CSeq", Kind::cseq, true);
        add("Max-Forwards", Kind::maxForwards, true);
        add("Contact", Kind::contact, false);
        add("Content-Length", Kind::contentLength, true);
        add("Content-Type", Kind::contentType, true);
        add("Expires", Kind::expires, true);
        add("Route", Kind::nameAddrList, false);
        add("Record-Route", Kind::nameAddrList, false);
        add("Min-Expires", Kind::minExpires, true);
        add("Retry-After", Kind::retryAfter, true);
        add("Warning", Kind::warning, false);
        for (const char *n : {"Allow", "Supported", "Require", "Proxy-Require", "Unsupported", "Allow-Events"})
            add(n, Kind::tokenList, false);
        for (const char *n : {"Accept", "Accept-Encoding", "Accept-Language", "Path", "Service-Route"})
            add(n, Kind::textList, false);
        for (const char *n : {"Accept-Contact",
                              "Alert-Info",
                              "Authentication-Info",
                              "Authorization",
                              "Call-Info",
                              "Content-Disposition",
                              "Content-Encoding",
                              "Content-Language",
                              "Date",
                              "Error-Info",
                              "Event",
                              "In-Reply-To",
                              "MIME-Version",
                              "Organization",
                              "Priority",
                              "Proxy-Authenticate",
                              "Proxy-Authorization",
                              "Reason",
                              "Refer-To",
                              "Referred-By",
                              "Replaces",
                              "Reply-To",
                              "Server",
                              "Session-Expires",
                              "Subject",
                              "Subscription-State",
                              "Timestamp",
                              "User-Agent",
                              "WWW-Authenticate",
                              "Min-SE",
                              "Identity",
                              "Identity-Info",
                              "Reject-Contact",
                              "Request-Disposition"})
            add(n, Kind::other, false);
        // The second strings are lower-case keys of rows added above, so this has to come after
        // the add() calls: a name not yet in the table would give a default row with an empty
        // name.
        const std::pair<const char *, const char *> compact[] = {{"a", "accept-contact"},
                                                                 {"b", "referred-by"},
                                                                 {"c", "content-type"},
                                                                 {"d", "request-disposition"},
                                                                 {"e", "content-encoding"},
                                                                 {"f", "from"},
                                                                 {"i", "call-id"},
                                                                 {"j", "reject-contact"},
                                                                 {"k", "supported"},
                                                                 {"l", "content-length"},
                                                                 {"m", "contact"},
                                                                 {"n", "identity-info"},
                                                                 {"o", "event"},
                                                                 {"r", "refer-to"},
                                                                 {"s", "subject"},
                                                                 {"t", "to"},
                                                                 {"u", "allow-events"},
                                                                 {"v", "via"},
                                                                 {"x", "session-expires"},
                                                                 {"y", "identity"}};
        for (const auto &[c, n] : compact)
            h.insert(QString::fromLatin1(c), h.value(QString::fromLatin1(n)));
        return h;
    }();
    return table;
}

// Looks a name up without regard to case; null when the table does not hold it. The caller does
// not own the row.
const HeaderInfo *headerInfo(QStringView name)
{
    const auto &table = headerTable();
    // Lower-cased on the stack: this runs for every header of every message.
    QVarLengthArray<QChar, 32> lower(name.size());
    for (qsizetype i = 0; i < name.size(); ++i)
        lower[i] = name[i].toLower();
    // fromRawData() only wraps the characters, so the key must not outlive lower; it serves this
    // one lookup.
    auto it = table.constFind(QString::fromRawData(lower.constData(), lower.size()));
    return it == table.cend() ? nullptr : &*it;
}

bool isSipVersion(QStringView v)
{
    return v.compare(u"SIP/2.0", Qt::CaseInsensitive) == 0;
}

// Builds a result with an error and no message. The status is the response code that suits the
// fault: 400 unless the caller names another, such as 505 for the version or 513 for the size.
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
    // The parameters are parsed only to see that they are well formed; the caller keeps the text
    // as it came.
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
    // The whole run of digits is taken, so "3705" fails on its length instead of being read as 370
    // with a digit left over.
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
        // Comments nest: "(a (b) c)" takes the depth to 1, 2, 1 and 0, where the loop stops just
        // behind the last bracket. Text that ends sooner leaves the depth above 0 and fails below.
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

// One header line as read.
struct Line {
    Header header;
    // Null for a header that the table does not hold.
    const HeaderInfo *info;
};

// Reads the header section into (name, value) lines with folding undone.
// A line without a name, with a name that is not a token, or with a
// control character (a bare CR or LF included) is left out, and the first
// such fault is named in why.
void readHeaderLines(QStringView section, QList<Line> &out, QString &why)
{
    qsizetype i = 0;
    const qsizetype n = section.size();
    // Declared outside the loop because line may be a view into it. The text of a header is copied
    // out before the next folded line overwrites it.
    QString folded;
    auto fault = [&why](const QString &text) {
        if (why.isEmpty())
            why = text;
    };
    while (i < n) {
        qsizetype end = section.indexOf(u"\r\n", i);
        if (end < 0)
            end = n;
        QStringView line = section.mid(i, end - i);
        // Without a closing CRLF this steps to n + 2, past the end, so the test of i < n has to
        // come before each access to section[i].
        i = end + 2;
        // Continuation lines: CRLF followed by SP or HTAB joins with one SP.
        if (i < n && isWsp(section[i])) {
            // The line break and the white space around the continuation become one space:
            // "Subject: a", CRLF, "   b" is read as "Subject: a b".
            folded = line.toString();
            while (i < n && isWsp(section[i])) {
                qsizetype next = section.indexOf(u"\r\n", i);
                if (next < 0)
                    next = n;
                folded += QLatin1Char(' ');
                folded += section.mid(i, next - i).trimmed();
                i = next + 2;
            }
            line = folded;
        }
        // -1 means no colon and 0 an empty name. The first colon ends the name, so the value may
        // hold more of them, as a SIP URI does.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0) {
            fault(QStringLiteral("header line without a name"));
            continue;
        }
        QStringView name = line.left(colon);
        // White space between the name and the colon is allowed, as in "Subject : x". In front of
        // the name it is not removed, and the token test refuses it.
        while (!name.isEmpty() && isWsp(name.back()))
            name.chop(1);
        if (!isToken(name)) {
            fault(QStringLiteral("header name is not a token"));
            continue;
        }
        const QStringView value = line.mid(colon + 1).trimmed();
        // Also refuses a bare CR or LF left inside the line.
        if (!isReceivedHeaderValue(value)) {
            fault(QStringLiteral("control character in header ") + name.toString());
            continue;
        }
        // From here on a compact or oddly cased name carries its canonical spelling; a name
        // outside the table stays as received.
        const HeaderInfo *info = headerInfo(name);
        out.append({{info ? info->name : name.toString(), value.toString()}, info});
    }
}

} // namespace

// parseMessage() does not ask this: it takes a request with any token as its method, so an unknown
// method is left for the caller to deal with.
bool isKnownMethod(QStringView method)
{
    // Method names are case-sensitive (RFC 3261 7.1).
    static const QStringList known{QStringLiteral("ACK"),       QStringLiteral("BYE"),     QStringLiteral("CANCEL"),
                                   QStringLiteral("INFO"),      QStringLiteral("INVITE"),  QStringLiteral("MESSAGE"),
                                   QStringLiteral("NOTIFY"),    QStringLiteral("OPTIONS"), QStringLiteral("PRACK"),
                                   QStringLiteral("PUBLISH"),   QStringLiteral("REFER"),   QStringLiteral("REGISTER"),
                                   QStringLiteral("SUBSCRIBE"), QStringLiteral("UPDATE")};
    return known.contains(method);
}

// Expands compact names and evens out the case: "l" and "content-length" both give
// "Content-Length". A name outside the table comes back as given, which is why the lookups below
// still compare without regard to case.
QString canonicalHeaderName(QStringView name)
{
    const HeaderInfo *info = headerInfo(name);
    return info ? info->name : name.toString();
}

// Sets only the method, the target and the hop limit. serialize() writes To, From, Call-ID and
// CSeq whatever they hold, so the caller has to fill them first. 70 is the starting Max-Forwards
// that RFC 3261 recommends.
Message Message::request(const QString &m, const Uri &uri)
{
    Message msg;
    // Inside a member function this is Message::Kind, not the Kind of headers declared above.
    msg.kind = Kind::request;
    msg.method = m;
    msg.requestUri = uri;
    msg.maxForwards = 70;
    return msg;
}

// Sets only the status line. Via, From, To, Call-ID and CSeq, which a response copies from its
// request, are left to the caller.
Message Message::response(int code, const QString &r)
{
    Message msg;
    msg.kind = Kind::response;
    msg.status = code;
    msg.reason = r;
    return msg;
}

// Finds the first line of that name, asked for in long or compact form. Only headers is searched:
// in a parsed message Via, From, To, Call-ID, CSeq, Max-Forwards, Contact, Expires, Content-Type
// and Content-Length are not found here, since readHeaders() does not append them.
std::optional<QString> Message::header(QStringView name) const
{
    const QString canonical = canonicalHeaderName(name);
    for (const Header &h : headers) {
        if (h.name.compare(canonical, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return std::nullopt;
}

// One entry for each line, in message order, with comma lists left whole; listValues() splits
// them.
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

// Joins repeated lines and comma lists into one flat list: "Allow: INVITE, ACK" followed by
// "Allow: BYE" gives three items. Empty elements are dropped.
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

bool Message::listHas(QStringView name, QStringView item) const
{
    for (const QString &v : listValues(name)) {
        if (v.compare(item, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Decodes the body by the first charset parameter of contentType. Without one, or with a name that
// Qt has no decoder for, the bytes are read as UTF-8.
QString Message::bodyText() const
{
    const QStringList parts = contentType.split(QLatin1Char(';'));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString param = parts[i].trimmed();
        if (!param.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            continue;
        QString name = param.mid(8).trimmed();
        if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
            name = name.mid(1, name.size() - 2);
        QStringDecoder decoder(name.toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
        break;
    }
    return QString::fromUtf8(body);
}

// Cuts off the parameters first and then a comment: "120 (busy);duration=60" becomes "120 (busy)",
// then "120", and gives 120 seconds. None when what is left is not a number within 32 bits.
std::optional<std::chrono::seconds> Message::retryAfter() const
{
    const QString value = header(u"Retry-After").value_or(QString());
    const QString digits = value.section(QLatin1Char(';'), 0, 0).section(QLatin1Char('('), 0, 0).trimmed();
    const auto seconds = grammar::decimal(digits, 0xffffffffULL);
    if (!seconds)
        return std::nullopt;
    return std::chrono::seconds(static_cast<qint64>(*seconds));
}

// Returns false and adds nothing when the name is not a token or the value is refused. serialize()
// copies headers without another look, so the check has to happen here.
bool Message::addHeader(const QString &name, const QString &value)
{
    if (!isToken(name) || !isCleanHeaderValue(value))
        return false;
    headers.append({canonicalHeaderName(name), value});
    return true;
}

// The old lines go first, so the new one lands at the end of headers, and a refused name or value
// leaves the header absent.
void Message::setHeader(const QString &name, const QString &value)
{
    removeHeaders(name);
    addHeader(name, value);
}

// Takes out each line of that name, but leaves the typed fields such as contacts and expires
// alone.
void Message::removeHeaders(QStringView name)
{
    const QString canonical = canonicalHeaderName(name);
    headers.removeIf([&](const Header &h) { return h.name.compare(canonical, Qt::CaseInsensitive) == 0; });
}

// Writes the start line, the typed fields, the free headers and last the body. A header that has a
// field of its own belongs in that field: a copy in headers would come out as a second line.
QByteArray Message::serialize() const
{
    // Each piece is appended where it goes: no string of its own per header.
    QString s;
    // An estimate that saves regrowing: ten headers reserve 512 + 480 = 992 characters. The string
    // still grows when a message needs more.
    s.reserve(512 + headers.size() * 48);
    const auto endLine = [&s] { s += QLatin1String("\r\n"); };
    if (isRequest()) {
        s += method;
        s += QLatin1Char(' ');
        requestUri.appendTo(s);
        s += QLatin1String(" SIP/2.0");
    } else {
        s += QLatin1String("SIP/2.0 ");
        s += QString::number(status);
        s += QLatin1Char(' ');
        s += reason;
    }
    endLine();
    const auto name = [&s](QLatin1String n) {
        s += n;
        s += QLatin1String(": ");
    };
    // The order of the list must be kept, since a response finds its way back by the topmost Via.
    for (const Via &v : vias) {
        name(QLatin1String("Via"));
        v.appendTo(s);
        endLine();
    }
    // A negative maxForwards leaves the line out of a request; a response is written without it in
    // any case.
    if (isRequest() && maxForwards >= 0) {
        name(QLatin1String("Max-Forwards"));
        s += QString::number(maxForwards);
        endLine();
    }
    name(QLatin1String("To"));
    to.appendTo(s);
    endLine();
    name(QLatin1String("From"));
    from.appendTo(s);
    endLine();
    name(QLatin1String("Call-ID"));
    s += callId;
    endLine();
    name(QLatin1String("CSeq"));
    s += QString::number(cseq.number);
    s += QLatin1Char(' ');
    s += cseq.method;
    endLine();
    // The star, which stands for all bindings in a REGISTER, is a flag because it is not a
    // name-addr and has no place in contacts.
    if (contactStar) {
        name(QLatin1String("Contact"));
        s += QLatin1Char('*');
        endLine();
    }
    for (const NameAddr &c : contacts) {
        name(QLatin1String("Contact"));
        c.appendTo(s);
        endLine();
    }
    if (expires) {
        name(QLatin1String("Expires"));
        s += QString::number(*expires);
        endLine();
    }
    for (const Header &h : headers) {
        s += h.name;
        s += QLatin1String(": ");
        s += h.value;
        endLine();
    }
    if (!contentType.isEmpty()) {
        name(QLatin1String("Content-Type"));
        s += contentType;
        endLine();
    }
    // Counted in bytes from the body itself, whatever length a parsed message had announced. The
    // line is written for an empty body too, with 0.
    name(QLatin1String("Content-Length"));
    s += QString::number(body.size());
    endLine();
    // The second line end makes the blank line that closes the header section and that
    // parseMessage() searches for.
    endLine();
    // Only the head is converted to UTF-8. The body is appended as raw bytes, so binary content
    // passes unchanged and the count above holds.
    QByteArray out = s.toUtf8();
    out += body;
    return out;
}

namespace {

// A request refused for a fault past its method can still be answered when
// the headers a response copies were read: the first fault is kept and
// reading goes on. A fault in one of those headers leaves nothing to answer.
struct Faults {
    QString fault;
    int status = 400;
    bool answerable = true;

    // The first fault wins together with its status: a wrong version noted with 505 keeps 505 when
    // a bad Expires with 400 follows. answerable is handled apart from this, so a later fault can
    // still clear it.
    void note(const QString &why, int code = 400)
    {
        if (fault.isEmpty()) {
            fault = why;
            status = code;
        }
    }
};

// The start line: exactly one SP between its elements (RFC 3261 7.1, 7.2).
// A fault that leaves nothing to read further gives the refusal; the others
// are noted and reading goes on.
std::optional<ParseResult> readStartLine(QStringView startLine, Message &msg, Faults &faults)
{
    // A method cannot begin like this, since "/" is not allowed in a token. Each fault in a status
    // line ends the reading, because a response gets no answer.
    if (startLine.startsWith(u"SIP/", Qt::CaseInsensitive)) {
        msg.kind = Message::Kind::response;
        const qsizetype sp1 = startLine.indexOf(QLatin1Char(' '));
        if (sp1 < 0)
            return refuse(QStringLiteral("bad status line"));
        if (!isSipVersion(startLine.left(sp1)))
            return refuse(QStringLiteral("unknown SIP version"), 505);
        // In "SIP/2.0 200 OK" sp1 is 7, the code takes 8 to 10, the space is at 11 and the reason
        // starts at 12. The size test has to come before the access at sp1 + 4; it lets an empty
        // reason through, but not a missing space.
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
        // Two spaces in a row give an empty part and so four parts, which is refused here.
        const auto parts = startLine.split(QLatin1Char(' '));
        if (parts.size() != 3)
            return refuse(QStringLiteral("bad request line"));
        if (!isToken(parts[0]))
            return refuse(QStringLiteral("bad method"));
        msg.method = parts[0].toString();
        // Another SIP version is only noted, so that the request can still be answered with 505. A
        // last part without "SIP/" is not SIP at all and ends the reading.
        if (!isSipVersion(parts[2])) {
            if (!parts[2].startsWith(u"SIP/", Qt::CaseInsensitive))
                return refuse(QStringLiteral("bad request line"));
            faults.note(QStringLiteral("unknown SIP version"), 505);
        }
        // After either fault requestUri keeps its default, also in the refused request that goes
        // back to the caller.
        auto uri = Uri::parse(parts[1]);
        if (!uri)
            faults.note(QStringLiteral("bad Request-URI"));
        // Headers are not allowed in a Request-URI (RFC 3261 19.1.1).
        else if (uri->isSip() && uri->hasHeaders())
            faults.note(QStringLiteral("headers in the Request-URI"));
        else
            msg.requestUri = *uri;
    }
    return std::nullopt;
}

// The header lines into msg: the ones it has fields for are read into them,
// the others are checked by their kind and kept as they are. Gives the
// Content-Length when one was read.
std::optional<qsizetype> readHeaders(QStringView section, Message &msg, Faults &faults)
{
    QList<Line> lines;
    QString why;
    if (!section.isEmpty())
        readHeaderLines(section, lines, why);
    if (!why.isEmpty())
        faults.note(why);
    // Only noted: the lines are still read, so that the headers a response copies are there for
    // the answer.
    if (lines.size() > 256)
        faults.note(QStringLiteral("too many headers"));
    msg.headers.reserve(lines.size());

    int counts[singleSlots] = {};
    std::optional<qsizetype> contentLength;
    bool haveFrom = false, haveTo = false, haveCSeq = false;
    for (const Line &line : lines) {
        const Header &h = line.header;
        const HeaderInfo *info = line.info;
        const Kind kind = info ? info->kind : Kind::other;
        const bool copied =
            kind == Kind::via || kind == Kind::from || kind == Kind::to || kind == Kind::callId || kind == Kind::cseq;
        // Faults tied to one header go through here rather than straight to faults.note(), because
        // this also clears answerable for the copied headers.
        auto bad = [&](const QString &why) {
            faults.note(why);
            if (copied)
                faults.answerable = false;
        };
        // A repeated single header is refused and skipped, so the first value stands. Two Expires
        // lines still allow an answer, two Call-ID lines do not. Testing single first keeps an
        // index of -1 away from counts.
        if (info && info->single && ++counts[info->index] > 1) {
            bad(QStringLiteral("more than one ") + h.name);
            continue;
        }
        const QString &value = h.value;
        switch (kind) {
        case Kind::via: {
            auto vias = parseVias(value);
            if (!vias)
                bad(QStringLiteral("bad Via"));
            else
                msg.vias += *vias;
            break;
        }
        case Kind::from:
        case Kind::to: {
            auto na = parseSingleNameAddr(value);
            if (!na) {
                bad(QStringLiteral("bad ") + h.name);
                break;
            }
            (kind == Kind::from ? msg.from : msg.to) = std::move(*na);
            (kind == Kind::from ? haveFrom : haveTo) = true;
            break;
        }
        case Kind::callId:
            if (!isCallId(value))
                bad(QStringLiteral("bad Call-ID"));
            else
                msg.callId = value;
            break;
        case Kind::cseq: {
            auto cseq = parseCSeq(value);
            if (!cseq) {
                bad(QStringLiteral("bad CSeq"));
                break;
            }
            msg.cseq = *cseq;
            haveCSeq = true;
            break;
        }
        case Kind::maxForwards: {
            auto mf = decimal(value, 255);
            if (!mf)
                bad(QStringLiteral("bad Max-Forwards"));
            else
                msg.maxForwards = static_cast<int>(*mf);
            break;
        }
        case Kind::contact: {
            if (value == QLatin1String("*")) {
                msg.contactStar = true;
                break;
            }
            auto list = parseNameAddrList(value);
            if (!list) {
                bad(QStringLiteral("bad Contact"));
                break;
            }
            bool expiresOk = true;
            // One bad expires parameter refuses the whole line, so contacts does not receive part
            // of a list.
            for (const NameAddr &c : *list) {
                if (auto e = c.params.get(u"expires"); e && !decimal(*e, 0xffffffffULL))
                    expiresOk = false;
            }
            if (!expiresOk)
                bad(QStringLiteral("bad Contact expires"));
            else
                msg.contacts += *list;
            break;
        }
        case Kind::contentLength: {
            // A number above maxMessageSize cannot fit data that passed the size test in
            // parseMessage(), and the limit keeps the cast below in range.
            auto cl = decimal(value, static_cast<quint64>(maxMessageSize));
            if (!cl)
                bad(QStringLiteral("bad Content-Length"));
            else
                contentLength = static_cast<qsizetype>(*cl);
            break;
        }
        case Kind::contentType:
            if (!isMediaType(value))
                bad(QStringLiteral("bad Content-Type"));
            else
                msg.contentType = value;
            break;
        case Kind::expires: {
            auto e = decimal(value, 0xffffffffULL);
            if (!e)
                bad(QStringLiteral("bad Expires"));
            else
                msg.expires = static_cast<quint32>(*e);
            break;
        }
        case Kind::nameAddrList:
            // Parsed for the check alone: the resulting list is thrown away and the line is kept
            // as text.
            if (!parseNameAddrList(value))
                bad(QStringLiteral("bad ") + h.name);
            else
                msg.headers.append(h);
            break;
        case Kind::minExpires:
            if (!decimal(value, 0xffffffffULL))
                bad(QStringLiteral("bad Min-Expires"));
            else
                msg.headers.append(h);
            break;
        case Kind::retryAfter:
            if (!isRetryAfter(value))
                bad(QStringLiteral("bad Retry-After"));
            else
                msg.headers.append(h);
            break;
        case Kind::warning: {
            bool ok = true;
            // A line may hold several warnings, and a single bad one refuses the line. splitList()
            // does not cut at commas inside the quoted text.
            for (QStringView w : splitList(value))
                ok = ok && isWarning(w);
            if (!ok)
                bad(QStringLiteral("bad Warning"));
            else
                msg.headers.append(h);
            break;
        }
        case Kind::tokenList:
            if (!parseTokenList(value))
                bad(QStringLiteral("bad ") + h.name);
            else
                msg.headers.append(h);
            break;
        // No grammar is applied to these; their lines have only passed the checks in
        // readHeaderLines().
        case Kind::textList:
        case Kind::other:
            msg.headers.append(h);
            break;
        }
    }

    // A header that was present but bad counts as missing here. The fault noted for it earlier
    // stays the one reported.
    if (msg.vias.isEmpty() || !haveFrom || !haveTo || msg.callId.isEmpty() || !haveCSeq) {
        faults.note(QStringLiteral("a mandatory header is missing"));
        faults.answerable = false;
    }
    // The comparison heeds case, as method names do. The request stays answerable, since its CSeq
    // could be read.
    if (msg.isRequest() && haveCSeq && msg.cseq.method != msg.method)
        faults.note(QStringLiteral("CSeq method differs from the request method"));

    return contentLength;
}

// The body: a WebSocket message holds exactly one SIP message, so the body
// is the rest unless Content-Length says less; more is an error.
void readBody(QByteArrayView rest, std::optional<qsizetype> contentLength, Message &msg, Faults &faults)
{
    // With 10 bytes left, a Content-Length of 4 keeps the first 4, 10 keeps them all, and 11 is a
    // fault that leaves the body empty. The comparison has to come before first(), which needs a
    // count within the view.
    if (contentLength && *contentLength > rest.size())
        faults.note(QStringLiteral("Content-Length larger than the message"));
    else
        msg.body = (contentLength ? rest.first(*contentLength) : rest).toByteArray();
}

} // namespace

// Gives either a message or an error with its status. A request whose fault still allows an answer
// comes along in refusedRequest; the refusals returned before the headers are read carry none.
ParseResult parseMessage(QByteArrayView data)
{
    // Tested first, so that the search and the conversion below work on a bounded size.
    if (data.size() > maxMessageSize)
        return refuse(QStringLiteral("message too large"), 513);
    const qsizetype headEnd = data.indexOf(QByteArrayView("\r\n\r\n"));
    if (headEnd < 0)
        return refuse(QStringLiteral("no end of the header section"));
    const QByteArrayView head = data.first(headEnd);
    // Only the head has to be UTF-8; the body may hold any bytes. fromUtf8() would replace bad
    // bytes without a word, so the test comes before it.
    if (!QUtf8StringView(head).isValidUtf8())
        return refuse(QStringLiteral("header section is not UTF-8"));
    const QString text = QString::fromUtf8(head);

    // Without a CRLF the head is a start line alone. section is then null, and readHeaders()
    // reports the missing headers.
    const qsizetype firstEnd = text.indexOf(u"\r\n");
    const QStringView startLine = firstEnd < 0 ? QStringView(text) : QStringView(text).left(firstEnd);
    const QStringView section = firstEnd < 0 ? QStringView() : QStringView(text).mid(firstEnd + 2);
    if (startLine.contains(QLatin1Char('\r')) || startLine.contains(QLatin1Char('\n')))
        return refuse(QStringLiteral("bare CR or LF in the start line"));

    Faults faults;
    Message msg;
    if (std::optional<ParseResult> refused = readStartLine(startLine, msg, faults))
        return std::move(*refused);
    const std::optional<qsizetype> contentLength = readHeaders(section, msg, faults);
    // headEnd counts bytes in data, not characters in text; the two differ once the head holds a
    // character beyond ASCII. The 4 steps over the two CRLFs.
    readBody(data.sliced(headEnd + 4), contentLength, msg, faults);

    if (!faults.fault.isEmpty()) {
        ParseResult r = refuse(faults.fault, faults.status);
        // Only a request is handed back, with whatever could be read before and after the fault.
        if (msg.isRequest() && faults.answerable)
            r.refusedRequest = std::move(msg);
        return r;
    }
    ParseResult r;
    r.message = std::move(msg);
    return r;
}

} // namespace platform::sip
