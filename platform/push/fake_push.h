#pragma once

#include "platform/push/push_client.h"

#include <chrono>

namespace platform {

// A push client with scripted answers for tests.
class FakePushClient final : public PushClient {
    Q_OBJECT
public:
    using PushClient::PushClient;
    QCoro::Task<void> initialize() override;
    QCoro::Task<std::optional<QString>> getToken() override;
    QCoro::Task<AuthorizationStatus> requestPermission() override;
    QCoro::Task<std::optional<PushMessage>> getInitialMessage() override;

    // Hands a foreground message to the subscribers.
    void deliver(const Json &data);

    // Set to make initialize() raise with this text.
    QString initializeError;
    std::optional<QString> token;
    AuthorizationStatus status = AuthorizationStatus::authorized;
    std::optional<PushMessage> initialMessage;
    int initializeCalls = 0;
    // How long initialize() takes, to hold a start sequence open.
    std::chrono::milliseconds initializeDelay{0};
};

} // namespace platform
