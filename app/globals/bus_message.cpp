#include "app/globals/bus_message.h"

#include <QUrl>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

QString encode(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString decodeQueryComponent(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
            out.append(static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2])));
            i += 2;
        } else {
            out.append(c);
        }
    }
    return QString::fromUtf8(out);
}

BusMessage BusMessage::parse(const QString &text)
{
    BusMessage message;
    QString query = text;
    const qsizetype hash = query.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        query.truncate(hash);
    const QStringList parts = query.split(QLatin1Char('&'));
    for (const QString &part : parts) {
        if (part.isEmpty() || part.startsWith(QLatin1Char('=')))
            continue;
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const QString key = decodeQueryComponent(eq < 0 ? part : part.left(eq));
        const QString value = eq < 0 ? QString() : decodeQueryComponent(part.mid(eq + 1));
        // The later value wins, and takes the key's new place.
        message._pairs.erase(key);
        message._pairs.insert(key, value);
    }
    return message;
}

QString BusMessage::action() const
{
    const QString *a = _pairs.find(QStringLiteral("action"));
    return a ? *a : QStringLiteral("null");
}

QString BusMessage::value(const QString &key) const
{
    const QString *v = _pairs.find(key);
    return v ? *v : QString();
}

std::optional<QString> BusMessage::get(const QString &key) const
{
    const QString *v = _pairs.find(key);
    if (!v)
        return std::nullopt;
    return *v;
}

QString busMessage(const QString &action, std::initializer_list<std::pair<QString, QString>> pairs)
{
    QString text = QStringLiteral("action=") + encode(action);
    for (const auto &[key, value] : pairs)
        text += QLatin1Char('&') + encode(key) + QLatin1Char('=') + encode(value);
    return text;
}
