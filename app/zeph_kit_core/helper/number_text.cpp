#include "app/zeph_kit_core/helper/number_text.h"

#include <array>
#include <charconv>
#include <cmath>

QString zkNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");

    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21);
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer.data(), int(result.ptr - buffer.data()));
    if (plain && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    if (!plain) {
        // to_chars writes at least two exponent digits ("1e-07"); the kit writes "1e-7".
        const int e = int(text.indexOf(QLatin1Char('e')));
        const QChar sign = text.at(e + 1);
        QString digits = text.mid(e + 2);
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        text = text.left(e + 1) + sign + digits;
    }
    return text;
}
