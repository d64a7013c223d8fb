#include "platform/callbridge/fake_call_bridge.h"

namespace platform {

QCoro::Task<void> FakeCallBridge::setup(Json options)
{
    lastOptions = std::move(options);
    calls << QStringLiteral("setup");
    co_return;
}

QCoro::Task<void> FakeCallBridge::displayIncomingCall(QString uuid, QString handle, QString callerName, bool hasVideo)
{
    calls << QStringLiteral("display %1 %2 %3 %4")
                 .arg(uuid, handle, callerName, hasVideo ? QStringLiteral("video") : QStringLiteral("audio"));
    co_return;
}

QCoro::Task<void> FakeCallBridge::backToForeground()
{
    calls << QStringLiteral("foreground");
    co_return;
}

QCoro::Task<void> FakeCallBridge::endCall(QString uuid)
{
    calls << QStringLiteral("end ") + uuid;
    co_return;
}

} // namespace platform
