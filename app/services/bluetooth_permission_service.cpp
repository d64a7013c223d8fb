#include "app/services/bluetooth_permission_service.h"

#include "base/console.h"

namespace bluetooth_permission_service {

QCoro::Task<void> requestBluetoothPermissions()
{
    print(QStringLiteral("Bluetooth permissions are not supported on this platform."));
    co_return;
}

} // namespace bluetooth_permission_service
