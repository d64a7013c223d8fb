/*
 * Picks the window manager's close request out of the raw xcb event stream and hands it to
 * HostWindow::endByClose(). The constructor looks up the two atoms once; without an X11 connection
 * they stay 0 and every event passes through.
 */
#include "host/close_filter.h"

#include "host/host_window.h"
#include "host/x11_atom.h"

#include <xcb/xcb.h>

CloseRequestFilter::CloseRequestFilter(HostWindow *window) : _window(window)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection)
        return;
    _protocols = x11Atom(connection, "WM_PROTOCOLS");
    _deleteWindow = x11Atom(connection, "WM_DELETE_WINDOW");
}

bool CloseRequestFilter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    if (_protocols == XCB_ATOM_NONE || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client, as close requests are; without the mask 161
    // (128 + 33) would not match XCB_CLIENT_MESSAGE, 33.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    if (client->type != _protocols || client->format != 32 || client->data.data32[0] != _deleteWindow ||
        client->window != static_cast<xcb_window_t>(_window->winId()))
        return false;
    // Returning true consumes the event, so Qt makes no QCloseEvent from it.
    _window->endByClose();
    return true;
}
