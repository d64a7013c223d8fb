#pragma once

#include "platform/callbridge/call_bridge.h"

#include <QStringList>

namespace platform {

// Records every call, one line each ("setup", "display <uuid> <handle>
// <name> <video>", "foreground", "end <uuid>").
class FakeCallBridge final : public CallBridge {
public:
    QCoro::Task<void> setup(Json options) override;
    QCoro::Task<void> displayIncomingCall(QString uuid, QString handle, QString callerName, bool hasVideo) override;
    QCoro::Task<void> backToForeground() override;
    QCoro::Task<void> endCall(QString uuid) override;

    QStringList calls;
    Json lastOptions;
};

} // namespace platform
