#pragma once

#include <QCoro/QCoroTask>

namespace bluetooth_permission_service {

// There are no Bluetooth permissions to ask for on this platform: prints a
// notice and does nothing else.
[[nodiscard]] QCoro::Task<void> requestBluetoothPermissions();

} // namespace bluetooth_permission_service
