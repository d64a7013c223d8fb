#include "platform/push/fake_push.h"

#include <QTimer>

#include <QCoro/QCoroTimer>

namespace platform {

QCoro::Task<void> FakePushClient::initialize()
{
    ++initializeCalls;
    if (initializeDelay.count() > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(initializeDelay);
        co_await timer;
    }
    if (!initializeError.isEmpty())
        throw PushError(initializeError.toStdString());
    co_return;
}

QCoro::Task<std::optional<QString>> FakePushClient::getToken()
{
    co_return token;
}

QCoro::Task<AuthorizationStatus> FakePushClient::requestPermission()
{
    co_return status;
}

QCoro::Task<std::optional<PushMessage>> FakePushClient::getInitialMessage()
{
    co_return initialMessage;
}

void FakePushClient::deliver(const Json &data)
{
    Q_EMIT messageReceived(PushMessage{data});
}

} // namespace platform
