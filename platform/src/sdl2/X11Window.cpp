// The calls that need Xlib itself on SDL's x11 driver: window ids and the connection from SDL's
// window, then the shared Xlib helpers (xlib/) for titles, Xft.dpi and the connection's wait.
#include "Sdl2Backend.h"

#include "../xlib/XlibCommon.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {
// SDL's own record of the window; false on other drivers.
bool X11Info(SDL_Window *Window, SDL_SysWMinfo &Info) {
    SDL_VERSION(&Info.version);
    return SDL_GetWindowWMInfo(Window, &Info) && Info.subsystem == SDL_SYSWM_X11;
}
} // namespace

unsigned long X11WindowId(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    if (!X11Info(Window, Info))
        return 0;
    return static_cast<unsigned long>(Info.info.x11.window);
}

void *X11Connection(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    if (!X11Info(Window, Info))
        return nullptr;
    return Info.info.x11.display;
}

void WriteLegacyTitle(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    if (!X11Info(Window, Info))
        return;
    Display *Server = Info.info.x11.display;
    const Atom Utf8String = XInternAtom(Server, "UTF8_STRING", False);
    if (Utf8String == None) {
        RecordFailure("Window title: the X server has no UTF8_STRING atom");
        return;
    }
    WriteUtf8Property(Server, Info.info.x11.window, XA_WM_NAME, Utf8String,
                      SDL_GetWindowTitle(Window));
    XFlush(Server); // for the tools that read it while the program waits
}

double XftDpi(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    if (!X11Info(Window, Info))
        return 0;
    return ReadXftDpi(Info.info.x11.display);
}

void WaitForX11Input(void *Connection, Clock::duration Timeout) {
    WaitForConnection(static_cast<Display *>(Connection), Timeout);
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
