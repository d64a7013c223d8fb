#include "platform/window/window_manager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace platform {

namespace {

// The program's main window: the active one, else the first visible
// top-level window, else the first top-level window at all.
QWidget *mainWindow()
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    QWidget *first = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isWindow() || w->windowType() != Qt::Window)
            continue;
        if (w->isVisible())
            return w;
        if (!first)
            first = w;
    }
    return first;
}

class SystemWindowManager final : public WindowManager {
public:
    explicit SystemWindowManager(QWidget *hostWindow) : _hostWindow(hostWindow), _hasHostWindow(hostWindow != nullptr)
    {
    }

    QCoro::Task<void> show() override
    {
        if (QWidget *w = window()) {
            if (w->isMinimized())
                w->showNormal();
            else
                w->show();
            w->raise();
        }
        co_return;
    }

    QCoro::Task<void> focus() override
    {
        if (QWidget *w = window())
            w->activateWindow();
        co_return;
    }

private:
    // A host window that is gone leaves nothing to show.
    QWidget *window() const { return _hasHostWindow ? _hostWindow.data() : mainWindow(); }

    QPointer<QWidget> _hostWindow;
    bool _hasHostWindow;
};

AppLifecycleState fromApplicationState(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    return AppLifecycleState::inactive;
}

class SystemAppLifecycle final : public AppLifecycle {
public:
    SystemAppLifecycle()
    {
        auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
        if (!app)
            return;
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { Q_EMIT stateChanged(fromApplicationState(state)); });
        connect(app, &QCoreApplication::aboutToQuit, this,
                [this] { Q_EMIT stateChanged(AppLifecycleState::detached); });
    }
};

} // namespace

std::unique_ptr<WindowManager> createSystemWindowManager(QWidget *hostWindow)
{
    return std::make_unique<SystemWindowManager>(hostWindow);
}
std::unique_ptr<AppLifecycle> createSystemAppLifecycle()
{
    return std::make_unique<SystemAppLifecycle>();
}

} // namespace platform
