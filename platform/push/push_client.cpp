#include "platform/push/push_client.h"

#include "base/process_reset.h"

namespace platform {

namespace {
std::unique_ptr<PushClient> &registered()
{
    static std::unique_ptr<PushClient> instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}
} // namespace

PushClient *pushClient()
{
    return registered().get();
}
void setPushClient(std::unique_ptr<PushClient> client)
{
    registered() = std::move(client);
}

} // namespace platform
