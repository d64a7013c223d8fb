/*
 * Writes the theme variant as a UTF-8 property on the native X11 window, replacing the earlier
 * value. Without an X11 connection, a window or either atom it does nothing.
 */
#include "host/frame_theme.h"

#include "host/x11_atom.h"

#include <QWidget>

#include <xcb/xcb.h>

#include <cstring>

void setFrameThemeHint(QWidget *window, bool dark)
{
    xcb_connection_t *connection = x11Connection();
    if (!connection || !window)
        return;
    const xcb_atom_t hint = x11Atom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = x11Atom(connection, "UTF8_STRING");
    if (hint == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const char *variant = dark ? "dark" : "light";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), hint, utf8, 8,
                        static_cast<uint32_t>(std::strlen(variant)), variant);
    // xcb only queues the request; the flush sends it now instead of with some later one.
    xcb_flush(connection);
}
