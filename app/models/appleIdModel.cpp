#include "app/models/appleIdModel.h"

Json AppleIdModel::toJson() const
{
    Json j = Json::object();
    j["userIdentifier"] = ss(userIdentifier);
    j["authorizationCode"] = ss(authorizationCode);
    j["identityToken"] = ss(identityToken);
    j["email"] = ss(email);
    j["givenName"] = ss(givenName);
    j["familyName"] = ss(familyName);
    return j;
}
