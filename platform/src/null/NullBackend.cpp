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

// The EGL calls the backend makes, found in libEGL when the video starts.
#define TAVRIX_EGL_CALLS(CALL)                                                                     \
    CALL(eglGetPlatformDisplay)                                                                    \
    CALL(eglInitialize)                                                                            \
    CALL(eglTerminate)                                                                             \
    CALL(eglBindAPI)                                                                               \
    CALL(eglQueryString)                                                                           \
    CALL(eglChooseConfig)                                                                          \
    CALL(eglGetConfigAttrib)                                                                       \
    CALL(eglCreateContext)                                                                         \
    CALL(eglDestroyContext)                                                                        \
    CALL(eglCreatePbufferSurface)                                                                  \
    CALL(eglDestroySurface)                                                                        \
    CALL(eglMakeCurrent)                                                                           \
    CALL(eglGetError)                                                                              \
    CALL(eglReleaseThread)

struct TEglCalls {
    TAVRIX_EGL_CALLS(TAVRIX_CALL_ENTRY)
    void FindIn(TLoadedLibrary &Library) { TAVRIX_EGL_CALLS(TAVRIX_CALL_FIND) }
};

TLoadedLibrary GEglLibrary("libEGL.so.1", false);
TEglCalls GEgl;
EGLDisplay GDisplay = EGL_NO_DISPLAY;
TNullWindow *GCurrentWindow = nullptr;
TavrixRenderContext *GCurrentContext = nullptr;

// Never destroyed: the application object destroys its forms at exit, when the statics of
// other files may be gone already.
std::vector<TNullWindow *> &Windows() {
    static auto *const List = new std::vector<TNullWindow *>;
    return *List;
}

struct TEglFormat final : TFormatCandidate {
    explicit TEglFormat(EGLConfig Found) : Config(Found) {}
    EGLConfig Config;
};

struct TEglContext final : TavrixRenderContext {
    EGLContext Gl = EGL_NO_CONTEXT;
};

std::string EglError(const char *What) {
    char Code[16];
    std::snprintf(Code, sizeof Code, "0x%04x", static_cast<unsigned>(GEgl.eglGetError()));
    return std::string(What) + " failed (EGL error " + Code + ")";
}

bool HasExtension(const char *List, const std::string &Name) {
    const std::string Spaced = std::string(" ") + (List ? List : "") + " ";
    return Spaced.find(" " + Name + " ") != std::string::npos;
}

// The attributes of a request, as the GLX backend reads it: the colour the request's bits give,
// what it leaves at 0 asked as 0; with a resource, its depth, stencil and samples. A pbuffer
// has no double buffer or stereo to ask for: its one buffer is drawn and read as the back.
std::vector<EGLint> Attributes(const PIXELFORMATDESCRIPTOR &Request,
                               const TFormResource *Resource) {
    const int Channel = Request.cColorBits >= 24 ? 8 : Request.cColorBits >= 15 ? 5 : 1;
    const bool Explicit = Request.cRedBits || Request.cGreenBits || Request.cBlueBits;
    std::vector<EGLint> List = {
        EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE,        Explicit ? Request.cRedBits : Channel,
        EGL_GREEN_SIZE,      Explicit ? Request.cGreenBits : Channel,
        EGL_BLUE_SIZE,       Explicit ? Request.cBlueBits : Channel,
        EGL_ALPHA_SIZE,      Request.cAlphaBits,
        EGL_DEPTH_SIZE,      Resource ? Resource->DepthBits : Request.cDepthBits,
        EGL_STENCIL_SIZE,    Resource ? Resource->StencilBits : Request.cStencilBits,
    };
    if (Resource && Resource->Samples > 0)
        List.insert(List.end(), {EGL_SAMPLE_BUFFERS, 1, EGL_SAMPLES, Resource->Samples});
    List.push_back(EGL_NONE);
    return List;
}

// Of the configurations that match, the one with the colour asked exactly (EGL's order puts
// deeper colour first: 10 bits a channel would round the frames read back differently from a
// window's), then the deepest depth buffer, as GLX's sort gives it (EGL's puts the shallowest
// first); null with Why.
EGLConfig FirstConfig(const std::vector<EGLint> &List, std::string &Why) {
    EGLConfig Configs[64];
    EGLint Count = 0;
    if (!GEgl.eglChooseConfig(GDisplay, List.data(), Configs, 64, &Count)) {
        Why = EglError("eglChooseConfig");
        return nullptr;
    }
    const auto Attribute = [](EGLConfig Config, EGLint Name) {
        EGLint Value = 0;
        return GEgl.eglGetConfigAttrib(GDisplay, Config, Name, &Value) ? Value : -1;
    };
    const auto AskedRed = std::find(List.begin(), List.end(), EGL_RED_SIZE) + 1;
    EGLConfig Found = nullptr;
    std::pair<bool, EGLint> Best(false, -1); // the colour as asked, the depth
    for (EGLint At = 0; At < Count; ++At) {
        const std::pair<bool, EGLint> Rank(Attribute(Configs[At], EGL_RED_SIZE) == *AskedRed,
                                           Attribute(Configs[At], EGL_DEPTH_SIZE));
        if (Rank > Best) {
            Found = Configs[At];
            Best = Rank;
        }
    }
    if (!Found)
        Why = "no EGL configuration matches";
    return Found;
}

// The window's pbuffer at its client size; the current context follows it to the new one.
bool FitSurface(TNullWindow &Window) {
    int Width = 0, Height = 0;
    DrawableSize(&Window, Width, Height);
    Width = std::max(1, Width);
    Height = std::max(1, Height);
    if (Window.Surface != EGL_NO_SURFACE && Width == Window.SurfaceWidth &&
        Height == Window.SurfaceHeight)
        return true;
    const EGLint Size[] = {EGL_WIDTH, Width, EGL_HEIGHT, Height, EGL_NONE};
    const EGLSurface Made = GEgl.eglCreatePbufferSurface(GDisplay, Window.Config, Size);
    if (Made == EGL_NO_SURFACE)
        return Failure(false, "wglMakeCurrent", EglError("eglCreatePbufferSurface"));
    const EGLSurface Old = Window.Surface;
    Window.Surface = Made;
    Window.SurfaceWidth = Width;
    Window.SurfaceHeight = Height;
    if (GCurrentWindow == &Window)
        GEgl.eglMakeCurrent(GDisplay, Made, Made, static_cast<TEglContext *>(GCurrentContext)->Gl);
    if (Old != EGL_NO_SURFACE)
        GEgl.eglDestroySurface(GDisplay, Old);
    return true;
}

TNullWindow &Own(HWND Window) {
    return *static_cast<TNullWindow *>(Window);
}

} // namespace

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
    GEgl.eglMakeCurrent(GDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    for (TNullWindow *Window : Windows()) { // forms that outlive video keep their objects alone
        if (Window->Surface != EGL_NO_SURFACE)
            GEgl.eglDestroySurface(GDisplay, Window->Surface);
        Window->Surface = EGL_NO_SURFACE;
    }
    Windows().clear();
    GCurrentWindow = nullptr;
    GCurrentContext = nullptr;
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
    if (GCurrentWindow == &Window) {
        GEgl.eglMakeCurrent(GDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        GCurrentWindow = nullptr;
        GCurrentContext = nullptr;
    }
    if (Window.Surface != EGL_NO_SURFACE && VideoReady())
        GEgl.eglDestroySurface(GDisplay, Window.Surface);
    Windows().erase(std::remove(Windows().begin(), Windows().end(), &Window), Windows().end());
    delete &Window;
}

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

std::unique_ptr<TFormatCandidate> TNullBackend::ChooseFormat(TavrixWindow &Window,
                                                             const PIXELFORMATDESCRIPTOR &Request) {
    const TFormResource &Resource = ResourceOf(*Window.Form);
    std::string Why;
    const EGLConfig Found = FindFormatWithFallback<EGLConfig>(
        Resource, Why, [&](const TFormResource *Asked, std::string &Cause) {
            return FirstConfig(Attributes(Request, Asked), Cause);
        });
    if (!Found)
        return Failure<std::unique_ptr<TFormatCandidate>>(nullptr, "ChoosePixelFormat", Why);
    return std::make_unique<TEglFormat>(Found);
}

void TNullBackend::AdoptFormat(TavrixWindow &Handle, std::unique_ptr<TFormatCandidate> Format) {
    TNullWindow &Window = static_cast<TNullWindow &>(Handle);
    Window.Config = static_cast<TEglFormat &>(*Format).Config;
    if (FitSurface(Window))
        Window.OpenGL = true;
    else
        RecordFailure("SetPixelFormat: no pbuffer for the window");
}

TavrixRenderContext *TNullBackend::CreateContext(TavrixWindow &Handle) {
    const TNullWindow &Window = static_cast<TNullWindow &>(Handle);
    const EGLContext Gl = GEgl.eglCreateContext(GDisplay, Window.Config, EGL_NO_CONTEXT, nullptr);
    if (Gl == EGL_NO_CONTEXT)
        return Failure<TavrixRenderContext *>(nullptr, "wglCreateContext",
                                              EglError("eglCreateContext"));
    auto *Context = new TEglContext;
    Context->Gl = Gl;
    return Context;
}

bool TNullBackend::MakeCurrent(TavrixWindow *Handle, TavrixRenderContext *Context) {
    auto *Window = static_cast<TNullWindow *>(Handle);
    if (Window && !FitSurface(*Window))
        return false;
    const bool Made =
        Window && Context
            ? GEgl.eglMakeCurrent(GDisplay, Window->Surface, Window->Surface,
                                  static_cast<TEglContext *>(Context)->Gl)
            : GEgl.eglMakeCurrent(GDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!Made)
        return Failure(false, "wglMakeCurrent", EglError("eglMakeCurrent"));
    GCurrentWindow = Context ? Window : nullptr;
    GCurrentContext = Window ? Context : nullptr;
    return true;
}

void TNullBackend::DeleteContext(TavrixRenderContext *Context) {
    auto *Egl = static_cast<TEglContext *>(Context);
    if (GCurrentContext == Context) {
        GEgl.eglMakeCurrent(GDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        GCurrentWindow = nullptr;
        GCurrentContext = nullptr;
    }
    if (VideoReady())
        GEgl.eglDestroyContext(GDisplay, Egl->Gl);
    delete Egl;
}

std::string TNullBackend::SetSwapInterval(int Interval) {
    return Interval == 0 ? "" : "a pbuffer is never shown: it has no swap interval";
}

// A pbuffer is never shown: the frame stays where it was drawn, and the swap only hands the
// work to the driver.
void TNullBackend::SwapWindow(TavrixWindow &) {
    glFlush();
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
