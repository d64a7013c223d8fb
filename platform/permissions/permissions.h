#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace platform {

enum class Permission { microphone, bluetooth, locationWhenInUse };
enum class PermissionStatus { denied, granted, restricted, limited, permanentlyDenied, provisional };

// "PermissionStatus.granted" and the like, as the app prints an answer.
QString permissionStatusName(PermissionStatus status);

// Raised when the platform cannot answer a request.
class PermissionError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Asks the user (or the system) for a permission and answers its status.
class Permissions {
public:
    virtual ~Permissions() = default;
    [[nodiscard]] virtual QCoro::Task<PermissionStatus> request(Permission permission) = 0;
};

Permissions *permissions();
void setPermissions(std::unique_ptr<Permissions> p);

// This platform's answers: a desktop grants these without asking.
std::unique_ptr<Permissions> createSystemPermissions();

} // namespace platform
