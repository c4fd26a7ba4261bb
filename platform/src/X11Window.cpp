// Kept apart: Xlib's headers declare names (Screen, Window) that the form library uses too.
#include <SDL.h>
#include <SDL_syswm.h>

namespace TavrixDetail {
unsigned long X11WindowId(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(Info.info.x11.window);
}
} // namespace TavrixDetail
