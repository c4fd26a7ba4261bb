// Device contexts, pixel formats and rendering contexts on SDL's GL layer (GLX on X11, EGL on
// Wayland).
//
// On X11 the visual is fixed when a window is made, so ChoosePixelFormat builds a hidden
// OpenGL twin of the form's window with the requested attributes (nothing fits when that
// fails) and SetPixelFormat puts the twin in the place of the plain window. Nobody sees the
// swap: the window is still hidden while the form sets itself up. The depth, stencil and
// sample counts that the form's resource asks for go with the request; where no window can be
// made with them, the request alone is tried again.
#include "Sdl2Backend.h"

#include <string>

namespace Tavrix {
inline namespace Names {

using namespace TavrixDetail;

namespace {
constexpr const char *NoDeviceContext = "no device context";
constexpr const char *NoPixelFormat = "the window has no pixel format";
constexpr const char *HasPixelFormat = "the window has its pixel format already";
} // namespace

HDC GetDC(HWND Window) {
    if (!Window)
        return Failure<HDC>(nullptr, "GetDC", "no window");
    auto *Dc = new TavrixDeviceContext;
    Dc->Window = Window;
    return Dc;
}

int ReleaseDC(HWND, HDC Dc) {
    if (!Dc)
        return Failure(0, "ReleaseDC", NoDeviceContext);
    if (Dc->Candidate)
        SDL_DestroyWindow(Dc->Candidate);
    delete Dc;
    return 1;
}

namespace {

// The attributes that a request asks for; what it leaves at 0 is asked as 0.
void ApplyRequest(const PIXELFORMATDESCRIPTOR &Request) {
    const int Channel = Request.cColorBits >= 24 ? 8 : Request.cColorBits >= 15 ? 5 : 1;
    const bool Explicit = Request.cRedBits || Request.cGreenBits || Request.cBlueBits;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, Explicit ? Request.cRedBits : Channel);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE,
                        Explicit ? Request.cGreenBits : (Request.cColorBits == 16 ? 6 : Channel));
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, Explicit ? Request.cBlueBits : Channel);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, Request.cAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, Request.cDepthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, Request.cStencilBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, Request.cAccumRedBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, Request.cAccumGreenBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, Request.cAccumBlueBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, Request.cAccumAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, (Request.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_STEREO, (Request.dwFlags & PFD_STEREO) ? 1 : 0);
}

// The resource's depth, stencil and samples in place of the request's.
void ApplyResourceRequest(const TFormResource &Resource) {
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, Resource.DepthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, Resource.StencilBits);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, Resource.Samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, Resource.Samples);
}

bool Supported(const PIXELFORMATDESCRIPTOR &Request) {
    return (Request.dwFlags & PFD_DRAW_TO_WINDOW) && (Request.dwFlags & PFD_SUPPORT_OPENGL) &&
           Request.iPixelType == PFD_TYPE_RGBA && Request.iLayerType == PFD_MAIN_PLANE;
}

} // namespace

int ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR *Request) {
    constexpr const char *Call = "ChoosePixelFormat";
    if (!Dc)
        return Failure(0, Call, NoDeviceContext);
    if (!Request)
        return Failure(0, Call, "no request");
    if (!Supported(*Request))
        return Failure(0, Call,
                       "only RGBA formats of the main plane that draw to a window with OpenGL "
                       "are supported");
    if (Dc->Window->OpenGL)
        return Failure(0, Call, HasPixelFormat);
    if (Dc->Candidate)
        SDL_DestroyWindow(Dc->Candidate);
    Dc->Candidate = nullptr;
    const TFormResource &Resource = ResourceOf(*Dc->Window->Form);
    if (AsksForOtherFormat(Resource)) {
        ApplyRequest(*Request);
        ApplyResourceRequest(Resource);
        Dc->Candidate = CreateOpenGLTwin(*Dc->Window);
        if (!Dc->Candidate)
            NoteFormatFallback(Resource, SDL_GetError());
    }
    if (!Dc->Candidate) {
        ApplyRequest(*Request);
        Dc->Candidate = CreateOpenGLTwin(*Dc->Window);
    }
    return Dc->Candidate ? 1 : Failure(0, Call, SDL_GetError());
}

BOOL SetPixelFormat(HDC Dc, int Index, const PIXELFORMATDESCRIPTOR *) {
    constexpr const char *Call = "SetPixelFormat";
    if (!Dc)
        return Failure(FALSE, Call, NoDeviceContext);
    // A window takes one pixel format for its whole life.
    if (Dc->Window->OpenGL)
        return Failure(FALSE, Call, HasPixelFormat);
    if (!Dc->Candidate || Index != 1)
        return Failure(FALSE, Call,
                       std::to_string(Index) +
                           " is no format that ChoosePixelFormat gave this device context");
    AdoptOpenGLTwin(*Dc->Window, Dc->Candidate);
    Dc->Candidate = nullptr;
    return TRUE;
}

HGLRC wglCreateContext(HDC Dc) {
    constexpr const char *Call = "wglCreateContext";
    if (!Dc)
        return Failure<HGLRC>(nullptr, Call, NoDeviceContext);
    if (!Dc->Window->OpenGL)
        return Failure<HGLRC>(nullptr, Call, NoPixelFormat);
    // SDL makes a new context current; a new WGL context is not, so the previous one returns.
    SDL_Window *PreviousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext Previous = SDL_GL_GetCurrentContext();
    SDL_GLContext Gl = SDL_GL_CreateContext(Dc->Window->Sdl);
    if (!Gl)
        return Failure<HGLRC>(nullptr, Call, SDL_GetError());
    SDL_GL_MakeCurrent(PreviousWindow, Previous);
    auto *Context = new TavrixRenderContext;
    Context->Gl = Gl;
    return Context;
}

namespace {
HGLRC GCurrent = nullptr;

// A frame never waits for the display unless the resource asks for it; drivers that cannot
// say so are left alone, and a request they refuse falls back to that. Then the window's
// format is read back from the context just made current.
void SetSwapIntervalAndReadFormat(TavrixWindow &Window) {
    const int Asked = ResourceOf(*Window.Form).SwapInterval;
    if (Asked == 0) {
        SDL_GL_SetSwapInterval(0);
    } else if (SDL_GL_SetSwapInterval(Asked) != 0) {
        NoteSwapIntervalFallback(Asked, SDL_GetError());
        SDL_GL_SetSwapInterval(0);
    }
    Window.Obtained = ReadBackPixelFormat();
    Window.Obtained.SwapInterval = SDL_GL_GetSwapInterval();
}
} // namespace

BOOL wglMakeCurrent(HDC Dc, HGLRC Context) {
    constexpr const char *Call = "wglMakeCurrent";
    if (!Context) {
        GCurrent = nullptr;
        // Before the first window SDL may not even be loaded; nothing is current then.
        if (!SdlLoaded())
            return Failure(FALSE, Call, "the video has not started");
        return SDL_GL_MakeCurrent(nullptr, nullptr) == 0 ? TRUE
                                                         : Failure(FALSE, Call, SDL_GetError());
    }
    if (MakeCurrentFails())
        return Failure(FALSE, Call, "refused, as TavrixTesting::FailMakeCurrent asked");
    if (!Dc)
        return Failure(FALSE, Call, NoDeviceContext);
    if (!Dc->Window->OpenGL)
        return Failure(FALSE, Call, NoPixelFormat);
    if (SDL_GL_MakeCurrent(Dc->Window->Sdl, Context->Gl) != 0)
        return Failure(FALSE, Call, SDL_GetError());
    GCurrent = Context;
    if (!Context->SwapIntervalSet) {
        SetSwapIntervalAndReadFormat(*Dc->Window);
        Context->SwapIntervalSet = true;
    }
    return TRUE;
}

BOOL wglDeleteContext(HGLRC Context) {
    if (!Context)
        return Failure(FALSE, "wglDeleteContext", "no context");
    SDL_GL_DeleteContext(Context->Gl);
    if (GCurrent == Context)
        GCurrent = nullptr;
    delete Context;
    return TRUE;
}

HGLRC wglGetCurrentContext() {
    return GCurrent;
}

BOOL SwapBuffers(HDC Dc) {
    if (!Dc)
        return Failure(FALSE, "SwapBuffers", NoDeviceContext);
    if (!Dc->Window->OpenGL)
        return Failure(FALSE, "SwapBuffers", NoPixelFormat);
    BeforeSwap();
    SDL_GL_SwapWindow(Dc->Window->Sdl);
    return TRUE;
}

void PostQuitMessage(int) {
    PostQuit();
}

// Maximise and restore also show a hidden window, as on Win32. Neither raises a system command:
// only the window manager's own maximise and restore do. Under a window manager the new size
// usually comes after the call has returned, as a WM_SIZE of its own.
BOOL ShowWindow(HWND Window, int Command) {
    if (!Window)
        return Failure(FALSE, "ShowWindow", "no window");
    const bool WasVisible = (SDL_GetWindowFlags(Window->Sdl) & SDL_WINDOW_SHOWN) != 0;
    if (Command == SW_HIDE) {
        SDL_HideWindow(Window->Sdl);
        return WasVisible ? TRUE : FALSE;
    }
    if (!WasVisible)
        ShowFormWindow(Window);
    if (Command == SW_SHOWMAXIMIZED) {
        ExpectOwnStateChange(*Window, true);
        SDL_MaximizeWindow(Window->Sdl);
    } else if (Command == SW_RESTORE) {
        ExpectOwnStateChange(*Window, false);
        SDL_RestoreWindow(Window->Sdl);
    }
    return WasVisible ? TRUE : FALSE;
}

int MessageBoxA(HWND Owner, const char *Text, const char *Caption, UINT Type) {
    RunMessageBox({Owner, Caption ? Caption : "", Text ? Text : "", Type});
    return IDOK;
}

} // namespace Names
} // namespace Tavrix
