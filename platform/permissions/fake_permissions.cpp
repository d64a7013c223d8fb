#include "platform/permissions/fake_permissions.h"

namespace platform {

QCoro::Task<PermissionStatus> FakePermissions::request(Permission permission)
{
    asked.append(permission);
    if (failing.contains(permission))
        throw PermissionError("the platform did not answer");
    co_return answers.value(permission, PermissionStatus::granted);
}

} // namespace platform
