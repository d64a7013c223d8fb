#include "app/models/myPhone/sipChannelModel.h"

SipChannelModel SipChannelModel::fromJson(const Json &json)
{
    const Json &obj = jr::object(json, "channel");
    SipChannelModel c;
    c.calleridnum = jr::textLenient(obj, "Calleridnum");
    c.channel = jr::textLenient(obj, "Channel");
    c.channelstate = jr::textLenient(obj, "Channelstate");
    c.connectedlinenum = jr::textLenient(obj, "Connectedlinenum");
    c.context = jr::textLenient(obj, "Context");
    return c;
}
