#pragma once

#include "app/models/myAccountModel.h"
#include "base/json_read.h"

#include <QString>

#include <vector>

// The answer of the account action "INIT_EDIT": the accepted card types and
// the editor's note texts. The editor only tells a successful answer from a
// failed one by it.
class AccountEditSettings final {
public:
    std::vector<CreditCardType> cc_types;
    QString notes_identification;
    QString notes_credit_card_info;
    QString notes_payment_info;
    QString notes_end;
    QString notes_start;

    static AccountEditSettings empty() { return {}; }
    // A JSON null gives the empty settings; raises JsonReadError on a value of the wrong type.
    static AccountEditSettings fromJson(const Json &json);
};
