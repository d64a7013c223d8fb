#include "platform/window/window_manager.h"

#include "base/process_reset.h"

namespace platform {

namespace {
std::unique_ptr<WindowManager> &registeredWindowManager()
{
    static std::unique_ptr<WindowManager> instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}
std::unique_ptr<AppLifecycle> &registeredLifecycle()
{
    static std::unique_ptr<AppLifecycle> instance;
    [[maybe_unused]] static const bool reset = processReset::add([] { instance.reset(); });
    return instance;
}
} // namespace

QString lifecycleName(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed:
        return QStringLiteral("resumed");
    case AppLifecycleState::inactive:
        return QStringLiteral("inactive");
    case AppLifecycleState::hidden:
        return QStringLiteral("hidden");
    case AppLifecycleState::paused:
        return QStringLiteral("paused");
    case AppLifecycleState::detached:
        return QStringLiteral("detached");
    }
    return QStringLiteral("unknown");
}

WindowManager *windowManager()
{
    return registeredWindowManager().get();
}
void setWindowManager(std::unique_ptr<WindowManager> manager)
{
    registeredWindowManager() = std::move(manager);
}
AppLifecycle *appLifecycle()
{
    return registeredLifecycle().get();
}
void setAppLifecycle(std::unique_ptr<AppLifecycle> lifecycle)
{
    registeredLifecycle() = std::move(lifecycle);
}

} // namespace platform
