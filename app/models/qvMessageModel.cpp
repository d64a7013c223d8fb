#include "app/models/qvMessageModel.h"

QvMessageModel QvMessageModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "message");
    QvMessageModel m;
    m.inboxid = jr::textAlways(obj, "inboxid");
    m.created = jr::textAlways(obj, "created");
    m.from = jr::textAlways(obj, "from");
    m.to = jr::textAlways(obj, "to");
    m.message = jr::textAlways(obj, "message");
    m.attachment = jr::textLenient(obj, "attachment");
    return m;
}
