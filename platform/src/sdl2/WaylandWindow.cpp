// What differs under SDL's own Wayland driver: the loop's wait and the compositor's reports of
// the program's own maximise and restore.
#include "Sdl2Backend.h"

#include <chrono>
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

void ExpectOwnStateChange(TavrixWindow &Window, bool Maximize) {
    if (OnWayland() && ((SDL_GetWindowFlags(Window.Sdl) & SDL_WINDOW_MAXIMIZED) != 0) != Maximize)
        Window.OwnStateChangeUntil = Clock::now() + std::chrono::seconds(1);
}

bool AwaitingOwnStateChange(const TavrixWindow &Window) {
    return Clock::now() < Window.OwnStateChangeUntil;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
