// The native X11 backend's own interface: Xlib and GLX, as X11 desktops' own toolkits use them.
// Only the files in this folder include it.
//
// Supported: any X server with GLX 1.3 (Xorg, Xvfb, XWayland); window managers that speak
// EWMH (_NET_WM_NAME, _NET_WM_STATE, _NET_FRAME_EXTENTS), and none at all.
#pragma once

#include "../Backend.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// The backend's state for the run: one connection to the X server.
struct TX11Connection {
    Display *Server = nullptr;
    int Screen = 0;
    XIM InputMethod = nullptr; // null where none opens: keys then type through XLookupString
    Atom WmProtocols = None, WmDeleteWindow = None, NetWmName = None, NetWmPid = None,
         NetWmState = None, NetWmStateMaximizedVert = None, NetWmStateMaximizedHorz = None,
         NetWmStateHidden = None, NetFrameExtents = None, Utf8String = None;
};
TX11Connection &X11();

} // namespace TavrixDetail

// A form's window on X11. The X window is replaced (when the pixel format is set), the handle
// stays.
struct TX11Window final : TavrixWindow {
    ::Window Xid = None;
    Colormap OwnColormap = None; // of the GL visual, None for the default one
    GLXFBConfig Config = nullptr;
    GLXWindow Drawable = None;
    XIC InputContext = nullptr;
    double Scale = 1; // Xft.dpi's when the window was made
    bool Maximized = false;
    bool FrameFitted = false; // the outer size has been matched to the window manager's frame
};

namespace TavrixDetail {

// Keys (Keys.cpp): the key message, and after a key-down the characters it types (WM_CHAR, or
// WM_SYSCHAR for a system key). Stops when a hook destroys the form.
void DeliverKey(TX11Window &Window, XKeyEvent &Event);
// The modifiers of an event's state (ShiftMask, ControlMask, Mod1Mask).
TShiftState ModifiersOfState(unsigned State);

// Message boxes (MessageBox.cpp), drawn with Xft, loaded at the first box.
void RunX11MessageBox(const TavrixTesting::TShownBox &Box);
// Offers an event to the open boxes; true when one of them took it.
bool HandleBoxEvent(XEvent &Event);
void StopX11MessageBoxes();

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
