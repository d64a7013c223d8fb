#include "platform/network/network_info.h"

#include "base/process_reset.h"

namespace platform {

namespace {
template <typename T> std::unique_ptr<T> &slot()
{
    static std::unique_ptr<T> instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}
} // namespace

QString connectivityName(ConnectivityResult result)
{
    switch (result) {
    case ConnectivityResult::none:
        return QStringLiteral("none");
    case ConnectivityResult::wifi:
        return QStringLiteral("wifi");
    case ConnectivityResult::ethernet:
        return QStringLiteral("ethernet");
    case ConnectivityResult::mobile:
        return QStringLiteral("mobile");
    case ConnectivityResult::other:
        return QStringLiteral("other");
    }
    return QStringLiteral("other");
}

NetworkInfo *networkInfo()
{
    return slot<NetworkInfo>().get();
}
void setNetworkInfo(std::unique_ptr<NetworkInfo> info)
{
    slot<NetworkInfo>() = std::move(info);
}
Connectivity *connectivity()
{
    return slot<Connectivity>().get();
}
void setConnectivity(std::unique_ptr<Connectivity> c)
{
    slot<Connectivity>() = std::move(c);
}
KeepAwake *keepAwake()
{
    return slot<KeepAwake>().get();
}
void setKeepAwake(std::unique_ptr<KeepAwake> k)
{
    slot<KeepAwake>() = std::move(k);
}

} // namespace platform
