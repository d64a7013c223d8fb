#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <chrono>
#include <memory>
#include <optional>

namespace hosttest {

// An X server of the test's own (Xvfb on a display number it picks itself,
// no window manager) and a plain X connection to it, to look at the program's
// windows as the server sees them.
class XServer final {
public:
    XServer() = default;
    ~XServer();
    XServer(const XServer &) = delete;
    XServer &operator=(const XServer &) = delete;

    // Starts Xvfb with one screen of the size at 96 DPI; false with error().
    [[nodiscard]] bool start(QSize screen = QSize(2800, 1600));
    [[nodiscard]] QString error() const { return _error; }
    [[nodiscard]] QString display() const { return _display; }
    [[nodiscard]] static bool installed();

    // The environment for a program that shows its windows on this server.
    void addTo(QProcessEnvironment &env) const;

    // The top-level window with this title, once it is mapped; none in time.
    [[nodiscard]] std::optional<xcb_window_t> waitForMappedWindow(const QByteArray &title,
                                                                  std::chrono::milliseconds timeout);
    // The window's position on the screen and its size, frame excluded.
    [[nodiscard]] QRect geometry(xcb_window_t window);
    // A property's bytes; none when the window does not have it.
    [[nodiscard]] std::optional<QByteArray> property(xcb_window_t window, const char *name);
    // What a window manager sends when the user closes the window.
    void sendCloseRequest(xcb_window_t window);
    // The window's pixels as the server holds them.
    [[nodiscard]] QImage grab(xcb_window_t window);

    // From now on, counts the top-level windows that are mapped.
    void watchMaps();
    [[nodiscard]] int mapsSeen();

private:
    xcb_atom_t atom(const char *name);
    QByteArray title(xcb_window_t window);

    std::unique_ptr<QProcess> _xvfb;
    xcb_connection_t *_connection = nullptr;
    xcb_window_t _root = 0;
    QString _display;
    QString _error;
    int _maps = 0;
};

} // namespace hosttest
