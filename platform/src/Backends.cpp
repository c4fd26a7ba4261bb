// The backend of the run: which drivers to try, in which order, and which backend serves each;
// the per-window state that every backend keeps alike.
#include "Backend.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <tuple>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

TBackend *GRunning = nullptr; // the backend whose video runs
std::string GRequestedDriver; // the program's choice (TavrixTesting::UseVideoDriver)

#ifdef TAVRIX_BACKEND_WIN32
// Windows has one window system, and one driver.
std::vector<std::string> DriverChoice() {
    return {"win32"};
}
#else
bool Set(const char *Name) {
    const char *Value = std::getenv(Name);
    return Value && *Value;
}

std::string Lower(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Text;
}

bool Equals(const char *Name, const char *Value) {
    const char *Actual = std::getenv(Name);
    return Actual && Lower(Actual) == Value;
}

// The driver SDL_VIDEODRIVER names first, as SDL reads it: in any case, the first of a list.
std::string RequestedByUser() {
    const char *Value = std::getenv("SDL_VIDEODRIVER");
    return Value ? Lower(std::string(Value).substr(0, std::string(Value).find(','))) : "";
}

// The drivers to try, in order. A Wayland session gets its compositor, with X11 (XWayland)
// behind it when DISPLAY is set too; SDL_VIDEODRIVER may ask for either, or for SDL's offscreen
// driver (a run without a display, for batch rendering). Never the offscreen driver unless it
// is named there or by the program: without a display SDL would quietly pick it and the
// program would run invisibly.
std::vector<std::string> DriverChoice() {
    if (!GRequestedDriver.empty())
        return {GRequestedDriver};
    if (const std::string User = RequestedByUser();
        User == "x11" || User == "wayland" || User == "offscreen")
        return {User};
    if (Set("WAYLAND_DISPLAY") || Equals("XDG_SESSION_TYPE", "wayland")) {
        if (Set("DISPLAY"))
            return {"wayland", "x11"};
        return {"wayland"};
    }
    return {"x11"};
}
#endif

// X11 is the native backend's, where the build has it and the user does not ask for SDL's;
// every other driver is SDL's.
TBackend &BackendFor(const std::string &Driver) {
#if defined(TAVRIX_BACKEND_WIN32)
    static_cast<void>(Driver);
    static_cast<void>(GRequestedDriver);
    return Win32Backend();
#elif defined(TAVRIX_BACKEND_X11) && defined(TAVRIX_BACKEND_SDL2)
    return Driver == "x11" && !Equals("TAVRIX_BACKEND", "sdl2") ? X11Backend() : Sdl2Backend();
#elif defined(TAVRIX_BACKEND_X11)
    static_cast<void>(Driver);
    return X11Backend();
#else
    static_cast<void>(Driver);
    return Sdl2Backend();
#endif
}

} // namespace

TBackend &Backend() {
    return GRunning ? *GRunning : BackendFor(DriverChoice().front());
}

void UseVideoDriver(const char *Name) {
    GRequestedDriver = Name ? Name : "";
}

void StartVideo() {
    if (GRunning)
        return;
    std::string Causes;
    for (const std::string &Driver : DriverChoice()) {
        TBackend &Candidate = BackendFor(Driver);
        const std::string Why = Candidate.StartDriver(Driver);
        if (Why.empty()) {
            GRunning = &Candidate;
            return;
        }
        Causes += (Causes.empty() ? "" : "; ") + std::string("video driver ") + Driver + ": " + Why;
    }
    ThrowFailure("No display is reachable (" + Causes + ")");
}

void StopVideo() {
    if (!GRunning)
        return;
    GRunning->StopVideo();
    GRunning = nullptr;
}

void ClientSize(HWND Window, int &Width, int &Height) {
    const TWindowState *State = Backend().StateOf(Window);
    if (State && State->SizeOverride) {
        std::tie(Width, Height) = *State->SizeOverride;
        return;
    }
    Backend().WindowClientSize(Window, Width, Height);
}

void DrawableSize(HWND Window, int &Width, int &Height) {
    const TWindowState *State = Backend().StateOf(Window);
    if (State && State->SizeOverride) {
        const double Scale = Backend().WindowScale(Window);
        Width = DevicePixels(State->SizeOverride->first, Scale);
        Height = DevicePixels(State->SizeOverride->second, Scale);
        return;
    }
    Backend().WindowDrawableSize(Window, Width, Height);
}

void OverrideClientSize(HWND Window, std::optional<std::pair<int, int>> Size) {
    if (TWindowState *State = Backend().StateOf(Window))
        State->SizeOverride = Size;
}

TPixelFormat ObtainedPixelFormat(HWND Window) {
    const TWindowState *State = Backend().StateOf(Window);
    return State ? State->Obtained : TPixelFormat();
}

TShiftState HeldModifiers() {
    if (const auto Injected = InjectedModifiers())
        return *Injected;
    return Backend().RealModifiers();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
