#include "app/models/QvInboxModel.h"

QvInboxModel QvInboxModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "inbox row");
    QvInboxModel r;
    r.id = jr::textAlways(obj, "id");
    r.created = jr::textAlways(obj, "created");
    r.from = jr::textAlways(obj, "from");
    r.to = jr::textAlways(obj, "to");
    r.message = jr::textAlways(obj, "message");
    r.toname = jr::textLenient(obj, "toname");
    r.fromname = jr::textLenient(obj, "fromname");
    return r;
}
