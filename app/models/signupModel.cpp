#include "app/models/signupModel.h"

Json SignupModel::toJson() const
{
    Json j = Json::object();
    j["username"] = ss(username);
    j["password"] = ss(password);
    j["email"] = ss(email);
    j["firstName"] = ss(firstName);
    j["lastName"] = ss(lastName);
    j["dob"] = ss(dob);
    j["gender"] = ss(gender);
    j["address"] = ss(address);
    j["phoneNumber"] = ss(phoneNumber);
    j["imageUrl"] = ss(imageUrl);
    return j;
}
