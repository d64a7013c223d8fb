#include "app/services/push_notification_service.h"

#include "app/globals/session.h"
#include "app/handlers/notification_handler.h"
#include "app/models/deviceModel.h"
#include "app/models/sessionModel.h"
#include "base/console.h"
#include "base/json_read.h"
#include "base/process_reset.h"
#include "platform/push/push_client.h"

#include <QUuid>

namespace {

platform::PushClient &client()
{
    platform::PushClient *c = platform::pushClient();
    if (!c)
        throw platform::PushError("no push client is registered");
    return *c;
}

} // namespace

PushNotificationService &PushNotificationService::instance()
{
    static PushNotificationService *service = new PushNotificationService();
    [[maybe_unused]] static const bool reset = processReset::add([] { *service = PushNotificationService(); });
    return *service;
}

QCoro::Task<QString> PushNotificationService::_getId()
{
    co_return QStringLiteral("pafi-xtsjkg-ww");
}

QCoro::Task<void> PushNotificationService::registerNotification()
{
    try {
        platform::PushClient &push = client();
        co_await push.initialize();
        messaging = &push;

        // The token is never printed.
        const std::optional<QString> token = co_await push.getToken();
        if (token) {
            QString id = co_await _getId();
            if (id.isEmpty())
                id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            auto device = DeviceModel::init(id);
            device->token = *token;
            Globals::device = device;
            Globals::session->device = device;
            co_await Globals::session->save();
        }

        const platform::AuthorizationStatus status = co_await push.requestPermission();
        if (status == platform::AuthorizationStatus::authorized) {
            print(QStringLiteral("Notification permission granted."));
            if (!_subscribed) {
                _subscribed = true;
                QObject::connect(&push, &platform::PushClient::messageReceived, &push,
                                 [](const platform::PushMessage &message) {
                                     print(QStringLiteral("onMessage: foreground push received"));
                                     notification_handler::commonMessageHandler(message);
                                 });
            }
        } else {
            print(QStringLiteral("User declined or has not accepted permission"));
        }
    } catch (const std::exception &) {
        // Without push the app runs on; the start sequence goes on.
    }
}

QCoro::Task<void> PushNotificationService::checkForInitialMessage()
{
    platform::PushClient &push = client();
    co_await push.initialize();
    const std::optional<platform::PushMessage> message = co_await push.getInitialMessage();
    if (message) {
        jr::checkTextStrict(message->data, "title");
        jr::checkTextStrict(message->data, "body");
        print(QStringLiteral("Initial message handled."));
    }
}
