#include "app/models/sip/callRate.h"

CallRate CallRate::fromJson(const Json &data)
{
    const Json &o = jr::object(data, "call rate");
    CallRate rate;
    const Json *cost = jr::record(o, "cost_per_minute");
    if (!cost)
        throw JsonReadError("\"cost_per_minute\" is missing");
    rate.cost_per_minute = CurrencyModel::fromJson(*cost);
    rate.max_duration_minutes = jr::intRequired(o, "max_duration_minutes");
    return rate;
}
