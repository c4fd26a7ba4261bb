// The window's scale. On Wayland SDL scales itself: a window made with SDL_WINDOW_ALLOW_HIGHDPI
// has logical sizes, places and mouse positions and a drawable of device pixels, and the
// compositor's output scale comes with the size events. SDL's X11 driver knows no scale: the
// layer reads Xft.dpi, as desktop toolkits do, when it makes a window, and scales what passes
// between the form and SDL itself. Either way a window is kept to the first display's bounds.
#include "Sdl2Backend.h"

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {
double GDesktopScale = 1.0; // X11's, as last read for a new window
} // namespace

double NewWindowScale(SDL_Window *Window) {
    return OnWayland() ? 1.0 : ScaleOfDpi(XftDpi(Window));
}

SDL_Rect ScreenBounds() {
    SDL_Rect Bounds{};
    if (SDL_GetDisplayBounds(0, &Bounds) != 0)
        Bounds = SDL_Rect{};
    return Bounds;
}

void FitWindowOnScreen(int &X, int &Y, int &Width, int &Height) {
    const SDL_Rect Screen = ScreenBounds();
    FitOnScreen(X, Width, Screen.x, Screen.w);
    FitOnScreen(Y, Height, Screen.y, Screen.h);
}

void AdoptDesktopScale(TSdlWindow &Window, int Left, int Top, int Width, int Height) {
    if (OnWayland())
        return;
    const double Scale = NewWindowScale(Window.Sdl);
    GDesktopScale = Scale;
    if (Scale == 1.0)
        return;
    Window.OwnScale = Scale;
    int X = DevicePixels(Left, Scale), Y = DevicePixels(Top, Scale);
    int DeviceWidth = DevicePixels(SDL_max(1, Width), Scale);
    int DeviceHeight = DevicePixels(SDL_max(1, Height), Scale);
    // The frame is not known yet: the client area alone is kept to the screen here.
    FitWindowOnScreen(X, Y, DeviceWidth, DeviceHeight);
    // Still hidden: nobody sees the window take its device size.
    SDL_SetWindowSize(Window.Sdl, DeviceWidth, DeviceHeight);
    SDL_SetWindowPosition(Window.Sdl, X, Y);
}

double TSdl2Backend::WindowScale(HWND Handle) {
    const TSdlWindow &Window = SdlWindow(Handle);
    int Width = 0, Height = 0, DeviceWidth = 0, DeviceHeight = 0;
    SDL_GetWindowSize(Window.Sdl, &Width, &Height);
    SDL_GetWindowSizeInPixels(Window.Sdl, &DeviceWidth, &DeviceHeight);
    const double Own = Width > 0 ? static_cast<double>(DeviceWidth) / Width : 1.0;
    return Window.OwnScale * Own;
}

void TSdl2Backend::WindowDrawableSize(HWND Window, int &Width, int &Height) {
    SDL_GetWindowSizeInPixels(SdlWindow(Window).Sdl, &Width, &Height);
}

void LogicalWindowSize(const TSdlWindow &Window, int &Width, int &Height) {
    SDL_GetWindowSize(Window.Sdl, &Width, &Height);
    Width = LogicalPixels(Width, Window.OwnScale);
    Height = LogicalPixels(Height, Window.OwnScale);
}

int LogicalMousePosition(const TSdlWindow &Window, int Device) {
    return LogicalCoordinate(Device, Window.OwnScale);
}

double DesktopScale() {
    return GDesktopScale;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
