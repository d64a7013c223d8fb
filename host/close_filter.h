#pragma once

#include <QAbstractNativeEventFilter>

class HostWindow;

// Takes the windowing system's close request for the host window before any
// widget, the app or a platform layer sees it, and ends the program by it
// (X11: WM_DELETE_WINDOW). Installed last, so that it runs first.
class CloseRequestFilter final : public QAbstractNativeEventFilter {
public:
    explicit CloseRequestFilter(HostWindow *window);

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    HostWindow *_window;
    quint32 _protocols = 0;
    quint32 _deleteWindow = 0;
};
