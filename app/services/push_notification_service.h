#pragma once

#include <QString>

#include <QCoro/QCoroTask>

namespace platform {
class PushClient;
}

// Registers the app with the push client at start and routes its
// foreground messages. One instance for the whole run.
class PushNotificationService final {
public:
    static PushNotificationService &instance();

    // Never fails: the first failing step ends the registration silently.
    [[nodiscard]] QCoro::Task<void> registerNotification();
    // Raises when the push client cannot be initialised or asked.
    [[nodiscard]] QCoro::Task<void> checkForInitialMessage();

    // The client's messaging, set by registerNotification.
    platform::PushClient *messaging = nullptr;

private:
    PushNotificationService() = default;
    // The device id of the push path.
    [[nodiscard]] static QCoro::Task<QString> _getId();

    bool _subscribed = false;
};
