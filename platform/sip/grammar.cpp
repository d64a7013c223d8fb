/*
 * Classifies characters by ASCII range and builds readers on those tests, so that header text is
 * either accepted by the grammar or refused as a whole. The wider classes extend the narrower
 * ones, and the string checks and Cursor::token() apply them character by character. A Cursor
 * moves one offset over text it does not own; take() and quotedString() leave that offset alone
 * when they fail, so a caller can try another form from the same place.
 */
#include "platform/sip/grammar.h"

namespace platform::sip::grammar {

// Compares code units with ASCII ranges, so letters and digits of other scripts are refused.
bool isAlphanum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

bool isUnreserved(QChar c)
{
    if (isAlphanum(c))
        return true;
    switch (c.unicode()) {
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

bool isTokenChar(QChar c)
{
    if (isAlphanum(c))
        return true;
    switch (c.unicode()) {
    case '-':
    case '.':
    case '!':
    case '%':
    case '*':
    case '_':
    case '+':
    case '`':
    case '\'':
    case '~':
        return true;
    default:
        return false;
    }
}

// An empty string is not a token, which lets callers reject a missing value and a malformed one
// with the same test.
bool isToken(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

bool isWordChar(QChar c)
{
    if (isTokenChar(c))
        return true;
    switch (c.unicode()) {
    case '(':
    case ')':
    case '<':
    case '>':
    case ':':
    case '\\':
    case '"':
    case '/':
    case '[':
    case ']':
    case '?':
    case '{':
    case '}':
        return true;
    default:
        return false;
    }
}

bool isCallId(QStringView s)
{
    // Splitting at the first "@" is enough: "@" is not a word character, so "a@b@c" fails in its
    // second half, and "a@" fails because a word cannot be empty.
    const qsizetype at = s.indexOf(QLatin1Char('@'));
    auto isWord = [](QStringView w) {
        if (w.isEmpty())
            return false;
        for (QChar c : w) {
            if (!isWordChar(c))
                return false;
        }
        return true;
    };
    if (at < 0)
        return isWord(s);
    return isWord(s.left(at)) && isWord(s.mid(at + 1));
}

bool isWsp(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Characters above 0x7f pass, and so does an empty value.
bool isCleanHeaderValue(QStringView s)
{
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

bool isReceivedHeaderValue(QStringView s)
{
    bool inQuote = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (u == '\r' || u == '\n')
            return false;
        // A backslash is special only inside quotes. The character after it is skipped unseen by
        // the quote test below, so an escaped quote does not end the string.
        if (inQuote && u == '\\') {
            if (i + 1 >= s.size())
                return false;
            const char16_t n = s[i + 1].unicode();
            if (n == '\r' || n == '\n' || n > 0x7f)
                return false;
            ++i;
            continue;
        }
        if (u == '"')
            inQuote = !inQuote;
        else if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

static int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

std::optional<QString> unescape(QStringView s)
{
    if (!s.contains(QLatin1Char('%')))
        return s.toString();
    // Octets are gathered first and decoded together, because one character can span several
    // escapes: "%C3%A9" becomes a single "é".
    QByteArray bytes;
    bytes.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != QLatin1Char('%')) {
            bytes += QString(s[i]).toUtf8();
            continue;
        }
        // Both digits must lie inside the text: in "%4" the index i + 2 is 2, equal to the size,
        // so the escape is refused.
        if (i + 2 >= s.size())
            return std::nullopt;
        const int hi = hexValue(s[i + 1]);
        const int lo = hexValue(s[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return QString::fromUtf8(bytes);
}

QString quote(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // A quoted-pair cannot carry CR or LF and no header we write carries
        // control characters: drop them.
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            continue;
        if (u == '"' || u == '\\')
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

bool Cursor::skipWs()
{
    const qsizetype start = _i;
    while (!atEnd() && isWsp(_s[_i]))
        ++_i;
    return _i != start;
}

// On failure the white space skipped is given back too, so a failed take() has no effect on the
// position.
bool Cursor::take(QChar c)
{
    const qsizetype save = _i;
    skipWs();
    if (!atEnd() && _s[_i] == c) {
        ++_i;
        return true;
    }
    _i = save;
    return false;
}

QStringView Cursor::token()
{
    return takeWhile(isTokenChar);
}

std::optional<QString> Cursor::quotedString()
{
    if (peek() != QLatin1Char('"'))
        return std::nullopt;
    // Works on a local index and stores it in _i only at the closing quote; an unterminated string
    // leaves the cursor on its opening quote.
    qsizetype i = _i + 1;
    QString out;
    while (i < _s.size()) {
        const QChar c = _s[i];
        if (c == QLatin1Char('"')) {
            _i = i + 1;
            return out;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= _s.size())
                return std::nullopt;
            const char16_t n = _s[i + 1].unicode();
            if (n == '\r' || n == '\n' || n > 0x7f)
                return std::nullopt;
            out += _s[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return std::nullopt;
}

std::optional<quint64> decimal(QStringView s, quint64 max)
{
    // The largest quint64 has 20 digits, so longer input is refused even if it is only leading
    // zeros.
    if (s.isEmpty() || s.size() > 20)
        return std::nullopt;
    quint64 v = 0;
    for (QChar c : s) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return std::nullopt;
        const quint64 d = c.unicode() - '0';
        // Tests before multiplying, so v neither passes max nor wraps. With max 255 and v 25, a
        // digit 5 gives (255 - 5) / 10 = 25 and is taken, while 6 gives 24 and is refused.
        if (v > (max - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

} // namespace platform::sip::grammar
