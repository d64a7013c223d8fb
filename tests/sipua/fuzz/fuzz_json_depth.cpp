// libFuzzer target for the nesting of outside JSON. The input is a pattern:
// its first four octets give a depth (up to a million), the rest the text
// that is nested that deep, inside lists or objects as the pattern's bits
// say. A text nested past the bound must be refused as too deep, never
// read; one within it must read, and be written, printed and redacted
// without recursing past the bound.
#include "app/globals/redact.h"
#include "base/json_read.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4)
        return 0;
    const quint32 raw = (quint32(data[0]) << 16) | (quint32(data[1]) << 8) | data[2];
    // Most inputs stay near the bound, where the off-by-one faults are.
    const int depth = (data[3] & 1) ? int(raw % 1000001) : int(raw % (2 * kMaxJsonDepth + 2));
    const QByteArray inner(reinterpret_cast<const char *>(data + 4), static_cast<qsizetype>(size - 4));

    QByteArray text;
    text.reserve(qsizetype(depth) * 6 + inner.size());
    for (int i = 0; i < depth; ++i)
        text += ((data[3] >> (1 + i % 7)) & 1) ? QByteArrayLiteral("{\"a\":") : QByteArrayLiteral("[");
    text += inner.isEmpty() ? QByteArrayLiteral("0") : inner;
    for (int i = depth - 1; i >= 0; --i)
        text += ((data[3] >> (1 + i % 7)) & 1) ? '}' : ']';

    bool tooDeep = false;
    const Json value = parseJsonOrDiscarded(text, &tooDeep);
    if (depth > kMaxJsonDepth && !value.is_discarded()) {
        std::fprintf(stderr, "a text nested %d deep was read\n", depth);
        std::abort();
    }
    if (value.is_discarded())
        return 0;
    (void)dumpJson(value);
    (void)jr::toText(value);
    (void)redact::jsonText(value);
    return 0;
}
