#pragma once

#include "base/json_read.h"

#include <QString>

// An Apple sign-in identity.
class AppleIdModel final {
public:
    QString userIdentifier;
    QString authorizationCode;
    QString identityToken;
    QString email;
    QString givenName;
    QString familyName;

    static AppleIdModel empty() { return AppleIdModel(); }
    [[nodiscard]] Json toJson() const;
};
