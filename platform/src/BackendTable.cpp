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

std::string Lower(std::string Text) {
    std::transform(Text.begin(), Text.end(), Text.begin(),
                   [](unsigned char C) { return static_cast<char>(std::tolower(C)); });
    return Text;
}

#ifdef TAVRIX_BACKEND_WIN32
// Windows has one window system, and one driver.
std::vector<std::string> DriverChoice() {
    static_cast<void>(GRequestedDriver);
    return {"win32"};
}
#else
bool Set(const char *Name) {
    const char *Value = std::getenv(Name);
    return Value && *Value;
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
    // The headless backend is never the session's: only asked for by name.
    if (Equals("TAVRIX_BACKEND", "null"))
        return {"null"};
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

// The backends of the build, in the order they are preferred: each row names the backend, the
// drivers it serves and the accessor that gives it. Adding a backend adds a row.
struct TBackendRow {
    const char *Name;                  // as TAVRIX_BACKEND names it
    std::vector<const char *> Drivers; // the drivers it serves
    TBackend &(*Start)();              // its one instance
};

const std::vector<TBackendRow> &Backends() {
    static const std::vector<TBackendRow> Rows = {
#ifdef TAVRIX_BACKEND_WIN32
        {"win32", {"win32"}, Win32Backend},
#endif
#ifdef TAVRIX_BACKEND_X11
        {"x11", {"x11"}, X11Backend},
#endif
#ifdef TAVRIX_BACKEND_SDL2
        {"sdl2", {"x11", "wayland", "offscreen"}, Sdl2Backend},
#endif
#ifdef TAVRIX_BACKEND_NULL
        {"null", {"null"}, NullBackend},
#endif
    };
    return Rows;
}

bool Serves(const TBackendRow &Row, const std::string &Driver) {
    return std::any_of(Row.Drivers.begin(), Row.Drivers.end(),
                       [&](const char *Served) { return Driver == Served; });
}

// The backend that the environment's TAVRIX_BACKEND names, where it serves the driver (SDL's
// X11 driver in place of the native one); else the first that serves it; else the build's
// first, whose start then says why it cannot run the driver.
TBackend &BackendFor(const std::string &Driver) {
    const std::vector<TBackendRow> &Rows = Backends();
    const char *Asked = std::getenv("TAVRIX_BACKEND");
    const std::string Named = Asked ? Lower(Asked) : "";
    const TBackendRow *Found = nullptr;
    for (const TBackendRow &Row : Rows)
        if (Serves(Row, Driver) && (!Found || Named == Row.Name))
            Found = &Row;
    return (Found ? *Found : Rows.front()).Start();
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
    if (TWindowState *State = Backend().StateOf(Window)) {
        State->SizeOverride = Size;
        Backend().DrawableChanged(Window);
    }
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
