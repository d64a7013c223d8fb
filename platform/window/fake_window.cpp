#include "platform/window/fake_window.h"

namespace platform {

QCoro::Task<void> FakeWindowManager::show()
{
    calls.append(QStringLiteral("show"));
    co_return;
}

QCoro::Task<void> FakeWindowManager::focus()
{
    calls.append(QStringLiteral("focus"));
    co_return;
}

} // namespace platform
