#pragma once

#include "platform/push/push_client.h"

namespace platform {

// No push service exists on this platform: every call raises PushError.
class SystemPushClient final : public PushClient {
    Q_OBJECT
public:
    using PushClient::PushClient;
    QCoro::Task<void> initialize() override;
    QCoro::Task<std::optional<QString>> getToken() override;
    QCoro::Task<AuthorizationStatus> requestPermission() override;
    QCoro::Task<std::optional<PushMessage>> getInitialMessage() override;
};

} // namespace platform
