/*
 * Turns header values into parameters, addresses, Via entries and CSeq values, and writes the
 * first three back as text. The parsers share one Cursor: parseNameAddr() and parseVias() read
 * their own part, then hand the same cursor to parseParams(), which stops at the first thing that
 * is not a ";". The list parsers then expect a comma or the end of the text. A failure anywhere
 * gives none for the whole value, not a partial list.
 */
#include "platform/sip/headers.h"

namespace platform::sip {

using namespace grammar;

// Tells apart two cases that look alike: a parameter without a value (";lr") gives an empty
// string, an absent one gives none.
std::optional<QString> Params::get(QStringView name) const
{
    for (const Param &p : items) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return p.value.value_or(QString());
    }
    return std::nullopt;
}

// Replaces the value in place, keeping the parameter's position and the spelling of its name; a
// new name goes to the end.
void Params::set(const QString &name, const std::optional<QString> &value)
{
    for (Param &p : items) {
        if (p.name.compare(name, Qt::CaseInsensitive) == 0) {
            p.value = value;
            return;
        }
    }
    items.append({name, value});
}

void Params::remove(QStringView name)
{
    // Runs backwards so that removing an item does not shift the ones still to be looked at.
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        if (items[i].name.compare(name, Qt::CaseInsensitive) == 0)
            items.removeAt(i);
    }
}

QString Params::toString() const
{
    QString s;
    appendTo(s);
    return s;
}

// Values are written exactly as stored, without quoting. One that needs quotes must already
// contain them, as those from parseParams() do.
void Params::appendTo(QString &s) const
{
    for (const Param &p : items) {
        s += QLatin1Char(';');
        s += p.name;
        if (p.value) {
            s += QLatin1Char('=');
            s += *p.value;
        }
    }
}

namespace {

// Only a coarse filter for collecting a value's characters; isValidHost() decides whether they
// form a host.
bool isHostChar(QChar c)
{
    return isAlphanum(c) || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char(':') ||
           c == QLatin1Char('[') || c == QLatin1Char(']');
}

} // namespace

// Succeeds without reading anything when no ";" follows, and does not require the end of the text;
// that is the caller's check. On failure, out keeps the parameters read so far, so it should be
// discarded.
bool parseParams(Cursor &c, Params &out)
{
    while (c.take(QLatin1Char(';'))) {
        c.skipWs();
        const QStringView name = c.token();
        if (name.isEmpty())
            return false;
        // A repeated name fails the whole parse, and names already in out when the call begins
        // count as well.
        if (out.has(name))
            return false;
        std::optional<QString> value;
        if (c.take(QLatin1Char('='))) {
            c.skipWs();
            if (c.peek() == QLatin1Char('"')) {
                // quotedString() is used here just to find the end. The raw text, with its quotes
                // and backslashes, is what gets stored, so appendTo() reproduces it unchanged.
                const qsizetype start = c.pos();
                if (!c.quotedString())
                    return false;
                value = c.text().mid(start, c.pos() - start).toString();
            } else {
                const QStringView v = c.takeWhile([](QChar ch) { return isTokenChar(ch) || isHostChar(ch); });
                // "=" must be followed by something: ";x=" is refused while ";x" is a parameter
                // without a value.
                if (v.isEmpty())
                    return false;
                // A value with ":" or brackets must be a host (an IPv6 reference).
                if (!isToken(v) && !isValidHost(v))
                    return false;
                value = v.toString();
            }
        }
        out.items.append({name.toString(), value});
    }
    return true;
}

QString NameAddr::toString() const
{
    QString s;
    appendTo(s);
    return s;
}

// The angle brackets are written even without a display name. They keep the URI's own parameters
// apart from those of the header, which follow the ">".
void NameAddr::appendTo(QString &s) const
{
    if (!displayName.isEmpty()) {
        s += quote(displayName);
        s += QLatin1Char(' ');
    }
    s += QLatin1Char('<');
    uri.appendTo(s);
    s += QLatin1Char('>');
    params.appendTo(s);
}

// Reads one address from the cursor and leaves it at the next separator or the end. After a
// failure the cursor may be anywhere, so callers give up instead of trying again.
std::optional<NameAddr> parseNameAddr(Cursor &c)
{
    NameAddr na;
    c.skipWs();
    const qsizetype start = c.pos();
    bool bracketed = false;
    if (c.peek() == QLatin1Char('"')) {
        auto dn = c.quotedString();
        if (!dn)
            return std::nullopt;
        na.displayName = *dn;
        if (!c.take(QLatin1Char('<')))
            return std::nullopt;
        bracketed = true;
    } else if (c.peek() == QLatin1Char('<')) {
        c.take(QLatin1Char('<'));
        bracketed = true;
    } else {
        // Either *(token LWS) "<" or an addr-spec: look for a "<" after tokens.
        QStringList words;
        // In "Alice Smith <sip:a@b>" this collects two words and stops at "<". In "sip:a@b" it
        // takes "sip", finds ":" with no white space before it, and stops without a bracket.
        while (true) {
            const QStringView w = c.token();
            if (w.isEmpty())
                break;
            words << w.toString();
            const bool ws = c.skipWs();
            if (c.peek() == QLatin1Char('<')) {
                c.take(QLatin1Char('<'));
                bracketed = true;
                break;
            }
            if (!ws)
                break;
        }
        if (bracketed) {
            // Runs of white space between the words become one space.
            na.displayName = words.join(QLatin1Char(' '));
        } else {
            // The words read were the start of the URI, such as its scheme, so go back and read it
            // whole.
            c.setPos(start);
        }
    }

    if (bracketed) {
        const QStringView uriText = c.takeWhile([](QChar ch) { return ch != QLatin1Char('>'); });
        // Stopping at the end means that no ">" was found.
        if (c.atEnd())
            return std::nullopt;
        c.setPos(c.pos() + 1); // ">"
        auto uri = Uri::parse(uriText);
        if (!uri)
            return std::nullopt;
        na.uri = *uri;
    } else {
        // addr-spec: the URI ends at white space, ";" or ","; it can carry
        // neither parameters nor headers, which would be ambiguous here.
        const QStringView uriText =
            c.takeWhile([](QChar ch) { return !isWsp(ch) && ch != QLatin1Char(';') && ch != QLatin1Char(','); });
        auto uri = Uri::parse(uriText);
        // In the bare form, "sip:a@b;tag=1" yields the URI "sip:a@b" and a header parameter "tag".
        // A "?" would start URI headers, so it is refused.
        if (!uri || uriText.contains(QLatin1Char('?')))
            return std::nullopt;
        na.uri = *uri;
    }
    if (!parseParams(c, na.params))
        return std::nullopt;
    if (na.params.has(u"tag") && !isToken(na.tag()))
        return std::nullopt;
    // Callers test atEnd() right after this, so trailing white space must be gone.
    c.skipWs();
    return na;
}

// Anything left after the first address, such as a comma and a second one, makes the value
// invalid.
std::optional<NameAddr> parseSingleNameAddr(QStringView value)
{
    Cursor c(value);
    auto na = parseNameAddr(c);
    if (!na || !c.atEnd())
        return std::nullopt;
    return na;
}

std::optional<QList<NameAddr>> parseNameAddrList(QStringView value)
{
    QList<NameAddr> out;
    Cursor c(value);
    while (true) {
        auto na = parseNameAddr(c);
        if (!na)
            return std::nullopt;
        out.append(*na);
        if (c.atEnd())
            break;
        if (!c.take(QLatin1Char(',')))
            return std::nullopt;
    }
    return out;
}

// Port 0 stands for no port given. appendTo() writes the same host and port form.
QString Via::sentBy() const
{
    return port ? host + QLatin1Char(':') + QString::number(port) : host;
}

QString Via::toString() const
{
    QString s;
    appendTo(s);
    return s;
}

void Via::appendTo(QString &s) const
{
    s += protocol;
    s += QLatin1Char('/');
    s += transport;
    s += QLatin1Char(' ');
    s += host;
    if (port) {
        s += QLatin1Char(':');
        s += QString::number(port);
    }
    params.appendTo(s);
}

// An empty value or a trailing comma is refused, because each pass of the loop must find a
// protocol name and its "/".
std::optional<QList<Via>> parseVias(QStringView value)
{
    QList<Via> out;
    Cursor c(value);
    while (true) {
        Via v;
        c.skipWs();
        const QStringView name = c.token();
        if (!c.take(QLatin1Char('/')))
            return std::nullopt;
        c.skipWs();
        const QStringView version = c.token();
        if (!c.take(QLatin1Char('/')))
            return std::nullopt;
        c.skipWs();
        const QStringView transport = c.token();
        if (name.isEmpty() || version.isEmpty() || transport.isEmpty())
            return std::nullopt;
        // The usual "SIP/2.0" keeps the default's shared text.
        if (name.compare(u"SIP", Qt::CaseInsensitive) != 0 || version != u"2.0")
            v.protocol = name.toString().toUpper() + QLatin1Char('/') + version.toString();
        v.transport = transport.toString().toUpper();
        // White space must separate the transport from the host, though around the slashes it is
        // optional.
        if (!c.skipWs())
            return std::nullopt;
        QStringView host;
        if (c.peek() == QLatin1Char('[')) {
            host = c.takeWhile([](QChar ch) { return ch != QLatin1Char(']'); });
            if (c.atEnd())
                return std::nullopt;
            c.setPos(c.pos() + 1);
            // Widens the view to take in the "]" just passed. For "[::1]" at offset 0, host is
            // "[::1" with size 4 and the cursor is at 5, so this is mid(0, 5).
            host = c.text().mid(c.pos() - host.size() - 1, host.size() + 1);
        } else {
            host = c.takeWhile(
                [](QChar ch) { return isAlphanum(ch) || ch == QLatin1Char('-') || ch == QLatin1Char('.'); });
        }
        if (!isValidHost(host))
            return std::nullopt;
        v.host = host.toString();
        if (c.take(QLatin1Char(':'))) {
            c.skipWs();
            // isDigit() also accepts digits of other scripts, hence the ASCII bound.
            const QStringView p = c.takeWhile([](QChar ch) { return ch.isDigit() && ch.unicode() < 0x80; });
            const auto port = decimal(p, 65535);
            // The length test refuses zero-padded ports such as "005060", whose value would be in
            // range. A ":" with no digits fails in decimal().
            if (!port || p.size() > 5)
                return std::nullopt;
            v.port = static_cast<int>(*port);
        }
        if (!parseParams(c, v.params))
            return std::nullopt;
        // get() gives an empty string for a parameter without a value, so a bare "branch" or "ttl"
        // fails here, while "received" and "rport" may be bare. A client sends "rport" that way to
        // ask the server to fill it in.
        if (auto b = v.params.get(u"branch"); b && !isToken(*b))
            return std::nullopt;
        if (auto ttl = v.params.get(u"ttl"); ttl && !decimal(*ttl, 255))
            return std::nullopt;
        if (auto r = v.params.get(u"received"); r && !r->isEmpty() && !isValidHost(*r))
            return std::nullopt;
        if (auto rp = v.params.get(u"rport"); rp && !rp->isEmpty() && !decimal(*rp, 65535))
            return std::nullopt;
        out.append(std::move(v));
        c.skipWs();
        if (c.atEnd())
            break;
        if (!c.take(QLatin1Char(',')))
            return std::nullopt;
    }
    return out;
}

std::optional<CSeq> parseCSeq(QStringView value)
{
    Cursor c(value);
    c.skipWs();
    const QStringView digits = c.takeWhile([](QChar ch) { return ch.unicode() >= '0' && ch.unicode() <= '9'; });
    // The number is a 32-bit unsigned integer below 2**31 (RFC 3261 8.1.1.5).
    const auto number = decimal(digits, 0x7fffffffULL);
    // White space after the number is required, so "1INVITE" is refused. The method keeps its
    // case.
    if (!number || !c.skipWs())
        return std::nullopt;
    const QStringView method = c.token();
    c.skipWs();
    if (method.isEmpty() || !c.atEnd())
        return std::nullopt;
    return CSeq{static_cast<quint32>(*number), method.toString()};
}

// Commas inside quotes or angle brackets do not split: "a,b" <sip:x>, c gives two items. Empty
// items are kept, so "a,,b" gives three and an empty value gives one. The views point into the
// caller's text, which must outlive them.
QList<QStringView> splitList(QStringView value)
{
    QList<QStringView> out;
    bool inQuote = false;
    bool inAngle = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar ch = value[i];
        if (inQuote) {
            // Steps over the escaped character, so that an escaped quote does not end the quoted
            // part.
            if (ch == QLatin1Char('\\'))
                ++i;
            else if (ch == QLatin1Char('"'))
                inQuote = false;
            continue;
        }
        if (ch == QLatin1Char('"'))
            inQuote = true;
        else if (ch == QLatin1Char('<'))
            inAngle = true;
        else if (ch == QLatin1Char('>'))
            inAngle = false;
        else if (ch == QLatin1Char(',') && !inAngle) {
            out.append(value.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    out.append(value.mid(start).trimmed());
    return out;
}

std::optional<QStringList> parseTokenList(QStringView value)
{
    QStringList out;
    // Must come before the loop: splitList() returns one empty item for an empty value, and
    // isToken() would refuse it. An empty item between commas is still refused.
    if (value.trimmed().isEmpty())
        return out; // "Supported:" may be empty
    for (QStringView item : splitList(value)) {
        if (!isToken(item))
            return std::nullopt;
        out << item.toString();
    }
    return out;
}

} // namespace platform::sip
