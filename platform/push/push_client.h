#pragma once

#include "base/json_read.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <stdexcept>

namespace platform {

// Raised by a push-client call the platform cannot serve.
class PushError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One push message: its data map (texts; a key may also be null).
struct PushMessage {
    Json data = Json::object();
};

// Only "authorized" lets foreground messages in.
enum class AuthorizationStatus { authorized, denied, notDetermined, provisional };

// The push-message client, with its default app's messaging folded in.
class PushClient : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Initialises the client; raises PushError where the platform has none.
    [[nodiscard]] virtual QCoro::Task<void> initialize() = 0;
    // The push token, or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> getToken() = 0;
    // Asks the user's permission to show notifications.
    [[nodiscard]] virtual QCoro::Task<AuthorizationStatus> requestPermission() = 0;
    // The message that launched the app, or none.
    [[nodiscard]] virtual QCoro::Task<std::optional<PushMessage>> getInitialMessage() = 0;

Q_SIGNALS:
    // A message that arrived while the app is in the foreground.
    void messageReceived(const platform::PushMessage &message);
};

PushClient *pushClient();
void setPushClient(std::unique_ptr<PushClient> client);

// This platform's client: there is no push service here, so every call
// raises PushError, and the app runs without push.
std::unique_ptr<PushClient> createSystemPushClient();

} // namespace platform
