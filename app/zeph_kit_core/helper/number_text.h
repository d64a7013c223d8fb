#pragma once

#include <QString>

// A real number as the kit shows it (prices, ratings): the shortest decimal
// form that reads back to the same value, with ".0" after whole numbers
// (120 -> "120.0", 99.5 -> "99.5", 0.1 -> "0.1"). Magnitudes from 1e-6 up to
// 1e21 are written out in full; others in exponent form ("1e+21", "1e-7").
// Not-a-number gives "NaN", the infinities "Infinity" and "-Infinity".
[[nodiscard]] QString zkNumberText(double value);
