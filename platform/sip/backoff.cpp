#include "platform/sip/backoff.h"

#include <QRandomGenerator>

#include <algorithm>

namespace platform::sip {

std::chrono::milliseconds Backoff::next()
{
    const double jitter = 0.8 + 0.2 * QRandomGenerator::global()->generateDouble();
    const auto wait = std::chrono::milliseconds(static_cast<qint64>(static_cast<double>(_nominal.count()) * jitter));
    _nominal = std::min(_nominal * 2, cap);
    return wait;
}

std::chrono::milliseconds Backoff::after(std::chrono::seconds asked)
{
    _nominal = std::min(_nominal * 2, cap);
    QRandomGenerator *random = QRandomGenerator::global();
    // "Retry-After: 0" asks for a storm; it waits as a first failure does.
    const std::chrono::milliseconds wait = std::clamp<std::chrono::milliseconds>(asked, floor, cap);
    const double longer = static_cast<double>(wait.count()) * (1.0 + 0.1 * random->generateDouble());
    const double capped = static_cast<double>(cap.count()) * (0.8 + 0.2 * random->generateDouble());
    return std::chrono::milliseconds(static_cast<qint64>(std::min(longer, capped)));
}

} // namespace platform::sip
