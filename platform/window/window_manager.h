#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>

class QWidget;

namespace platform {

// The program's one window, as the app asks for it: shown and brought
// forward, then given the keyboard focus.
class WindowManager {
public:
    virtual ~WindowManager() = default;
    [[nodiscard]] virtual QCoro::Task<void> show() = 0;
    [[nodiscard]] virtual QCoro::Task<void> focus() = 0;
};

// The application's lifecycle as the app reacts to it: resumed (in front and
// taking input), inactive (shown, not taking input), hidden, paused (not
// shown) and detached (the program is ending).
enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// "resumed", "inactive", ... as the app prints them.
QString lifecycleName(AppLifecycleState state);

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void stateChanged(platform::AppLifecycleState state);
};

WindowManager *windowManager();
void setWindowManager(std::unique_ptr<WindowManager> manager);
AppLifecycle *appLifecycle();
void setAppLifecycle(std::unique_ptr<AppLifecycle> lifecycle);

// This platform's implementations: the top-level window of the program (the
// given host window, or without one the application's main window), and the
// lifecycle read from the application state of the windowing system.
std::unique_ptr<WindowManager> createSystemWindowManager(QWidget *hostWindow = nullptr);
std::unique_ptr<AppLifecycle> createSystemAppLifecycle();

} // namespace platform
