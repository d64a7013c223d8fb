#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Character classes and small readers of RFC 3261's grammar (section 25),
// shared by the URI, header and message parsers. Everything reads header
// values that were already unfolded: their only white space is SP and HTAB.
namespace platform::sip::grammar {

[[nodiscard]] bool isAlphanum(QChar c);
// unreserved = alphanum / mark
[[nodiscard]] bool isUnreserved(QChar c);
// token = 1*(alphanum / "-" / "." / "!" / "%" / "*" / "_" / "+" / "`" / "'" / "~")
[[nodiscard]] bool isTokenChar(QChar c);
[[nodiscard]] bool isToken(QStringView s);
// word: token characters and ( ) < > : \ " / [ ] ? { }
[[nodiscard]] bool isWordChar(QChar c);
// Call-ID = word [ "@" word ]
[[nodiscard]] bool isCallId(QStringView s);
[[nodiscard]] bool isWsp(QChar c);
// A header value we write: no control characters other than HTAB.
[[nodiscard]] bool isCleanHeaderValue(QStringView s);
// A header value we read: never CR or LF; other control characters only
// where the grammar allows them, as a quoted-pair inside a quoted string.
[[nodiscard]] bool isReceivedHeaderValue(QStringView s);

// Percent-decoding of a URI component; none when an escape is malformed
// ("%" not followed by two hex digits). Decoded octets are read as UTF-8.
[[nodiscard]] std::optional<QString> unescape(QStringView s);
// Percent-encodes every character that keep() does not accept, as UTF-8 octets.
template <typename Keep> [[nodiscard]] QString escape(QStringView s, Keep keep)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c.unicode() < 0x80 && keep(c)) {
            out += c;
            continue;
        }
        const QByteArray utf8 = QString(c).toUtf8();
        for (unsigned char b : utf8)
            out += QLatin1Char('%') + QString::number(b, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    return out;
}

// The quoted-string form of a text: quotes and backslashes escaped, control
// characters dropped.
[[nodiscard]] QString quote(QStringView text);

// A reader over one unfolded header value.
class Cursor {
public:
    explicit Cursor(QStringView text) : _s(text) {}

    [[nodiscard]] bool atEnd() const { return _i >= _s.size(); }
    [[nodiscard]] QChar peek() const { return atEnd() ? QChar() : _s[_i]; }
    [[nodiscard]] qsizetype pos() const { return _i; }
    void setPos(qsizetype p) { _i = p; }
    [[nodiscard]] QStringView rest() const { return _s.mid(_i); }
    [[nodiscard]] QStringView text() const { return _s; }

    // Skips SP and HTAB; true when any were skipped.
    bool skipWs();
    // Skips white space, then takes c when it is next (SEMI, COMMA, EQUAL, …).
    bool take(QChar c);
    // The next token, or empty when none starts here.
    QStringView token();
    // A quoted-string with pairs resolved; none when it is not one or does not end.
    std::optional<QString> quotedString();
    // Characters while pred holds.
    template <typename Pred> QStringView takeWhile(Pred pred)
    {
        const qsizetype start = _i;
        while (!atEnd() && pred(_s[_i]))
            ++_i;
        return _s.mid(start, _i - start);
    }

private:
    QStringView _s;
    qsizetype _i = 0;
};

// delta-seconds or any decimal up to max; none on anything else.
[[nodiscard]] std::optional<quint64> decimal(QStringView s, quint64 max);

} // namespace platform::sip::grammar
