#include "app/handlers/notification_handler.h"

#include "app/globals/bus.h"
#include "app/globals/bus_actions.h"
#include "app/globals/bus_message.h"
#include "app/globals/session.h"
#include "base/async.h"
#include "base/console.h"
#include "base/json_read.h"
#include "platform/callbridge/call_bridge.h"
#include "platform/push/push_client.h"

#include <QTimer>

namespace notification_handler {

namespace {

// A value that must be a text.
QString requiredText(const Json &data, const char *key)
{
    auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        throw JsonReadError(std::string("\"") + key + "\" is not a text");
    return qs(it->get<std::string>());
}

platform::CallBridge &bridge()
{
    platform::CallBridge *b = platform::callBridge();
    if (!b)
        throw platform::CallBridgeError("no incoming-call bridge is registered");
    return *b;
}

QCoro::Task<void> incomingCall(Json data)
{
    platform::CallBridge &callKeep = bridge();
    if (!Globals::callkeepSetupDone) {
        detach(callKeep.setup(callKeepOptions()), QStringLiteral("callKeep.setup()"));
        Globals::callkeepSetupDone = true;
    }
    const QString uuid = jr::textAlways(data, "uuid");
    const QString number = jr::textAlways(data, "fromNumber");
    const QString name = jr::textAlways(data, "fromName");
    const bool video = data.contains("hasVideo") && data["hasVideo"] == "true";

    detach(Globals::createSessionINeeded(), QStringLiteral("createSessionINeeded()"));
    co_await callKeep.displayIncomingCall(uuid, number, name, video);
    co_await callKeep.backToForeground();

    QTimer::singleShot(ackDelay, [uuid] {
        detach(
            [](QString id) -> QCoro::Task<void> {
                co_await Globals::httpUpdateCallKeepAckedOrReject(id);
                co_await bridge().endCall(id);
            }(uuid),
            QStringLiteral("httpUpdateCallKeepAckedOrReject()"));
    });
}

QCoro::Task<void> myPhoneWork(Json data, QString action)
{
    // Failures here end the work quietly: the app runs on without the bridge.
    try {
        if (action == QLatin1String("INCOMING_CALL")) {
            co_await incomingCall(std::move(data));
        } else if (action == BusAction::incoming_call_event) {
            const QString uuid = requiredText(data, "uuid");
            const QString event = jr::textAlways(data, "event");
            print(QStringLiteral("296: ANDROID commonMessageHandler() ACTION_INCOMING_CALL_EVENT!"));
            const QString text = busMessage(action, {{BusKey::event, event}, {BusKey::uuid, uuid}});
            Globals::app().dialpadStreamController.post(text);
            print(QStringLiteral("296: ANDROID commonMessageHandler(event=") + text + QLatin1Char(')'));
        } else if (action == BusAction::callkeep_event) {
            const QString uuid = requiredText(data, "uuid");
            const QString event = jr::textAlways(data, "event");
            if (event == QLatin1String("CALLKEEP_REJECT")) {
                const QString text = busMessage(
                    action,
                    {{BusKey::event, event}, {BusKey::uuid, uuid}, {BusKey::device_type, QStringLiteral("android")}});
                if (Globals::app().dialpadStreamController.hasListener())
                    Globals::app().dialpadStreamController.post(text);
                else
                    print(QStringLiteral("353: main Globals.app.dialpadStreamController.hasListener is FALSE"));
            }
        }
    } catch (const std::exception &) {
    }
}

} // namespace

Json callKeepOptions()
{
    Json foreground = Json::object();
    foreground["channelId"] = "com.quorvel.app.callkeep";
    foreground["channelName"] = "Foreground service for Belvanth";
    foreground["notificationTitle"] = "Belvanth is running on background";
    foreground["notificationIcon"] = "Path to the resource icon of the notification";
    Json android = Json::object();
    android["alertTitle"] = "Permissions required";
    android["alertDescription"] = "Belvanth needs to access your phone accounts";
    android["cancelButton"] = "Cancel";
    android["okButton"] = "ok";
    android["foregroundService"] = std::move(foreground);
    Json options = Json::object();
    options["ios"] = Json{{"appName", "messenger"}};
    options["android"] = std::move(android);
    return options;
}

void commonMessageHandler(const platform::PushMessage &message)
{
    const Json &data = message.data;
    if (!data.is_object())
        return;
    Globals::Bus &app = Globals::app();
    if (const Json *join = jr::present(data, "join")) {
        app.homeStreamController.post(
            busMessage(BusAction::join, {{BusKey::hostname, jr::toText(*join)},
                                         {BusKey::exten_num, jr::textAlways(data, "exten_num")}}));
        return;
    }
    if (const Json *disjoin = jr::present(data, "disjoin")) {
        app.homeStreamController.post(busMessage(BusAction::disjoin, {{BusKey::hostname, jr::toText(*disjoin)}}));
        return;
    }
    const QString service = jr::textAlways(data, "service");
    if (service == QLatin1String("campaign")) {
        app.campaignStreamController.post(BusAction::UPDATE_CAMPAIGN);
    } else if (service == QLatin1String("chat")) {
        app.chatStreamController.post(BusAction::UPDATE_CHAT_LIST);
        app.chatInboxStreamController.post(BusAction::UPDATE_CHAT_LIST);
    } else if (service == QLatin1String("myphone")) {
        detach(_handleMyPhoneService(data, jr::textAlways(data, "action")), QStringLiteral("_handleMyPhoneService()"));
    }
}

QCoro::Task<void> _handleMyPhoneService(Json data, QString action)
{
    QTimer::singleShot(0, [data = std::move(data), action = std::move(action)]() mutable {
        detach(myPhoneWork(std::move(data), std::move(action)));
    });
    co_return;
}

} // namespace notification_handler
