// libFuzzer target for the app's bus messages: any text reads, and what reads
// is written back (percent-encoded, as busMessage writes) to a text that
// reads to the same pairs, so that no value can add a key or change the action.
#include "app/globals/bus_message.h"

#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QString encode(const QString &text)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

bool samePairs(const BusMessage &a, const BusMessage &b)
{
    if (a.pairs().size() != b.pairs().size())
        return false;
    auto other = b.pairs().begin();
    for (const auto &[key, value] : a.pairs()) {
        if (other->first != key || other->second != value)
            return false;
        ++other;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const BusMessage message = BusMessage::parse(text);
    (void)message.action();

    QStringList parts;
    for (const auto &[key, value] : message.pairs())
        parts << encode(key) + u'=' + encode(value);
    const BusMessage again = BusMessage::parse(parts.join(u'&'));
    if (!samePairs(message, again)) {
        std::fprintf(stderr, "written message reads otherwise: %s\n", qPrintable(parts.join(u'&')));
        std::abort();
    }

    // Each value as busMessage sends it: the action and one pair, nothing else.
    for (const auto &[key, value] : message.pairs()) {
        const BusMessage one = BusMessage::parse(busMessage(message.action(), {{key, value}}));
        const qsizetype expected = key == QLatin1String("action") ? 1 : 2;
        if (qsizetype(one.pairs().size()) != expected || one.value(key) != value ||
            (expected == 2 && one.action() != message.action())) {
            std::fprintf(stderr, "a value of %s changed the message\n", qPrintable(key));
            std::abort();
        }
    }
    if (decodeQueryComponent(encode(text)) != text)
        std::abort();
    return 0;
}
