#pragma once

#include "platform/permissions/permissions.h"

#include <QList>
#include <QMap>

namespace platform {

// Scripted answers (granted unless set); a permission listed in failing
// raises PermissionError. Every request is recorded in order.
class FakePermissions final : public Permissions {
public:
    QCoro::Task<PermissionStatus> request(Permission permission) override;

    QMap<Permission, PermissionStatus> answers;
    QList<Permission> failing;
    QList<Permission> asked;
};

} // namespace platform
