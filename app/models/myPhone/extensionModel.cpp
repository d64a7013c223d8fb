#include "app/models/myPhone/extensionModel.h"

ExtensionModel ExtensionModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "extension");
    ExtensionModel e;
    e.number = jr::textStrict(obj, "number");
    e.isblocked = jr::boolStrict(obj, "isblocked");
    // Only the text "1" switches the assistant on; a number 1 or true does not.
    auto ai = obj.find("aienabled");
    e.aienabled = ai != obj.end() && ai->is_string() && ai->get<std::string>() == "1";
    jr::checkTextStrict(obj, "id");
    jr::checkTextStrict(obj, "booking_id");
    e.username = jr::textStrict(obj, "username");
    jr::checkTextStrict(obj, "hostname");
    e.name = jr::textStrict(obj, "name");
    if (e.name.isEmpty())
        e.name = jr::textStrict(obj, "displayname");
    if (e.name.isEmpty())
        e.name = e.number;
    e.photo = jr::textStrict(obj, "photo");
    if (e.photo.isEmpty())
        e.photo = jr::textStrict(obj, "imageUrl");
    e.status = jr::textStrict(obj, "status");
    return e;
}
