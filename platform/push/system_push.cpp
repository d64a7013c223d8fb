#include "platform/push/system_push.h"

namespace platform {

namespace {
[[noreturn]] void unavailable()
{
    throw PushError("PlatformException(channel-error, push messages are not available on this platform)");
}
} // namespace

QCoro::Task<void> SystemPushClient::initialize()
{
    unavailable();
    co_return;
}

QCoro::Task<std::optional<QString>> SystemPushClient::getToken()
{
    unavailable();
    co_return std::nullopt;
}

QCoro::Task<AuthorizationStatus> SystemPushClient::requestPermission()
{
    unavailable();
    co_return AuthorizationStatus::denied;
}

QCoro::Task<std::optional<PushMessage>> SystemPushClient::getInitialMessage()
{
    unavailable();
    co_return std::nullopt;
}

std::unique_ptr<PushClient> createSystemPushClient()
{
    return std::make_unique<SystemPushClient>();
}

} // namespace platform
