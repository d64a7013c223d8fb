#include "app/models/sip/sipModel.h"

std::shared_ptr<SipModel> SipModel::fromJson(const Json &record)
{
    const Json &obj = jr::object(record, "SIP account");
    auto sip = std::make_shared<SipModel>();
    sip->sip_server = jr::textAlways(obj, "sip_server");
    sip->sip_portnum = jr::textAlways(obj, "sip_portnum");
    sip->auth_user = jr::textAlways(obj, "auth_user");
    sip->auth_password = jr::textAlways(obj, "auth_password");
    sip->display_name = jr::textAlways(obj, "display_name");
    return sip;
}

Json SipModel::toJson() const
{
    Json j = Json::object();
    j["sip_server"] = ss(sip_server);
    j["sip_portnum"] = ss(sip_portnum);
    j["auth_user"] = ss(auth_user);
    j["auth_password"] = ss(auth_password);
    j["display_name"] = ss(display_name);
    return j;
}

QCoro::Task<bool> SipModel::registerIfNeeded()
{
    co_return false;
}

void SipModel::unRegisterIfNeeded() {}

void SipModel::startWSIfNeeded() {}

void SipModel::sendWSAwakeStatus(int status)
{
    Q_UNUSED(status);
}

void SipModel::closeWS() {}

void SipModel::saveToPreferences() {}
