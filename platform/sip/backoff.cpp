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
    const std::chrono::milliseconds wait = std::min<std::chrono::milliseconds>(asked, cap);
    const double jitter = 0.1 * QRandomGenerator::global()->generateDouble();
    return std::min(wait + std::chrono::milliseconds(static_cast<qint64>(static_cast<double>(wait.count()) * jitter)),
                    cap);
}

} // namespace platform::sip
