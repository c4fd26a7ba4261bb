// What both X11 paths (the native backend in x11/, SDL's x11 driver in sdl2/) do with Xlib
// itself, given the connection and the window: titles as X tools read them, Xft.dpi, the wait
// on the connection, the error handlers and the end of a program whose display is gone.
#pragma once

#include "../Backend.h"

#include <X11/Xlib.h>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// Writes Title into the window's Property (WM_NAME, _NET_WM_NAME) as UTF8_STRING, the type
// that xdotool, xprop and the window managers read as UTF-8.
void WriteUtf8Property(Display *Server, ::Window Window, Atom Property, Atom Utf8String,
                       const char *Title);
// Xft.dpi in the X server's resource database (the RESOURCE_MANAGER property, read afresh),
// 0 where there is none.
double ReadXftDpi(Display *Server);
// Returns when the connection has input, Also has input (-1: none) or the time is up; the
// wait is to the nanosecond.
void WaitForConnection(Display *Server, Clock::duration Timeout, int Also = -1);
// Returns when the server has sent more than Xlib has read, or the time is up: for a wait on one
// event while others are queued (after a search of the queue, which reads what has come).
void WaitForMoreInput(Display *Server, Clock::duration Timeout);
// Ends the program as EndForLostDisplay when the connection is lost; lets errors about a
// window gone a moment ago pass and reports other protocol errors on standard error.
void HandleDisplayErrors();
// Says "the connection to the display was lost" on standard error and ends the program at once
// with exit code 0: nothing can be shown or closed cleanly without the display, and tearing down
// would wait on the dead connection.
[[noreturn]] void EndForLostDisplay();

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
