#pragma once

#include "base/json_read.h"

#include <QString>

// One phone contact of the signed-in account, kept by the central API.
class ContactPhoneModel final {
public:
    ContactPhoneModel() = default;
    ContactPhoneModel(QString number, QString name) : number(std::move(number)), name(std::move(name)) {}

    // Takes any value types; a missing key leaves its field "".
    static ContactPhoneModel fromJson(const Json &json);
    // {"number", "name", "username", "photo", "info"}, in that order.
    [[nodiscard]] Json toJson() const;

    QString number;
    QString username;
    QString name;
    QString photo;
    QString info;
};
