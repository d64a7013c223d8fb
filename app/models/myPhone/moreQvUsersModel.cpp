#include "app/models/myPhone/moreQvUsersModel.h"

MoreQvUsersModel MoreQvUsersModel::fromJson(const QString &hostname, const Json &json)
{
    const Json &obj = jr::object(json, "users page");
    jr::intRequired(obj, "total");
    jr::intRequired(obj, "page_num");
    MoreQvUsersModel page;
    page.items = jr::list(obj, "items", [&hostname](const Json &u) { return QvUserModel::fromJson(hostname, u); });
    return page;
}
