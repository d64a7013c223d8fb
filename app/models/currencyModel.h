#pragma once

#include "base/json_read.h"

#include <QString>

// An amount of money.
class CurrencyModel final {
public:
    QString currency = QStringLiteral("USD");
    double amount = 0.0;

    // Requires an object.
    static CurrencyModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};
