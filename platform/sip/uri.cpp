/*
 * Reads, edits and writes URIs while keeping each component in its escaped form. Uri::parse takes
 * the text apart from the outside in (scheme, userinfo, headers, parameters, port, host) and
 * checks a piece against its own character set before storing it. appendTo joins the stored pieces
 * again without escaping, so whatever enters a Uri must already be escaped: Uri::sip and setParam
 * do that for the user part and for parameters. Readers such as user() and param() decode on the
 * way out. targetUri repairs typed text first and then leaves the verdict to parse.
 */
#include "platform/sip/uri.h"

#include "platform/sip/grammar.h"

#include <QHostAddress>

namespace platform::sip {

using namespace grammar;

namespace {

bool isHex(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool isUserChar(QChar c)
{
    if (isUnreserved(c))
        return true;
    switch (c.unicode()) {
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
    case ';':
    case '?':
    case '/':
        return true;
    default:
        return false;
    }
}

bool isPasswordChar(QChar c)
{
    if (isUnreserved(c))
        return true;
    switch (c.unicode()) {
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
        return true;
    default:
        return false;
    }
}

bool isParamChar(QChar c)
{
    if (isUnreserved(c))
        return true;
    switch (c.unicode()) {
    case '[':
    case ']':
    case '/':
    case ':':
    case '&':
    case '+':
    case '$':
        return true;
    default:
        return false;
    }
}

bool isHeaderChar(QChar c)
{
    if (isUnreserved(c))
        return true;
    switch (c.unicode()) {
    case '[':
    case ']':
    case '/':
    case '?':
    case ':':
    case '+':
    case '$':
        return true;
    default:
        return false;
    }
}

// Every character is allowed by pred or starts a well-formed escape.
template <typename Pred> bool escapedOf(QStringView s, Pred pred)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('%')) {
            // Both digits must lie inside the text: "%41" passes at size 3, while "%4" is refused
            // here before s[i + 2] could be read out of bounds.
            if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!pred(s[i]))
            return false;
    }
    return true;
}

bool isDomainLabel(QStringView l, bool top)
{
    if (l.isEmpty() || l.size() > 63)
        return false;
    if (!isAlphanum(l.front()) || !isAlphanum(l.back()))
        return false;
    if (top && !l.front().isLetter())
        return false;
    for (QChar c : l) {
        if (!isAlphanum(c) && c != QLatin1Char('-'))
            return false;
    }
    return true;
}

// Gives each dot-separated piece of s to take(piece, isLast) until one is
// refused; no list is made (hosts are read in every message).
template <typename Take> bool eachLabel(QStringView s, Take take)
{
    qsizetype start = 0;
    while (true) {
        const qsizetype dot = s.indexOf(QLatin1Char('.'), start);
        // The remainder after the last dot is handed over even when empty, so "a..b" and "a." both
        // produce an empty piece for take to judge, and an empty s gives one empty piece.
        if (dot < 0)
            return take(s.mid(start), true);
        if (!take(s.mid(start, dot - start), false))
            return false;
        start = dot + 1;
    }
}

bool isIPv4(QStringView s)
{
    int parts = 0;
    const bool ok = eachLabel(s, [&parts](QStringView p, bool) {
        ++parts;
        // The length limit stops zero-padded pieces such as "0001", whose value alone would fit. A
        // fifth piece ends the walk early; too few pieces, as in "1.2.3", are caught by the final
        // count.
        return parts <= 4 && !p.isEmpty() && p.size() <= 3 && decimal(p, 255).has_value();
    });
    return ok && parts == 4;
}

// Takes ASCII letters of both cases. The 0x80 bound is needed because QChar::isLetter accepts
// letters of other alphabets too.
bool lowerIsAlpha(QChar c)
{
    return c.unicode() < 0x80 && c.isLetter();
}

// A typed user part: escapes kept, every other character it cannot carry escaped.
QString escapeTypedUser(QStringView s)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        // A percent sign counts as an escape only with two hex digits behind it: "a%20b" stays as
        // typed, while the sign in "50%" is itself escaped.
        if (s[i] == QLatin1Char('%') && i + 2 < s.size() && isHex(s[i + 1]) && isHex(s[i + 2])) {
            out += s.mid(i, 3);
            i += 2;
            continue;
        }
        out += escape(s.mid(i, 1), isUserChar);
    }
    return out;
}

} // namespace

// "&", "=" and ";" are outside isHeaderChar and so get escaped. Left bare, an "&" in the value
// would start another header when the URI is read back.
QString escapeUriHeaderValue(QStringView value)
{
    return escape(value, isHeaderChar);
}

bool isValidHost(QStringView host)
{
    if (host.isEmpty() || host.size() > 255)
        return false;
    if (host.front() == QLatin1Char('[')) {
        if (host.back() != QLatin1Char(']'))
            return false;
        // The ends are different characters, so the host has at least two of them and the length
        // passed to mid cannot be negative.
        const QString inner = host.mid(1, host.size() - 2).toString();
        if (!inner.contains(QLatin1Char(':')))
            return false;
        QHostAddress a;
        return a.setAddress(inner) && a.protocol() == QAbstractSocket::IPv6Protocol;
    }
    if (isIPv4(host))
        return true;
    QStringView h = host;
    // One trailing dot marks a fully qualified name and is dropped for the check; otherwise
    // "pbx.example." would end in an empty label. A lone "." still fails, as nothing is left of
    // it.
    if (h.endsWith(QLatin1Char('.')))
        h.chop(1);
    return eachLabel(h, [](QStringView label, bool last) { return isDomainLabel(label, last); });
}

std::optional<Uri> Uri::parse(QStringView text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Covers a missing colon and an empty scheme alike, so scheme.front() below has a character to
    // read.
    if (colon <= 0)
        return std::nullopt;
    const QStringView scheme = text.left(colon);
    if (!lowerIsAlpha(scheme.front()))
        return std::nullopt;
    for (QChar c : scheme) {
        if (!isAlphanum(c) && c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char('.'))
            return std::nullopt;
    }
    Uri u;
    // Lowered once here so that isSip and sameAddress can compare schemes exactly. It must be set
    // before the isSip call that picks the branch.
    u._scheme = scheme.toString().toLower();
    QStringView rest = text.mid(colon + 1);
    if (!u.isSip()) {
        // absoluteURI: anything printable without white space or the
        // characters that end a URI in a header.
        if (rest.isEmpty())
            return std::nullopt;
        for (QChar c : rest) {
            const char16_t ch = c.unicode();
            if (ch <= 0x20 || ch >= 0x7f || ch == '<' || ch == '>' || ch == '"')
                return std::nullopt;
        }
        u._opaque = rest.toString();
        return u;
    }

    // userinfo: up to the first "@", which no later component may carry
    // unescaped; the user part itself may hold "?", ";" and "/".
    const qsizetype at = rest.indexOf(QLatin1Char('@'));
    if (at >= 0) {
        QStringView userinfo = rest.left(at);
        rest = rest.mid(at + 1);
        QStringView user = userinfo;
        // The first colon ends the user part. A second one lands in the password, where
        // isPasswordChar refuses it. An empty password is still stored, so that "a:@host" keeps
        // its colon when written.
        const qsizetype pc = userinfo.indexOf(QLatin1Char(':'));
        if (pc >= 0) {
            user = userinfo.left(pc);
            const QStringView password = userinfo.mid(pc + 1);
            if (!escapedOf(password, isPasswordChar))
                return std::nullopt;
            u._password = password.toString();
        }
        // A URI without a user has no "@" at all; "sip:@host" is refused.
        if (user.isEmpty() || !escapedOf(user, isUserChar))
            return std::nullopt;
        u._hasUser = true;
        u._user = user.toString();
    }

    // headers
    const qsizetype q = rest.indexOf(QLatin1Char('?'));
    // The headers come off before the host is examined because their values may hold colons: in
    // "pbx.example?X=a:b" the port search would otherwise stop at the wrong one.
    if (q >= 0) {
        const QStringView headers = rest.mid(q + 1);
        rest = rest.left(q);
        if (headers.isEmpty())
            return std::nullopt;
        for (QStringView h : headers.split(QLatin1Char('&'))) {
            const qsizetype eq = h.indexOf(QLatin1Char('='));
            // A header needs a name and an "=", but its value may be empty: "a=" passes, while "a"
            // and "=1" do not.
            if (eq <= 0 || !escapedOf(h.left(eq), isHeaderChar) || !escapedOf(h.mid(eq + 1), isHeaderChar))
                return std::nullopt;
        }
        u._headers = headers.toString();
    }

    // hostport, then ;params
    const qsizetype semi = rest.indexOf(QLatin1Char(';'));
    QStringView hostport = semi >= 0 ? rest.left(semi) : rest;
    QStringView params = semi >= 0 ? rest.mid(semi + 1) : QStringView();
    QStringView host = hostport;
    // An IPv6 literal has colons of its own, so its port is looked for only behind the closing
    // bracket. The brackets stay part of the host.
    if (hostport.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostport.indexOf(QLatin1Char(']'));
        if (close < 0)
            return std::nullopt;
        host = hostport.left(close + 1);
        QStringView after = hostport.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return std::nullopt;
            const auto port = decimal(after.mid(1), 65535);
            // The size includes the colon, leaving five digits at most, the same limit as in the
            // branch below. It refuses zero-padded ports that the value limit would let through.
            if (!port || after.size() > 6)
                return std::nullopt;
            u._port = static_cast<int>(*port);
        }
    } else {
        const qsizetype pc = hostport.indexOf(QLatin1Char(':'));
        if (pc >= 0) {
            host = hostport.left(pc);
            const QStringView p = hostport.mid(pc + 1);
            const auto port = decimal(p, 65535);
            if (!port || p.size() > 5)
                return std::nullopt;
            u._port = static_cast<int>(*port);
        }
    }
    if (!isValidHost(host))
        return std::nullopt;
    u._host = host.toString();

    // Tests the semicolon and not the text after it, so a trailing ";" yields one empty name and
    // the URI is refused.
    if (semi >= 0) {
        for (QStringView p : params.split(QLatin1Char(';'))) {
            const qsizetype eq = p.indexOf(QLatin1Char('='));
            const QStringView name = eq >= 0 ? p.left(eq) : p;
            if (name.isEmpty() || !escapedOf(name, isParamChar))
                return std::nullopt;
            // Stays unset for a bare flag like "lr", which appendTo then writes without "=". An
            // "=" with nothing behind it is refused.
            std::optional<QString> value;
            if (eq >= 0) {
                const QStringView v = p.mid(eq + 1);
                if (v.isEmpty() || !escapedOf(v, isParamChar))
                    return std::nullopt;
                value = v.toString();
            }
            // Repeated names are kept in order; param() reads the first of them and removeParam
            // drops them all.
            u._params.append({name.toString(), value});
        }
    }
    return u;
}

// The user is plain text, so an escape already in it would be escaped a second time. Host and port
// are stored unchecked: the caller must pass a host that isValidHost accepts.
Uri Uri::sip(const QString &user, const QString &host, int port)
{
    Uri u;
    u._scheme = QStringLiteral("sip");
    if (!user.isEmpty()) {
        u._hasUser = true;
        u._user = escape(user, isUserChar);
    }
    u._host = host;
    u._port = port;
    return u;
}

bool Uri::isSip() const
{
    return _scheme == QLatin1String("sip") || _scheme == QLatin1String("sips");
}

QString Uri::user() const
{
    // When the escapes cannot be decoded, the stored text is returned as it stands.
    return _hasUser ? unescape(_user).value_or(_user) : QString();
}

std::optional<QString> Uri::param(QStringView name) const
{
    for (const auto &[n, v] : _params) {
        // Names are decoded before the comparison, so "%6Cr" is found as "lr".
        if (unescape(n).value_or(n).compare(name, Qt::CaseInsensitive) == 0)
            return v ? unescape(*v).value_or(*v) : QString();
    }
    return std::nullopt;
}

void Uri::setParam(const QString &name, const std::optional<QString> &value)
{
    // Clears duplicates too, leaving one entry of that name. A replaced parameter moves to the end
    // of the list.
    removeParam(name);
    _params.append(
        {escape(name, isParamChar), value ? std::optional<QString>(escape(*value, isParamChar)) : std::nullopt});
}

void Uri::removeParam(QStringView name)
{
    // Runs backwards because removeAt shifts the later entries down; going forwards would skip the
    // one after each removal.
    for (qsizetype i = _params.size() - 1; i >= 0; --i) {
        if (unescape(_params[i].first).value_or(_params[i].first).compare(name, Qt::CaseInsensitive) == 0)
            _params.removeAt(i);
    }
}

// Leaves out the password and headers as well as the parameters. For other schemes the result is
// the whole URI, which appendTo relies on.
QString Uri::toAor() const
{
    if (!isSip())
        return _scheme + QLatin1Char(':') + _opaque;
    QString s = _scheme + QLatin1Char(':');
    if (_hasUser)
        s += _user + QLatin1Char('@');
    s += _host;
    if (_port)
        s += QLatin1Char(':') + QString::number(_port);
    return s;
}

QString Uri::toString() const
{
    QString s;
    appendTo(s);
    return s;
}

void Uri::appendTo(QString &s) const
{
    if (!isSip()) {
        s += toAor();
        return;
    }
    s += _scheme;
    s += QLatin1Char(':');
    if (_hasUser) {
        s += _user;
        if (_password) {
            s += QLatin1Char(':');
            s += *_password;
        }
        s += QLatin1Char('@');
    }
    s += _host;
    if (_port) {
        s += QLatin1Char(':');
        s += QString::number(_port);
    }
    for (const auto &[n, v] : _params) {
        s += QLatin1Char(';');
        s += n;
        if (v) {
            s += QLatin1Char('=');
            s += *v;
        }
    }
    if (!_headers.isEmpty()) {
        s += QLatin1Char('?');
        s += _headers;
    }
}

// Users are compared decoded and case-sensitively, so "%31001" equals "1001". Ports must match as
// stored: a URI without a port differs from the same one with 5060.
bool Uri::sameAddress(const Uri &other) const
{
    if (_scheme != other._scheme)
        return false;
    if (!isSip())
        return _opaque.compare(other._opaque, Qt::CaseInsensitive) == 0;
    return user() == other.user() && _host.compare(other._host, Qt::CaseInsensitive) == 0 && _port == other._port;
}

std::optional<Uri> targetUri(const QString &target, const QString &domain)
{
    // These characters must be refused before any escaping, which would turn them into legal
    // escapes that parse accepts.
    for (QChar c : target) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == '<' || u == '>' || u == '"')
            return std::nullopt;
    }
    if (target.isEmpty())
        return std::nullopt;
    const QString lower = target.left(5).toLower();
    if (lower.startsWith(QLatin1String("sip:")) || lower.startsWith(QLatin1String("sips:"))) {
        const qsizetype colon = target.indexOf(QLatin1Char(':'));
        const QString rest = target.mid(colon + 1);
        const qsizetype at = rest.lastIndexOf(QLatin1Char('@'));
        // Escape what a typed user part cannot carry, then read it strictly.
        QString text = target.left(colon + 1);
        if (at >= 0)
            text += escapeTypedUser(rest.left(at)) + QLatin1Char('@') + rest.mid(at + 1);
        else
            text += rest;
        auto uri = Uri::parse(text);
        if (!uri || uri->hasHeaders())
            return std::nullopt;
        return uri;
    }
    // Text with another scheme also arrives here and is treated as a user name, its colon escaped.
    // Without an "@" the whole target is the user.
    const qsizetype at = target.lastIndexOf(QLatin1Char('@'));
    const QString user = at >= 0 ? target.left(at) : target;
    const QString host = at >= 0 ? target.mid(at + 1) : domain;
    // The host may carry a port ("pbx.example:5060"), nothing more: a typed
    // target never sets URI parameters such as maddr.
    if (user.isEmpty() || host.isEmpty() || host.contains(QLatin1Char(';')) || host.contains(QLatin1Char('?')))
        return std::nullopt;
    return Uri::parse(QStringLiteral("sip:") + escapeTypedUser(user) + QLatin1Char('@') + host);
}

} // namespace platform::sip
