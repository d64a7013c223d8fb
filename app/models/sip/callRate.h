#pragma once

#include "app/models/currencyModel.h"
#include "base/json_read.h"

// The rate of a call as the central API describes it. It is read to check
// its form; nothing keeps it.
class CallRate final {
public:
    // "cost_per_minute" must be a currency amount and "max_duration_minutes"
    // a JSON integer; JsonReadError otherwise.
    static CallRate fromJson(const Json &data);

    CurrencyModel cost_per_minute;
    qint64 max_duration_minutes = 0;
};
