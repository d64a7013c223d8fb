#pragma once

#include "base/json_read.h"

#include <QString>

// The sign-up request of the sign-in page ("SIGNUP").
class SignupModel final {
public:
    QString username;
    QString password;
    QString email;
    QString firstName;
    QString lastName;
    QString dob;
    QString gender;
    QString address;
    QString phoneNumber;
    QString imageUrl;

    [[nodiscard]] Json toJson() const;
};
