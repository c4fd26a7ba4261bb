// Pixel formats, contexts, the swap interval and the swap on GLX 1.3: framebuffer
// configurations chosen by GLX's own sort (the first that matches), windows made with the
// configuration's visual (X11Backend.cpp), compatibility contexts of no particular version.
#include "X11Backend.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// --- Choosing -------------------------------------------------------------------------------

// The attributes of a request: the colour as the request's bits give it, the buffers asked
// for, what it leaves at 0 asked as 0 (at least nothing). With a resource, its depth, stencil
// and samples in place of the request's.
std::vector<int> Attributes(const PIXELFORMATDESCRIPTOR &Request, const TFormResource *Resource) {
    const int Channel = Request.cColorBits >= 24 ? 8 : Request.cColorBits >= 15 ? 5 : 1;
    const bool Explicit = Request.cRedBits || Request.cGreenBits || Request.cBlueBits;
    std::vector<int> List = {
        GLX_X_RENDERABLE,
        True,
        GLX_DRAWABLE_TYPE,
        GLX_WINDOW_BIT,
        GLX_RENDER_TYPE,
        GLX_RGBA_BIT,
        GLX_RED_SIZE,
        Explicit ? Request.cRedBits : Channel,
        GLX_GREEN_SIZE,
        Explicit ? Request.cGreenBits : (Request.cColorBits == 16 ? 6 : Channel),
        GLX_BLUE_SIZE,
        Explicit ? Request.cBlueBits : Channel,
        GLX_ALPHA_SIZE,
        Request.cAlphaBits,
        GLX_DEPTH_SIZE,
        Resource ? Resource->DepthBits : Request.cDepthBits,
        GLX_STENCIL_SIZE,
        Resource ? Resource->StencilBits : Request.cStencilBits,
        GLX_ACCUM_RED_SIZE,
        Request.cAccumRedBits,
        GLX_ACCUM_GREEN_SIZE,
        Request.cAccumGreenBits,
        GLX_ACCUM_BLUE_SIZE,
        Request.cAccumBlueBits,
        GLX_ACCUM_ALPHA_SIZE,
        Request.cAccumAlphaBits,
    };
    // Left out, double buffering and stereo are GLX's "don't care", as on Win32.
    if (Request.dwFlags & PFD_DOUBLEBUFFER)
        List.insert(List.end(), {GLX_DOUBLEBUFFER, True});
    if (Request.dwFlags & PFD_STEREO)
        List.insert(List.end(), {GLX_STEREO, True});
    if (Resource && Resource->Samples > 0)
        List.insert(List.end(), {GLX_SAMPLE_BUFFERS, 1, GLX_SAMPLES, Resource->Samples});
    List.push_back(None);
    return List;
}

// The first configuration in GLX's order that has an X visual; null with Why.
GLXFBConfig FirstConfig(const std::vector<int> &List, std::string &Why) {
    const TX11Connection &X = X11();
    int Count = 0;
    GLXFBConfig *Configs = glXChooseFBConfig(X.Server, X.Screen, List.data(), &Count);
    GLXFBConfig Found = nullptr;
    for (int At = 0; At < Count && !Found; ++At)
        if (XVisualInfo *Visual = glXGetVisualFromFBConfig(X.Server, Configs[At])) {
            Found = Configs[At];
            XFree(Visual);
        }
    if (Configs)
        XFree(Configs); // the list; the configurations stay GLX's
    if (!Found)
        Why = "no GLX framebuffer configuration matches";
    return Found;
}

// --- Contexts -------------------------------------------------------------------------------

struct TGlxContext final : TavrixRenderContext {
    GLXContext Gl = nullptr;
};

int GContextError = 0; // the X error that the context's creation raised, 0 for none
int CatchContextError(Display *, XErrorEvent *Error) {
    GContextError = Error->error_code;
    return 0;
}

// The swap-control extension of the connection's GLX, if any.
enum class TSwapControl { Absent, Ext, Mesa };
TSwapControl SwapControl() {
    const TX11Connection &X = X11();
    const char *Extensions = glXQueryExtensionsString(X.Server, X.Screen);
    const auto Has = [Extensions](const char *Name) {
        if (!Extensions)
            return false;
        const size_t Length = std::strlen(Name);
        for (const char *At = std::strstr(Extensions, Name); At; At = std::strstr(At + 1, Name))
            if ((At == Extensions || At[-1] == ' ') && (At[Length] == ' ' || At[Length] == 0))
                return true;
        return false;
    };
    return Has("GLX_EXT_swap_control")    ? TSwapControl::Ext
           : Has("GLX_MESA_swap_control") ? TSwapControl::Mesa
                                          : TSwapControl::Absent;
}

template <class Function> Function GlxFunction(const char *Name) {
    return reinterpret_cast<Function>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte *>(Name)));
}

} // namespace

std::unique_ptr<TFormatCandidate> TX11Backend::ChooseFormat(TavrixWindow &Handle,
                                                            const PIXELFORMATDESCRIPTOR &Request) {
    const TX11Window &Window = static_cast<TX11Window &>(Handle);
    constexpr const char *Call = "ChoosePixelFormat";
    const TX11Connection &X = X11();
    int ErrorBase = 0, EventBase = 0, Major = 0, Minor = 0;
    if (!glXQueryExtension(X.Server, &ErrorBase, &EventBase))
        return Failure<std::unique_ptr<TFormatCandidate>>(nullptr, Call, "GLX is not supported");
    if (!glXQueryVersion(X.Server, &Major, &Minor) || Major < 1 || (Major == 1 && Minor < 3))
        return Failure<std::unique_ptr<TFormatCandidate>>(
            nullptr, Call,
            "GLX 1.3 is not supported (the server has " + std::to_string(Major) + "." +
                std::to_string(Minor) + ")");
    const TFormResource &Resource = ResourceOf(*Window.Form);
    std::string Why;
    const GLXFBConfig Found = FindFormatWithFallback<GLXFBConfig>(
        Resource, Why, [&](const TFormResource *Asked, std::string &Cause) {
            return FirstConfig(Attributes(Request, Asked), Cause);
        });
    if (!Found)
        return Failure<std::unique_ptr<TFormatCandidate>>(nullptr, Call, Why);
    return std::make_unique<TGlxFormat>(Found);
}

TavrixRenderContext *TX11Backend::CreateContext(TavrixWindow &Handle) {
    const TX11Window &Window = static_cast<TX11Window &>(Handle);
    const TX11Connection &X = X11();
    // The errors of the creation are its cause, not the program's: caught here alone.
    GContextError = 0;
    XSync(X.Server, False);
    const auto Previous = XSetErrorHandler(CatchContextError);
    const GLXContext Gl =
        glXCreateNewContext(X.Server, Window.Config, GLX_RGBA_TYPE, nullptr, True);
    XSync(X.Server, False);
    XSetErrorHandler(Previous);
    if (!Gl || GContextError) {
        char Text[256] = "no error reported";
        if (GContextError)
            XGetErrorText(X.Server, GContextError, Text, sizeof Text);
        if (Gl)
            glXDestroyContext(X.Server, Gl);
        return Failure<TavrixRenderContext *>(nullptr, "wglCreateContext",
                                              std::string("GLX made no context: ") + Text);
    }
    auto *Context = new TGlxContext;
    Context->Gl = Gl;
    return Context;
}

bool TX11Backend::MakeCurrent(TavrixWindow *Handle, TavrixRenderContext *Context) {
    const auto *Window = static_cast<TX11Window *>(Handle);
    const TX11Connection &X = X11();
    const bool Made = Window && Context
                          ? glXMakeContextCurrent(X.Server, Window->Drawable, Window->Drawable,
                                                  static_cast<TGlxContext *>(Context)->Gl)
                          : glXMakeContextCurrent(X.Server, None, None, nullptr);
    return Made ? true : Failure(false, "wglMakeCurrent", "glXMakeContextCurrent failed");
}

void TX11Backend::DeleteContext(TavrixRenderContext *Context) {
    auto *Glx = static_cast<TGlxContext *>(Context);
    glXDestroyContext(X11().Server, Glx->Gl); // GLX keeps a current one until it is released
    delete Glx;
}

std::string TX11Backend::SetSwapInterval(int Interval) {
    const TX11Connection &X = X11();
    switch (SwapControl()) {
    case TSwapControl::Ext:
        GlxFunction<PFNGLXSWAPINTERVALEXTPROC>("glXSwapIntervalEXT")(
            X.Server, glXGetCurrentDrawable(), Interval);
        return "";
    case TSwapControl::Mesa:
        return GlxFunction<PFNGLXSWAPINTERVALMESAPROC>("glXSwapIntervalMESA")(
                   static_cast<unsigned>(Interval)) == 0
                   ? ""
                   : "glXSwapIntervalMESA refused it";
    case TSwapControl::Absent: break;
    }
    return "GLX has neither GLX_EXT_swap_control nor GLX_MESA_swap_control";
}

int TX11Backend::SwapInterval() {
    const TX11Connection &X = X11();
    switch (SwapControl()) {
    case TSwapControl::Ext: {
        unsigned Interval = 0;
        glXQueryDrawable(X.Server, glXGetCurrentDrawable(), GLX_SWAP_INTERVAL_EXT, &Interval);
        return static_cast<int>(Interval);
    }
    case TSwapControl::Mesa:
        return GlxFunction<PFNGLXGETSWAPINTERVALMESAPROC>("glXGetSwapIntervalMESA")();
    case TSwapControl::Absent: break;
    }
    return 0;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
