#include "app/models/sip/callModel.h"

#include "app/globals/calls.h"
#include "app/models/currencyModel.h"
#include "app/models/sip/callRate.h"
#include "app/utils/isoDateTime.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"
#include "platform/callbridge/call_bridge.h"

#include <QDateTime>
#include <QUuid>

namespace {

void setCreated(CallModel &call, qint64 micros)
{
    const qint64 millis = micros >= 0 ? micros / 1000 : (micros - 999) / 1000;
    call.created = QDateTime::fromMSecsSinceEpoch(millis);
    call.createdMicros = static_cast<int>(micros - millis * 1000);
}

const Json *present(const Json &obj, const char *key)
{
    auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// The text form of a value that must read as a whole number.
qint64 wholeNumber(const Json &value, const char *key)
{
    const QString text = jr::toText(value);
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    if (!ok)
        throw JsonReadError(std::string("\"") + key + "\" is not a whole number: " + ss(text));
    return n;
}

// "device" → "token" of a party; "" when either is absent.
QString deviceToken(const Json &party)
{
    const Json *device = jr::record(party, "device");
    if (!device)
        return {};
    auto token = device->find("token");
    return token == device->end() ? QString() : jr::toText(*token);
}

// Checks the optional rate and balance of a party.
void checkMoney(const Json &party)
{
    if (const Json *rate = present(party, "rate"))
        CallRate::fromJson(*rate);
    if (const Json *balance = present(party, "balance"))
        CurrencyModel::fromJson(*balance);
}

const Json &party(const Json &data, const char *key)
{
    auto it = data.find(key);
    if (it == data.end() || !it->is_object())
        throw JsonReadError(std::string("\"") + key + "\" is not an object");
    return *it;
}

} // namespace

CallModel::CallModel(QString to, QString toUsername, QString toHostname, QString toName, QString toToken,
                     QString fromToken, QString from, QString fromUsername, QString fromName, QString uuid,
                     bool hasVideo)
    : to(std::move(to)), toUsername(std::move(toUsername)), toHostname(std::move(toHostname)),
      toName(std::move(toName)), toToken(std::move(toToken)), from(std::move(from)), fromToken(std::move(fromToken)),
      fromUsername(std::move(fromUsername)), fromName(std::move(fromName)), uuid(std::move(uuid)), hasVideo(hasVideo)
{
    setCreated(*this, isoDateTime::nowMicros());
    createdTime = isoDateTime::nowMicros();
}

std::shared_ptr<CallModel> CallModel::defaultOutgoing(const QString &to, const QString &toUsername)
{
    return std::make_shared<CallModel>(to, toUsername, QString(), QString(), QString(), QString(), QString(), QString(),
                                       QString(), QUuid::createUuid().toString(QUuid::WithoutBraces), false);
}

std::shared_ptr<CallModel> CallModel::fromJson(const Json &json)
{
    const Json &data = jr::object(json, "incoming-call information");
    const QString uuid = jr::textAlways(data, "uuid");
    const Json *callIdValue = present(data, "call_id");
    const QString callId = callIdValue ? jr::toText(*callIdValue) : QString();
    for (const char *key : {"callkeep_acked", "callkeep_reject"}) {
        if (const Json *v = present(data, key))
            wholeNumber(*v, key);
    }
    const Json &from = party(data, "from");
    const Json &to = party(data, "to");
    auto createdTimeValue = data.find("createdTime");
    if (createdTimeValue == data.end())
        throw JsonReadError("\"createdTime\" is missing");
    const qint64 createdTime = wholeNumber(*createdTimeValue, "createdTime");
    auto createdValue = data.find("created");
    if (createdValue == data.end())
        throw JsonReadError("\"created\" is missing");
    const std::optional<qint64> created = isoDateTime::parseMicros(jr::toText(*createdValue));
    if (!created)
        throw JsonReadError("\"created\" is not a date and time");

    const Json *toHostnameValue = present(from, "toHostname");
    auto hasVideo = from.find("hasVideo");
    auto call = std::make_shared<CallModel>(
        jr::textAlways(to, "extension"), jr::textAlways(to, "username"),
        toHostnameValue ? jr::toText(*toHostnameValue) : QString(), jr::textAlways(to, "name"), deviceToken(to),
        deviceToken(from), jr::textAlways(from, "extension"), jr::textAlways(from, "username"),
        jr::textAlways(from, "name"), uuid, hasVideo != from.end() && hasVideo->is_string() && *hasVideo == "true");
    call->callId = callId;
    call->createdTime = createdTime;
    setCreated(*call, *created);
    call->answer = 0;
    call->isIncoming = true;
    checkMoney(from);
    checkMoney(to);
    return call;
}

Json CallModel::toJson() const
{
    Json j = Json::object();
    j["to"] = ss(to);
    j["toUsername"] = ss(toUsername);
    j["toName"] = ss(toName);
    j["toToken"] = ss(toToken);
    j["fromToken"] = ss(fromToken);
    j["from"] = ss(from);
    j["fromUsername"] = ss(fromUsername);
    j["fromName"] = ss(fromName);
    j["uuid"] = ss(uuid);
    j["hasVideo"] = hasVideo;
    j["created"] = ss(isoDateTime::localText(created.toMSecsSinceEpoch() * 1000 + createdMicros));
    j["createdTime"] = createdTime;
    j["isIncoming"] = isIncoming;
    j["answer"] = answer;
    return j;
}

void CallModel::onEndedFailedCallState(const platform::sip::CallPtr &call)
{
    try {
        if (!call || call->direction() != platform::sip::Direction::incoming)
            return;
        const QString id = call->id();
        for (const auto &[key, record] : Globals::sip_incoming_calls) {
            if (!record || !record->call || record->call->id() != id)
                continue;
            platform::CallBridge *bridge = platform::callBridge();
            if (!bridge)
                throw platform::CallBridgeError("no incoming-call bridge is registered");
            detach(bridge->endCall(record->uuid), QStringLiteral("callKeep.endCall()"));
            return;
        }
    } catch (const std::exception &e) {
        print(QStringLiteral("onEndedFailedCallState ") + QString::fromUtf8(e.what()));
    }
}
