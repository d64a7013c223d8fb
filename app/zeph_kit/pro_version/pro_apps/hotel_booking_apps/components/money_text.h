#pragma once

#include <QString>

// A money amount as the booking screens write it after "$" or "USD ": the
// shortest form that reads back to the same number, with at least one digit
// after the point (0.0, 240.0, 99.5).
[[nodiscard]] QString moneyText(double amount);
