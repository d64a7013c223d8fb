#include "app/models/myPhone/typeAheadContactModel.h"

TypeAheadContactModel TypeAheadContactModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "contact");
    TypeAheadContactModel c;
    c.username = jr::textLenient(obj, "username");
    c.name = jr::textLenient(obj, "name");
    c.photo = jr::textLenient(obj, "photo");
    c.info = jr::textLenient(obj, "info");
    return c;
}
