#include "app/models/accountEditSettings.h"

AccountEditSettings AccountEditSettings::fromJson(const Json &json)
{
    AccountEditSettings s;
    if (json.is_null())
        return s;
    const Json &o = jr::object(json, "settings");
    s.cc_types = jr::list(o, "cc_types", &CreditCardType::fromJson);
    s.notes_identification = jr::textLenient(o, "notes_identification");
    s.notes_credit_card_info = jr::textLenient(o, "notes_credit_card_info");
    s.notes_payment_info = jr::textLenient(o, "notes_payment_info");
    s.notes_end = jr::textLenient(o, "notes_end");
    s.notes_start = jr::textLenient(o, "notes_start");
    return s;
}
