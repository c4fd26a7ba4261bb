// Pixel formats, rendering contexts and the window's show commands on SDL's GL layer (GLX on
// X11, EGL on Wayland).
//
// On X11 the visual is fixed when a window is made, so a format is a hidden OpenGL twin of the
// form's window made with the requested attributes (nothing fits when that fails), which then
// takes the place of the plain window. The depth, stencil and sample counts that the form's
// resource asks for go with the request; where no window can be made with them, the request
// alone is tried again.
#include "Sdl2Backend.h"

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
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

} // namespace

std::unique_ptr<TFormatCandidate> TSdl2Backend::ChooseFormat(TavrixWindow &Window,
                                                             const PIXELFORMATDESCRIPTOR &Request) {
    const TSdlWindow &Form = SdlWindow(&Window);
    const TFormResource &Resource = ResourceOf(*Form.Form);
    std::string Why;
    SDL_Window *const Twin = FindFormatWithFallback<SDL_Window *>(
        Resource, Why, [&](const TFormResource *Asked, std::string &Cause) {
            ApplyRequest(Request);
            if (Asked)
                ApplyResourceRequest(*Asked);
            SDL_Window *Made = CreateOpenGLTwin(Form);
            if (!Made)
                Cause = SDL_GetError();
            return Made;
        });
    if (!Twin)
        return Failure<std::unique_ptr<TFormatCandidate>>(nullptr, "ChoosePixelFormat", Why);
    return std::make_unique<TSdlTwin>(Twin);
}

void TSdl2Backend::AdoptFormat(TavrixWindow &Window, std::unique_ptr<TFormatCandidate> Format) {
    auto &Twin = static_cast<TSdlTwin &>(*Format);
    AdoptOpenGLTwin(SdlWindow(&Window), Twin.Twin);
    Twin.Twin = nullptr; // the window's now
}

TavrixRenderContext *TSdl2Backend::CreateContext(TavrixWindow &Window) {
    // SDL makes a new context current; a new WGL context is not, so the previous one returns.
    SDL_Window *PreviousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext Previous = SDL_GL_GetCurrentContext();
    SDL_GLContext Gl = SDL_GL_CreateContext(SdlWindow(&Window).Sdl);
    if (!Gl)
        return Failure<TavrixRenderContext *>(nullptr, "wglCreateContext", SDL_GetError());
    SDL_GL_MakeCurrent(PreviousWindow, Previous);
    auto *Context = new TSdlContext;
    Context->Gl = Gl;
    return Context;
}

bool TSdl2Backend::MakeCurrent(TavrixWindow *Window, TavrixRenderContext *Context) {
    // Before the first window SDL may not even be loaded; nothing is current then.
    if (!SdlLoaded())
        return Failure(false, "wglMakeCurrent", "the video has not started");
    const bool Made = Context ? SDL_GL_MakeCurrent(SdlWindow(Window).Sdl,
                                                   static_cast<TSdlContext *>(Context)->Gl) == 0
                              : SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    return Made || Failure(false, "wglMakeCurrent", SDL_GetError());
}

void TSdl2Backend::DeleteContext(TavrixRenderContext *Context) {
    SDL_GL_DeleteContext(static_cast<TSdlContext *>(Context)->Gl);
    delete Context;
}

std::string TSdl2Backend::SetSwapInterval(int Interval) {
    return SDL_GL_SetSwapInterval(Interval) == 0 ? "" : SDL_GetError();
}

int TSdl2Backend::SwapInterval() {
    return SDL_GL_GetSwapInterval();
}

void TSdl2Backend::SwapWindow(TavrixWindow &Window) {
    SDL_GL_SwapWindow(SdlWindow(&Window).Sdl);
}

bool TSdl2Backend::IsShown(TavrixWindow &Window) {
    return (SDL_GetWindowFlags(SdlWindow(&Window).Sdl) & SDL_WINDOW_SHOWN) != 0;
}

void TSdl2Backend::HideWindow(TavrixWindow &Window) {
    SDL_HideWindow(SdlWindow(&Window).Sdl);
}

void TSdl2Backend::MaximizeWindow(TavrixWindow &Window) {
    ExpectOwnStateChange(SdlWindow(&Window), true);
    SDL_MaximizeWindow(SdlWindow(&Window).Sdl);
}

void TSdl2Backend::RestoreWindow(TavrixWindow &Window) {
    ExpectOwnStateChange(SdlWindow(&Window), false);
    SDL_RestoreWindow(SdlWindow(&Window).Sdl);
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
