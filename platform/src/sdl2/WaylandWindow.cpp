// What differs under SDL's own Wayland driver: the loop's wait, the compositor's reports of the
// program's own maximise and restore, and its loss.
#include "Sdl2Backend.h"

#include <SDL_syswm.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// SDL's own wait, which also makes the key repeats that a Wayland compositor leaves to its
// clients, in whole milliseconds rounded down; the rest of the time is slept to the
// nanosecond, so that a timer is not late by the rounding. SDL ends its wait early with a
// round trip to the compositor, not with an event to a window as on X11.
bool WaitForWaylandEvent(SDL_Event &Event, Clock::duration Timeout) {
    const auto Until = Clock::now() + Timeout;
    const auto Whole = std::chrono::duration_cast<std::chrono::milliseconds>(Timeout);
    if (Whole.count() > 0 && SDL_WaitEventTimeout(&Event, static_cast<int>(Whole.count())))
        return true;
    std::this_thread::sleep_until(Until);
    return SDL_PollEvent(&Event) != 0;
}

namespace {

// The Wayland connection of Window; null on other drivers.
wl_display *WaylandConnection(SDL_Window *Window) {
    SDL_SysWMinfo Info;
    SDL_VERSION(&Info.version);
    if (!SDL_GetWindowWMInfo(Window, &Info) || Info.subsystem != SDL_SYSWM_WAYLAND)
        return nullptr;
    return Info.info.wl.display;
}

// libwayland-client keeps the connection's fatal error; SDL has loaded the library already, so
// its call is looked up rather than linked.
bool ConnectionLost(wl_display *Connection) {
    using TDisplayError = int (*)(wl_display *);
    static const auto DisplayError =
        reinterpret_cast<TDisplayError>(dlsym(RTLD_DEFAULT, "wl_display_get_error"));
    if (!DisplayError) {
        RecordFailure("wl_display_get_error: not loaded");
        return false;
    }
    return DisplayError(Connection) != 0;
}

} // namespace

// SDL's driver, finding the connection broken, only queues a quit request: the program would
// end as if asked to, without a word.
void EndIfCompositorLost(SDL_Window *Window) {
    if (wl_display *Connection = WaylandConnection(Window);
        Connection && ConnectionLost(Connection))
        EndForLostDisplay();
}

// SDL 2.26 waits in SDL_ShowWindow for the compositor's first configure of the window, and on a
// broken connection that wait spins for ever: a watcher ends the program then, as the loop does.
void ShowWindowWatchingCompositor(SDL_Window *Window) {
    wl_display *const Connection = OnWayland() ? WaylandConnection(Window) : nullptr;
    if (!Connection) {
        SDL_ShowWindow(Window);
        return;
    }
    std::atomic<bool> Shown{false};
    std::thread Watcher([&] {
        while (!Shown) {
            if (ConnectionLost(Connection))
                EndForLostDisplay();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    SDL_ShowWindow(Window);
    Shown = true;
    Watcher.join();
}

void ExpectOwnStateChange(TSdlWindow &Window, bool Maximize) {
    if (OnWayland() && ((SDL_GetWindowFlags(Window.Sdl) & SDL_WINDOW_MAXIMIZED) != 0) != Maximize)
        Window.OwnStateChangeUntil = Clock::now() + std::chrono::seconds(1);
}

bool AwaitingOwnStateChange(const TSdlWindow &Window) {
    return Clock::now() < Window.OwnStateChangeUntil;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
