#pragma once

#include "app/zeph_kit_core/theme/kit_theme.h"

#include <QColor>

namespace bookingPalette {

// A colour at 10 % over white: the fill of the section's chips.
[[nodiscard]] inline QColor tint(const QColor &c)
{
    const auto mix = [](int v) { return int(v * 0.1 + 255 * 0.9 + 0.5); };
    return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

} // namespace bookingPalette
