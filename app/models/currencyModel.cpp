#include "app/models/currencyModel.h"

CurrencyModel CurrencyModel::fromJson(const Json &json)
{
    const Json &o = jr::object(json, "currency");
    CurrencyModel m;
    m.currency = jr::textLenient(o, "currency", m.currency);
    m.amount = jr::anyNumber(o, "amount", m.amount);
    return m;
}

Json CurrencyModel::toJson() const
{
    Json j = Json::object();
    j["currency"] = ss(currency);
    j["amount"] = amount;
    return j;
}
