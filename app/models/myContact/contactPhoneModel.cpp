#include "app/models/myContact/contactPhoneModel.h"

ContactPhoneModel ContactPhoneModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "phone contact");
    ContactPhoneModel c;
    c.number = jr::textLenient(obj, "number");
    c.name = jr::textLenient(obj, "name");
    c.username = jr::textLenient(obj, "username");
    c.photo = jr::textLenient(obj, "photo");
    c.info = jr::textLenient(obj, "info");
    return c;
}

Json ContactPhoneModel::toJson() const
{
    Json j = Json::object();
    j["number"] = ss(number);
    j["name"] = ss(name);
    j["username"] = ss(username);
    j["photo"] = ss(photo);
    j["info"] = ss(info);
    return j;
}
