#include "platform/callbridge/call_bridge.h"

#include "base/process_reset.h"

namespace platform {

namespace {

std::unique_ptr<CallBridge> &registered()
{
    static std::unique_ptr<CallBridge> instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}

// No incoming-call bridge exists on this platform.
class SystemCallBridge final : public CallBridge {
public:
    QCoro::Task<void> setup(Json) override
    {
        unavailable();
        co_return;
    }
    QCoro::Task<void> displayIncomingCall(QString, QString, QString, bool) override
    {
        unavailable();
        co_return;
    }
    QCoro::Task<void> backToForeground() override
    {
        unavailable();
        co_return;
    }
    QCoro::Task<void> endCall(QString) override
    {
        unavailable();
        co_return;
    }

private:
    [[noreturn]] static void unavailable()
    {
        throw CallBridgeError("MissingPluginException(no incoming-call bridge on this platform)");
    }
};

} // namespace

CallBridge *callBridge()
{
    return registered().get();
}
void setCallBridge(std::unique_ptr<CallBridge> bridge)
{
    registered() = std::move(bridge);
}

std::unique_ptr<CallBridge> createSystemCallBridge()
{
    return std::make_unique<SystemCallBridge>();
}

} // namespace platform
