#include "app/models/myPhone/qvUserModel.h"

QvUserModel QvUserModel::fromJson(const QString &hostname, const Json &json)
{
    Q_UNUSED(hostname);
    const Json &obj = jr::object(json, "user");
    QvUserModel u;
    u.username = jr::textStrict(obj, "username");
    jr::checkTextStrict(obj, "email");
    u.name = jr::textStrict(obj, "name");
    u.firstname = jr::textStrict(obj, "firstname");
    u.lastname = jr::textStrict(obj, "lastname");
    jr::checkTextStrict(obj, "phonenumber");
    jr::checkTextStrict(obj, "photo");
    u.roleid = jr::textStrict(obj, "roleid");
    jr::checkIntStrict(obj, "status");
    u.missed = jr::intStrict(obj, "missed");
    jr::checkTextStrict(obj, "sessionid");
    jr::checkTextStrict(obj, "misseduniqueid");
    u.unreadmessages = jr::intStrict(obj, "unreadmessages");
    jr::checkTextStrict(obj, "ver");
    jr::checkTextStrict(obj, "homepageurl");
    u.isblocked = !jr::textStrict(obj, "blockedby").isEmpty();
    // The user's extensions come as bare numbers; each must be a text.
    u.extens = jr::list(obj, "extens", [](const Json &number) {
        return ExtensionModel::fromJson(Json::object({{"number", number}}));
    });
    return u;
}
