/*
 * Implements the top-level window: it is placed while hidden, then given the app's view, which
 * fills it and takes the focus. Both close paths, the native filter and closeEvent(), meet in
 * endByClose(), which hides the window and stops the event loop. The view is held by a QPointer,
 * so it may be gone before the window.
 */
#include "host/host_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// The screen that holds the point, else the one whose area is closest to it.
QScreen *nearestScreen(QPoint point)
{
    QScreen *nearest = QGuiApplication::primaryScreen();
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        if (area.contains(point))
            return screen;
        // Distance to the area along one axis, 0 within its span. right() is the last pixel
        // inside: for an area 0 to 1919 wide, x = 2000 gives 81.
        const qint64 dx = std::max({area.left() - point.x(), 0, point.x() - area.right()});
        const qint64 dy = std::max({area.top() - point.y(), 0, point.y() - area.bottom()});
        if (dx * dx + dy * dy < nearestDistance) {
            nearestDistance = dx * dx + dy * dy;
            nearest = screen;
        }
    }
    return nearest;
}

} // namespace

HostWindow::HostWindow()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

HostWindow::~HostWindow()
{
    releaseView();
}

void HostWindow::createWindow(const QString &title, QPoint origin, QSize size)
{
    setWindowTitle(title);
    if (QScreen *screen = nearestScreen(origin))
        setScreen(screen);
    move(origin);
    resize(size);
}

void HostWindow::attachChildView(QWidget *view)
{
    _view = view;
    layout()->addWidget(view);
    layout()->activate();
    view->setFocus();
}

void HostWindow::releaseView()
{
    // The QPointer clears itself on deletion, so the destructor's second call deletes null.
    delete _view.data();
}

void HostWindow::endByClose()
{
    if (_closing)
        return;
    // Set before hide(), so a close request arriving during or after it does not log and exit
    // twice.
    _closing = true;
    std::fputs("WM_CLOSE caught in Win32Window\n", stderr);
    hide();
    std::fputs("WM_DESTROY caught in Win32Window\n", stderr);
    std::fflush(stderr);
    QCoreApplication::exit(0);
}

bool HostWindow::event(QEvent *event)
{
    if (event->type() == QEvent::WindowActivate && _view)
        _view->setFocus();
    return QWidget::event(event);
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    endByClose();
}
