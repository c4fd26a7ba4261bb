// The headless backend: forms without a display server, for batch rendering and for the tests
// of the shared layer. Chosen only by name (TAVRIX_BACKEND=null, UseVideoDriver("null")).
//
// Supported: OpenGL through Mesa's EGL on its surfaceless platform (EGL_MESA_platform_surfaceless),
// libEGL loaded when the video starts; a pbuffer of the client size in device pixels per form
// window, made anew when that size changes; forms with sizes and the shared loop's timers; a
// paint when a window is shown; boxes written to standard error as one line and answered by
// their default button (the test hook first); SIGINT and SIGTERM as a quit request.
// Not supported: input of any kind, scale other than 1, maximise and minimise (as without a
// window manager: nothing happens), captions (kept by the form alone), swap intervals other than
// 0 (a pbuffer is never shown).
#include "NullBackend.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

constexpr int ScreenPixelsWide = 1280, ScreenPixelsHigh = 1024; // as the test display's

TLoadedLibrary GEglLibrary("libEGL.so.1", false);
TEglCalls GEgl;
EGLDisplay GDisplay = EGL_NO_DISPLAY;

// Never destroyed: the application object destroys its forms at exit, when the statics of
// other files may be gone already.
std::vector<TNullWindow *> &Windows() {
    static auto *const List = new std::vector<TNullWindow *>;
    return *List;
}

bool HasExtension(const char *List, const std::string &Name) {
    const std::string Spaced = std::string(" ") + (List ? List : "") + " ";
    return Spaced.find(" " + Name + " ") != std::string::npos;
}

TNullWindow &Own(HWND Window) {
    return *static_cast<TNullWindow *>(Window);
}

} // namespace

TEglCalls &Egl() {
    return GEgl;
}

EGLDisplay EglDisplay() {
    return GDisplay;
}

std::string EglError(const char *What) {
    char Code[16];
    std::snprintf(Code, sizeof Code, "0x%04x", static_cast<unsigned>(GEgl.eglGetError()));
    return std::string(What) + " failed (EGL error " + Code + ")";
}

bool TNullBackend::VideoReady() const {
    return GDisplay != EGL_NO_DISPLAY;
}

std::string TNullBackend::StartDriver(const std::string &Driver) {
    if (Driver != "null")
        return "the headless backend drives no display";
    if (VideoReady())
        return "";
    if (std::string Why = GEglLibrary.Load(GEgl); !Why.empty())
        return "cannot load libEGL: " + Why;
    // The client extensions (a null display) say whether Mesa's surfaceless platform exists.
    if (!HasExtension(GEgl.eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS),
                      "EGL_MESA_platform_surfaceless"))
        return "EGL has no EGL_MESA_platform_surfaceless";
    const EGLDisplay Display =
        GEgl.eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint Major = 0, Minor = 0;
    if (Display == EGL_NO_DISPLAY || !GEgl.eglInitialize(Display, &Major, &Minor))
        return EglError("eglInitialize of the surfaceless platform");
    if (!GEgl.eglBindAPI(EGL_OPENGL_API)) {
        GEgl.eglTerminate(Display);
        return EglError("eglBindAPI(EGL_OPENGL_API)");
    }
    GDisplay = Display;
    CatchQuitSignals();
    return "";
}

void TNullBackend::StopVideo() {
    if (!VideoReady())
        return;
    ReleaseCurrent(nullptr);
    for (TNullWindow *Window : Windows()) { // forms that outlive video keep their objects alone
        if (Window->Surface != EGL_NO_SURFACE)
            GEgl.eglDestroySurface(GDisplay, Window->Surface);
        Window->Surface = EGL_NO_SURFACE;
    }
    Windows().clear();
    ReleaseQuitSignals();
    GEgl.eglTerminate(GDisplay);
    GEgl.eglReleaseThread();
    GDisplay = EGL_NO_DISPLAY;
}

HWND TNullBackend::CreateFormWindow(TCustomForm &Form, int, int, int Width, int Height,
                                    const AnsiString &) {
    if (!VideoReady())
        ThrowFailure("Cannot create a window: the headless backend's video has not started");
    auto *Window = new TNullWindow;
    Window->Form = &Form;
    // There is no frame: the client area has the resource's client size where it gives one,
    // else the whole size, and the outer size is the client's.
    const TFormResource &Resource = ResourceOf(Form);
    Window->DeviceWidth = std::max(1, Resource.ClientWidth > 0 ? Resource.ClientWidth : Width);
    Window->DeviceHeight = std::max(1, Resource.ClientHeight > 0 ? Resource.ClientHeight : Height);
    SetOuterSize(Form, Window->DeviceWidth, Window->DeviceHeight);
    Window->ReportedWidth = Window->ReportedDrawableWidth = Window->DeviceWidth;
    Window->ReportedHeight = Window->ReportedDrawableHeight = Window->DeviceHeight;
    Windows().push_back(Window);
    return Window;
}

void TNullBackend::DestroyFormWindow(HWND Handle) {
    if (!Handle)
        return;
    TNullWindow &Window = Own(Handle);
    ReleaseCurrent(&Window);
    if (Window.Surface != EGL_NO_SURFACE && VideoReady())
        GEgl.eglDestroySurface(GDisplay, Window.Surface);
    Windows().erase(std::remove(Windows().begin(), Windows().end(), &Window), Windows().end());
    delete &Window;
}

// There is no keyboard, so no focus: a shown window gets no WM_SETFOCUS (nor WM_KILLFOCUS).
void TNullBackend::ShowFormWindow(HWND Handle) {
    TNullWindow &Window = Own(Handle);
    Window.Visible = true;
    Window.Exposed = true;
}

void TNullBackend::WindowClientSize(HWND Handle, int &Width, int &Height) {
    Width = Own(Handle).DeviceWidth;
    Height = Own(Handle).DeviceHeight;
}

void TNullBackend::WindowDrawableSize(HWND Handle, int &Width, int &Height) {
    WindowClientSize(Handle, Width, Height); // the scale is 1
}

int TNullBackend::ScreenWidth() {
    return VideoReady() ? ScreenPixelsWide : 0;
}

int TNullBackend::ScreenHeight() {
    return VideoReady() ? ScreenPixelsHigh : 0;
}

// Nobody can answer: the text reaches standard error and the default button is taken.
void TNullBackend::RunMessageBox(const TavrixTesting::TShownBox &Box) {
    if (BoxAnswerer() && BoxAnswerer()(Box))
        return;
    WriteNoticeLine(Box.Title, Box.Text);
}

void TNullBackend::DrawableChanged(HWND Handle) {
    TNullWindow &Window = Own(Handle);
    if (Window.OpenGL && Window.Surface != EGL_NO_SURFACE)
        FitSurface(Window);
}

// Nothing comes from outside but a quit signal: the paints of windows just shown, then the wait
// for the timers, which a quit signal ends.
void TNullBackend::PumpEvents(Clock::duration Timeout) {
    if (QuitSignalled()) {
        DropQuitSignal();
        PostQuit(); // a signal's request to end the program
        return;
    }
    bool Painted = false;
    for (size_t At = 0; At < Windows().size() && !QuitPosted(); ++At) {
        TNullWindow *Window = Windows()[At];
        if (!Window->Exposed || !Window->Visible)
            continue;
        Window->Exposed = false;
        Painted = true;
        TMessage Message{WM_PAINT, 0, 0, 0};
        DeliverMessage(*Window->Form, Message); // may destroy forms: the list is read again
    }
    if (Painted || QuitPosted() || Timeout <= Clock::duration::zero())
        return;
    // Whole milliseconds at least, so that the timers' turn never comes before it is due.
    pollfd Signal{QuitSignalDescriptor(), POLLIN, 0};
    const auto Milliseconds = std::chrono::ceil<std::chrono::milliseconds>(Timeout).count();
    if (poll(&Signal, Signal.fd >= 0 ? 1 : 0,
             static_cast<int>(std::min<decltype(Milliseconds)>(Milliseconds, 1 << 30))) > 0) {
        DropQuitSignal();
        PostQuit();
    }
}

// Never destroyed: the application object stops the video at exit, when the statics of other
// files may be gone already.
TBackend &NullBackend() {
    static auto *const Backend = new TNullBackend;
    return *Backend;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
