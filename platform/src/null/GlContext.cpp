// The headless backend's OpenGL: EGL configurations for the pixel-format request, a pbuffer of
// the client size per window, contexts and the swap, on the run's display (NullBackend.cpp).
#include "NullBackend.h"

#include <algorithm>
#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

TNullWindow *GCurrentWindow = nullptr;
TavrixRenderContext *GCurrentContext = nullptr;

struct TEglFormat final : TFormatCandidate {
    explicit TEglFormat(EGLConfig Found) : Config(Found) {}
    EGLConfig Config;
};

struct TEglContext final : TavrixRenderContext {
    EGLContext Gl = EGL_NO_CONTEXT;
};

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
    if (!Egl().eglChooseConfig(EglDisplay(), List.data(), Configs, 64, &Count)) {
        Why = EglError("eglChooseConfig");
        return nullptr;
    }
    const auto Attribute = [](EGLConfig Config, EGLint Name) {
        EGLint Value = 0;
        return Egl().eglGetConfigAttrib(EglDisplay(), Config, Name, &Value) ? Value : -1;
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

} // namespace

bool FitSurface(TNullWindow &Window) {
    int Width = 0, Height = 0;
    DrawableSize(&Window, Width, Height);
    Width = std::max(1, Width);
    Height = std::max(1, Height);
    if (Window.Surface != EGL_NO_SURFACE && Width == Window.SurfaceWidth &&
        Height == Window.SurfaceHeight)
        return true;
    const EGLint Size[] = {EGL_WIDTH, Width, EGL_HEIGHT, Height, EGL_NONE};
    const EGLSurface Made = Egl().eglCreatePbufferSurface(EglDisplay(), Window.Config, Size);
    if (Made == EGL_NO_SURFACE)
        return Failure(false, "wglMakeCurrent", EglError("eglCreatePbufferSurface"));
    const EGLSurface Old = Window.Surface;
    Window.Surface = Made;
    Window.SurfaceWidth = Width;
    Window.SurfaceHeight = Height;
    if (GCurrentWindow == &Window)
        Egl().eglMakeCurrent(EglDisplay(), Made, Made,
                             static_cast<TEglContext *>(GCurrentContext)->Gl);
    if (Old != EGL_NO_SURFACE)
        Egl().eglDestroySurface(EglDisplay(), Old);
    return true;
}

void ReleaseCurrent(const TNullWindow *Window) {
    if (Window && GCurrentWindow != Window)
        return;
    Egl().eglMakeCurrent(EglDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    GCurrentWindow = nullptr;
    GCurrentContext = nullptr;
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
    const EGLContext Gl =
        Egl().eglCreateContext(EglDisplay(), Window.Config, EGL_NO_CONTEXT, nullptr);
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
            ? Egl().eglMakeCurrent(EglDisplay(), Window->Surface, Window->Surface,
                                   static_cast<TEglContext *>(Context)->Gl)
            : Egl().eglMakeCurrent(EglDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (!Made)
        return Failure(false, "wglMakeCurrent", EglError("eglMakeCurrent"));
    GCurrentWindow = Context ? Window : nullptr;
    GCurrentContext = Window ? Context : nullptr;
    return true;
}

void TNullBackend::DeleteContext(TavrixRenderContext *Context) {
    auto *Own = static_cast<TEglContext *>(Context);
    if (GCurrentContext == Context)
        ReleaseCurrent(nullptr);
    if (VideoReady())
        Egl().eglDestroyContext(EglDisplay(), Own->Gl);
    delete Own;
}

std::string TNullBackend::SetSwapInterval(int Interval) {
    return Interval == 0 ? "" : "a pbuffer is never shown: it has no swap interval";
}

// A pbuffer is never shown: the frame stays where it was drawn, and the swap only hands the
// work to the driver.
void TNullBackend::SwapWindow(TavrixWindow &) {
    glFlush();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
