#pragma once

#include "base/json_read.h"

#include <QString>

#include <map>
#include <vector>

namespace sim {

// The account editor's side of the central API ("/api/account": "INIT_EDIT",
// "GET_EDIT", "POST_UPDATE_MYACCOUNT"; "/api/uploads": "SAVEAS_WALLPAPER"),
// for sessions the central API issued (others are answered 401). Tests read
// and change it through Simulator::state<CentralAccountEdit>().
struct CentralAccountEdit {
    // The "INIT_EDIT" answer.
    Json settings =
        Json{{"cc_types",
              Json::array(
                  {Json{{"name", "Visa"}, {"image_url", "/images/visa.png"}, {"min_digits", 13}, {"max_digits", 16}}})},
             {"notes_identification", "Your identity papers"},
             {"notes_credit_card_info", "Your card"},
             {"notes_payment_info", "Your payment handles"},
             {"notes_end", ""},
             {"notes_start", ""}};
    // The account "GET_EDIT" hands each user, by user name; a user without
    // one gets sampleAccount of their name.
    std::map<QString, Json> accounts;
    // The account of username, made from sampleAccount on first use.
    Json &accountOf(const QString &username);
    // The "data" of every "POST_UPDATE_MYACCOUNT" and "SAVEAS_WALLPAPER", in
    // order. An update is applied to the user's account (a password change
    // only with the account's password as the old one).
    std::vector<Json> updates;
    std::vector<Json> wallpapers;

    // An account with a profile, a company, payment handles and a card.
    static Json sampleAccount(const QString &username);
};

} // namespace sim
