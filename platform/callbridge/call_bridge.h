#pragma once

#include "base/json_read.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <stdexcept>

namespace platform {

// Raised by a bridge call the platform cannot serve.
class CallBridgeError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The native incoming-call bridge: shows an incoming call the way the
// operating system shows phone calls.
class CallBridge {
public:
    virtual ~CallBridge() = default;

    // Sets the bridge up with its options (a map of per-platform maps).
    [[nodiscard]] virtual QCoro::Task<void> setup(Json options) = 0;
    // Shows an incoming call; handle is the caller's number.
    [[nodiscard]] virtual QCoro::Task<void> displayIncomingCall(QString uuid, QString handle, QString callerName,
                                                                bool hasVideo) = 0;
    // Brings the app's window to the front.
    [[nodiscard]] virtual QCoro::Task<void> backToForeground() = 0;
    [[nodiscard]] virtual QCoro::Task<void> endCall(QString uuid) = 0;
};

CallBridge *callBridge();
void setCallBridge(std::unique_ptr<CallBridge> bridge);

// This platform's bridge: there is none here, so every call raises CallBridgeError.
std::unique_ptr<CallBridge> createSystemCallBridge();

} // namespace platform
