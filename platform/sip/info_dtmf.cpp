/*
 * Turns the body of a SIP INFO request into a telephone event code. mediaType() cuts the
 * parameters off the content type, which then selects how the body is read, and eventOf() maps the
 * text found there. No state is kept between calls.
 */
#include "platform/sip/info_dtmf.h"

#include "platform/sip/grammar.h"

namespace platform::sip::infodtmf {

namespace {

QString mediaType(const QString &contentType)
{
    return contentType.section(QLatin1Char(';'), 0, 0).trimmed().toLower();
}

// A tone ("7", "*", "d") or an event code ("11").
std::optional<int> eventOf(QStringView value)
{
    value = value.trimmed();
    // A single character is read as a tone, so "d" gives 12 + 3 = 15. For 0 to 9 tone and code are
    // the same number; 10 to 16 need two characters.
    if (value.size() == 1) {
        const char16_t c = QChar(value.front()).toUpper().unicode();
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c == u'*')
            return 10;
        if (c == u'#')
            return 11;
        if (c >= u'A' && c <= u'D')
            return 12 + (c - u'A');
        return std::nullopt;
    }
    const auto code = grammar::decimal(value, 16);
    if (!code)
        return std::nullopt;
    return static_cast<int>(*code);
}

} // namespace

bool isDigitType(const QString &contentType)
{
    const QString type = mediaType(contentType);
    return type == QLatin1String("application/dtmf-relay") || type == QLatin1String("application/dtmf");
}

std::optional<int> digitEvent(const QString &contentType, const QByteArray &body)
{
    const QString type = mediaType(contentType);
    const QString text = QString::fromUtf8(body);
    if (type == QLatin1String("application/dtmf"))
        return eventOf(text);
    if (type != QLatin1String("application/dtmf-relay"))
        return std::nullopt;
    // "Signal=" on a line of its own; the other lines (Duration=) do not change the digit.
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        // The first Signal line decides, even when it names no event. eventOf() trims the CR that
        // splitting at LF leaves behind.
        if (line.first(eq).trimmed().compare(u"Signal", Qt::CaseInsensitive) == 0)
            return eventOf(line.sliced(eq + 1));
    }
    return std::nullopt;
}

} // namespace platform::sip::infodtmf
