#pragma once

#include <xcb/xcb.h>

// The program's connection to the X server; null on any other windowing
// system (also on one that merely offers the X11 interface without a server).
xcb_connection_t *x11Connection();

// The atom of a name on the X connection; XCB_ATOM_NONE when the server does not answer.
xcb_atom_t x11Atom(xcb_connection_t *connection, const char *name);
