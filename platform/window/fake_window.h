#pragma once

#include "platform/window/window_manager.h"

#include <QStringList>

namespace platform {

// Records what the app asked of the window, in order ("show", "focus").
class FakeWindowManager final : public WindowManager {
public:
    QCoro::Task<void> show() override;
    QCoro::Task<void> focus() override;

    QStringList calls;
};

// A lifecycle that a test drives.
class FakeAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    using AppLifecycle::AppLifecycle;
    void set(AppLifecycleState state) { Q_EMIT stateChanged(state); }
};

} // namespace platform
