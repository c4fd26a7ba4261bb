// SDL2 backend: video start-up and form windows; their events are mapped in Sdl2Events.cpp.
//
// Supported: X11, and Wayland natively or through XWayland; SDL's offscreen driver when the user
// or the program asks for it by name.
#include "Sdl2Backend.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Tavrix {
inline namespace Names {

namespace TavrixDetail {
namespace {

bool GVideoReady = false;
bool GWayland = false;   // SDL's own Wayland driver runs
bool GOffscreen = false; // SDL's offscreen driver runs: no screen, no input

} // namespace

bool TSdl2Backend::VideoReady() const {
    return GVideoReady;
}

bool OnWayland() {
    return GWayland;
}

bool Offscreen() {
    return GOffscreen;
}

namespace {

// Sets a variable of the environment for its lifetime, where the user has not set it.
class TEnvironmentDefault {
public:
    TEnvironmentDefault(const char *Name, const char *Value)
        : FName(Name), FSet(std::getenv(Name) == nullptr && setenv(Name, Value, 0) == 0) {}
    ~TEnvironmentDefault() {
        if (FSet)
            unsetenv(FName);
    }
    TEnvironmentDefault(const TEnvironmentDefault &) = delete;
    TEnvironmentDefault &operator=(const TEnvironmentDefault &) = delete;

private:
    const char *FName;
    bool FSet;
};

} // namespace

namespace {

// Starts SDL's video on the driver; the empty string when it started, else SDL's reason.
std::string StartSdlDriver(const std::string &Driver) {
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, Driver.c_str(), SDL_HINT_OVERRIDE);
    int Started = 0;
    {
        // The program reads no text input, yet SDL opens an X input method, which parses the
        // locale's whole Compose table (10-16 ms of every start in a UTF-8 locale), and without a
        // session bus it starts a D-Bus autolaunch child. Both only while SDL starts, and only
        // where the user has not set the variable: the input method keeps what it read. On
        // Wayland xkbcommon reads the table instead and complains of an empty one.
        std::optional<TEnvironmentDefault> NoCompose;
        if (Driver == "x11")
            NoCompose.emplace("XCOMPOSEFILE", "/dev/null");
        const TEnvironmentDefault NoBusLaunch("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        Started = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    std::string Why;
    if (Started != 0)
        Why = SDL_GetError();
    // SDL's Wayland driver starts without EGL and fails only at the first GL window: a
    // compositor whose EGL cannot be loaded gives way to the next driver here. The library
    // stays loaded for the forms' windows until the video stops.
    else if (Driver == "wayland" && SDL_GL_LoadLibrary(nullptr) != 0)
        Why = std::string("no OpenGL: ") + SDL_GetError();
    else
        return "";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return Why.empty() ? "failed" : Why;
}

} // namespace

std::string TSdl2Backend::StartDriver(const std::string &Driver) {
    if (GVideoReady)
        return "";
    if (std::string Why = LoadSdl(); !Why.empty())
        return Why;
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Win32's double click: 500 ms, within a 4-pixel square.
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, "500");
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, "2");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // SDL 2.26 leaves the libdecor frame of a destroyed window alive, its callbacks pointing at
    // the freed window: the compositor's next configure of it (when another window shows)
    // crashes the program. Without libdecor a window has no title bar on a compositor that
    // draws none itself (weston), but a program may open and close forms.
    SDL_SetHint(SDL_HINT_VIDEO_WAYLAND_ALLOW_LIBDECOR, "0");
    if (std::string Why = StartSdlDriver(Driver); !Why.empty())
        return Why;
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
        HandleDisplayErrors();
    GWayland = SDL_strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0;
    // Message boxes draw into window surfaces. X11 has the server's own: without "0" SDL would
    // remake a box's window for OpenGL, with a hidden renderer whose context stays current
    // behind the form's back. Wayland has none but the renderer's, which the boxes take, giving
    // the form's context back after each call.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, GWayland ? "1" : "0");
    GOffscreen = SDL_strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0;
    GVideoReady = true;
    return "";
}

void TSdl2Backend::StopVideo() {
    if (!GVideoReady)
        return;
    ForgetX11Connection();
    if (GWayland)
        SDL_GL_UnloadLibrary(); // the load that tried OpenGL at the start
    GWayland = false;
    GOffscreen = false;
    StopMessageBoxes();
    GVideoReady = false;
    SDL_Quit();
}

HWND TSdl2Backend::CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                                    const AnsiString &Caption) {
    int X = Left, Y = Top, OwnWidth = SDL_max(1, Width), OwnHeight = SDL_max(1, Height);
    FitWindowOnScreen(X, Y, OwnWidth, OwnHeight);
    SDL_Window *Sdl =
        SDL_CreateWindow(Caption.c_str(), X, Y, OwnWidth, OwnHeight,
                         SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!Sdl)
        ThrowFailure(std::string("Cannot create a window: ") + SDL_GetError());
    WriteLegacyTitle(Sdl);
    auto *Window = new TSdlWindow;
    Window->Form = &Form;
    Window->Sdl = Sdl;
    AdoptDesktopScale(*Window, Left, Top, Width, Height);
    LogicalWindowSize(*Window, Window->ReportedWidth, Window->ReportedHeight);
    SDL_GetWindowSizeInPixels(Sdl, &Window->ReportedDrawableWidth, &Window->ReportedDrawableHeight);
    RegisterTarget(Sdl, Window);
    return Window;
}

void TSdl2Backend::DestroyFormWindow(HWND Handle) {
    if (!Handle)
        return;
    TSdlWindow *Window = &SdlWindow(Handle);
    UnregisterTarget(Window->Sdl);
    SDL_DestroyWindow(Window->Sdl);
    delete Window;
}

SDL_Window *CreateOpenGLTwin(const TSdlWindow &Window) {
    int X = 0, Y = 0, Width = 0, Height = 0;
    SDL_GetWindowPosition(Window.Sdl, &X, &Y);
    SDL_GetWindowSize(Window.Sdl, &Width, &Height);
    SDL_Window *Twin = SDL_CreateWindow(SDL_GetWindowTitle(Window.Sdl), X, Y, Width, Height,
                                        SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE |
                                            SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI);
    if (Twin)
        WriteLegacyTitle(Twin);
    return Twin;
}

void AdoptOpenGLTwin(TSdlWindow &Window, SDL_Window *Twin) {
    UnregisterTarget(Window.Sdl);
    SDL_DestroyWindow(Window.Sdl);
    Window.Sdl = Twin;
    Window.OpenGL = true;
    RegisterTarget(Twin, &Window);
}

// Matches the outer size to the resource once the window manager has put its frame around
// the window: SDL sizes the client area, the form resource gives the outer size; a client
// size that the resource gives stays, and the form learns the outer size around it.
// The frame comes some time after the window is shown, so the first few window events ask
// again; without a window manager there is never a frame. On Wayland SDL can neither tell the
// frame's size nor place the window: the client area keeps the resource's size.
void FitFrame(TSdlWindow &Window) {
    constexpr int Lookups = 16;
    if (Window.FrameFitted || Window.FrameLookups >= Lookups || GWayland)
        return;
    // A maximised window keeps the size the window manager gave it; the fit waits for the
    // restore, so that the normal size is the resource's.
    if (SDL_GetWindowFlags(Window.Sdl) & SDL_WINDOW_MAXIMIZED)
        return;
    ++Window.FrameLookups;
    int Top = 0, Left = 0, Bottom = 0, Right = 0;
    if (SDL_GetWindowBordersSize(Window.Sdl, &Top, &Left, &Bottom, &Right) != 0 ||
        Top + Left + Bottom + Right == 0)
        return;
    Window.FrameFitted = true;
    const SDL_Rect Screen = ScreenBounds();
    const TDeviceRect Client = FitToFrame(*Window.Form, Window.OwnScale, {Left, Top, Right, Bottom},
                                          {Screen.x, Screen.y, Screen.w, Screen.h});
    SDL_SetWindowSize(Window.Sdl, Client.Width, Client.Height);
    SDL_SetWindowPosition(Window.Sdl, Client.X + Left, Client.Y + Top);
}

void TSdl2Backend::ShowFormWindow(HWND Handle) {
    TSdlWindow &Window = SdlWindow(Handle);
    ShowWindowWatchingCompositor(Window.Sdl);
    Window.Visible = true;
    FitFrame(Window);
    ExposeUnreported(Window.Sdl);
}

void TSdl2Backend::WindowClientSize(HWND Window, int &Width, int &Height) {
    LogicalWindowSize(SdlWindow(Window), Width, Height);
}

void TSdl2Backend::SetWindowCaption(HWND Window, const AnsiString &Caption) {
    SDL_SetWindowTitle(SdlWindow(Window).Sdl, Caption.c_str());
    WriteLegacyTitle(SdlWindow(Window).Sdl);
}

unsigned long TSdl2Backend::NativeWindowId(HWND Window) {
    return X11WindowId(SdlWindow(Window).Sdl);
}

int TSdl2Backend::ScreenWidth() {
    SDL_DisplayMode Mode;
    return VideoReady() && SDL_GetDesktopDisplayMode(0, &Mode) == 0
               ? LogicalPixels(Mode.w, DesktopScale())
               : 0;
}

int TSdl2Backend::ScreenHeight() {
    SDL_DisplayMode Mode;
    return VideoReady() && SDL_GetDesktopDisplayMode(0, &Mode) == 0
               ? LogicalPixels(Mode.h, DesktopScale())
               : 0;
}

TBackend &Sdl2Backend() {
    // Never destroyed: the application object stops the video at exit, when the statics of
    // other files may be gone already.
    static auto *const Backend = new TSdl2Backend;
    return *Backend;
}

} // namespace TavrixDetail

} // namespace Names
} // namespace Tavrix
