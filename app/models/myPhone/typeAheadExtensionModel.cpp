#include "app/models/myPhone/typeAheadExtensionModel.h"

TypeAheadExtensionModel TypeAheadExtensionModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "extension");
    TypeAheadExtensionModel e;
    e.name = jr::textLenient(obj, "name");
    e.extension = jr::textLenient(obj, "extension");
    return e;
}
