#pragma once

#include "app/models/user.h"
#include "base/json_read.h"

#include <QString>

// One payment handle (PayPal, Zelle, Venmo, Apple Pay or Google Pay, by the
// key it came from).
class PaypalModel final {
public:
    QString username;

    // A null json gives the empty record.
    static PaypalModel fromJson(const Json &json);
};

class CreditCardModel final {
public:
    QString type;
    QString number;
    QString name;
    QString expire;
    QString code;
    QString address;
    QString phone;
    QString email;

    static CreditCardModel empty() { return CreditCardModel(); }
    // A null json gives the empty record.
    static CreditCardModel fromJson(const Json &json);
    [[nodiscard]] Json toJson() const;
};

// One entry of the editor's accepted card types. It holds no data: reading
// it only checks the entry.
class CreditCardType final {
public:
    static CreditCardType fromJson(const Json &json);
};

// The account as the account editor loads it.
class MyAccountModel final {
public:
    QString roleId;
    UserProfileModel profile;
    PaypalModel paypal;
    PaypalModel zelle;
    PaypalModel venmo;
    PaypalModel applepay;
    PaypalModel googlepay;
    CreditCardModel creditCard;

    // Never raises: the first key of a wrong type ends the reading, is
    // printed, and the later keys keep their defaults.
    static MyAccountModel fromJson(const Json &json);
};
