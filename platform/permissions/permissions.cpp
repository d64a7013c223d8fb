#include "platform/permissions/permissions.h"

#include "base/process_reset.h"

namespace platform {

namespace {

std::unique_ptr<Permissions> &registered()
{
    static std::unique_ptr<Permissions> instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}

class DesktopPermissions final : public Permissions {
public:
    QCoro::Task<PermissionStatus> request(Permission) override { co_return PermissionStatus::granted; }
};

} // namespace

QString permissionStatusName(PermissionStatus status)
{
    switch (status) {
    case PermissionStatus::denied:
        return QStringLiteral("PermissionStatus.denied");
    case PermissionStatus::granted:
        return QStringLiteral("PermissionStatus.granted");
    case PermissionStatus::restricted:
        return QStringLiteral("PermissionStatus.restricted");
    case PermissionStatus::limited:
        return QStringLiteral("PermissionStatus.limited");
    case PermissionStatus::permanentlyDenied:
        return QStringLiteral("PermissionStatus.permanentlyDenied");
    case PermissionStatus::provisional:
        return QStringLiteral("PermissionStatus.provisional");
    }
    return QStringLiteral("PermissionStatus.denied");
}

Permissions *permissions()
{
    return registered().get();
}
void setPermissions(std::unique_ptr<Permissions> p)
{
    registered() = std::move(p);
}

std::unique_ptr<Permissions> createSystemPermissions()
{
    return std::make_unique<DesktopPermissions>();
}

} // namespace platform
