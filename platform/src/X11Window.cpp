// Kept apart: Xlib's headers declare names (Screen, Window) that the form library uses too.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <unistd.h>

namespace TavrixDetail {

unsigned long X11WindowId(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_X11)
        return 0;
    return static_cast<unsigned long>(Info.info.x11.window);
}

namespace {
// Nothing can be shown or closed cleanly without the display: tearing down would wait on the
// dead connection for ever, so the program ends at once.
int DisplayLost(Display *) {
    static const char Text[] = "tavrix: the connection to the display was lost\n";
    [[maybe_unused]] const auto Written = write(STDERR_FILENO, Text, sizeof Text - 1);
    _exit(0);
}
} // namespace

void EndOnLostDisplay() {
    XSetIOErrorHandler(DisplayLost);
}

} // namespace TavrixDetail
