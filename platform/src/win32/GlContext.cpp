// The system's pixel-format, context and swap calls with the layer's part: the failure's cause
// for LastPlatformError, the testing hooks, and the form resource's pixel-format request:
// depth and stencil bits through the system's ChoosePixelFormat, samples through
// WGL_ARB_pixel_format, whose function a context of a dummy window gives; where these cannot
// give what is asked, the view form's own request.
#include "Win32Backend.h"

#include <GL/wglext.h>

#include <algorithm>
#include <string>

// Below, the names are the system's functions again; ours are qualified.
#undef ChoosePixelFormat
#undef SetPixelFormat
#undef wglCreateContext
#undef wglMakeCurrent
#undef SwapBuffers

namespace Tavrix {
namespace Win32 {

using namespace TavrixDetail;

namespace {

// An extension's function of the current context, or null.
template <class Function> Function ExtensionFunction(const char *Name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::wglGetProcAddress(Name)));
}

// The form window behind a device context, or null for a window that is no form's.
TFormWindow *FormWindowOf(HDC Dc) {
    return Dc ? FormWindow(WindowFromDC(Dc)) : nullptr;
}

BYTE Bits(int Count) {
    return static_cast<BYTE>(std::clamp(Count, 0, 255));
}

// The format closest to the request with the resource's depth and stencil bits, if it has at
// least as many; 0 with the reason otherwise.
int ChooseDeeperFormat(HDC Dc, const PIXELFORMATDESCRIPTOR &Request, const TFormResource &Resource,
                       AnsiString &Why) {
    PIXELFORMATDESCRIPTOR Asked = Request;
    Asked.cDepthBits = Bits(Resource.DepthBits);
    Asked.cStencilBits = Bits(Resource.StencilBits);
    const int Index = ::ChoosePixelFormat(Dc, &Asked);
    PIXELFORMATDESCRIPTOR Found{};
    if (!Index || !DescribePixelFormat(Dc, Index, sizeof Found, &Found)) {
        Why = LastErrorText();
        return 0;
    }
    if (Found.cDepthBits < Resource.DepthBits || Found.cStencilBits < Resource.StencilBits) {
        Why = "the closest format has " + std::to_string(Found.cDepthBits) + " depth and " +
              std::to_string(Found.cStencilBits) + " stencil bits";
        return 0;
    }
    return Index;
}

// A hidden window with the request's format and a context made current on it, for the
// extension functions that only a current context gives; the previous context is current
// again when it goes.
class TDummyContext {
public:
    explicit TDummyContext(const PIXELFORMATDESCRIPTOR &Request)
        : FPreviousDc(::wglGetCurrentDC()), FPrevious(::wglGetCurrentContext()) {
        FWindow = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        FDc = FWindow ? GetDC(FWindow) : nullptr;
        const int Index = FDc ? ::ChoosePixelFormat(FDc, &Request) : 0;
        if (Index && ::SetPixelFormat(FDc, Index, &Request))
            FContext = ::wglCreateContext(FDc);
        FCurrent = FContext && ::wglMakeCurrent(FDc, FContext);
        if (!FCurrent)
            FWhy = LastErrorText();
    }
    ~TDummyContext() {
        if (FCurrent)
            ::wglMakeCurrent(FPreviousDc, FPrevious);
        if (FContext)
            ::wglDeleteContext(FContext);
        if (FDc)
            ReleaseDC(FWindow, FDc);
        if (FWindow)
            DestroyWindow(FWindow);
    }
    TDummyContext(const TDummyContext &) = delete;
    TDummyContext &operator=(const TDummyContext &) = delete;

    // Whether the context is current; the system's words when it is not.
    bool Current() const { return FCurrent; }
    const AnsiString &Why() const { return FWhy; }

private:
    HDC FPreviousDc;
    HGLRC FPrevious;
    HWND FWindow = nullptr;
    HDC FDc = nullptr;
    HGLRC FContext = nullptr;
    bool FCurrent = false;
    AnsiString FWhy;
};

// A format with the request's colour and buffers and the resource's depth, stencil and
// samples, through WGL_ARB_pixel_format; 0 with the reason when there is none.
int ChooseMultisampledFormat(HDC Dc, const PIXELFORMATDESCRIPTOR &Request,
                             const TFormResource &Resource, AnsiString &Why) {
    const TDummyContext Dummy(Request);
    if (!Dummy.Current()) {
        Why = "no context to ask WGL_ARB_pixel_format through: " + Dummy.Why();
        return 0;
    }
    const auto Choose =
        ExtensionFunction<PFNWGLCHOOSEPIXELFORMATARBPROC>("wglChoosePixelFormatARB");
    if (!Choose) {
        Why = "WGL_ARB_pixel_format is missing";
        return 0;
    }
    const int Attributes[] = {WGL_DRAW_TO_WINDOW_ARB,
                              GL_TRUE,
                              WGL_SUPPORT_OPENGL_ARB,
                              GL_TRUE,
                              WGL_DOUBLE_BUFFER_ARB,
                              (Request.dwFlags & PFD_DOUBLEBUFFER) ? GL_TRUE : GL_FALSE,
                              WGL_PIXEL_TYPE_ARB,
                              WGL_TYPE_RGBA_ARB,
                              WGL_COLOR_BITS_ARB,
                              Request.cColorBits,
                              WGL_DEPTH_BITS_ARB,
                              Resource.DepthBits,
                              WGL_STENCIL_BITS_ARB,
                              Resource.StencilBits,
                              WGL_SAMPLE_BUFFERS_ARB,
                              GL_TRUE,
                              WGL_SAMPLES_ARB,
                              Resource.Samples,
                              0};
    int Index = 0;
    UINT Found = 0;
    if (!Choose(Dc, Attributes, nullptr, 1, &Index, &Found) || Found == 0) {
        Why = "no format has them";
        return 0;
    }
    return Index;
}

// The format of the resource's request, or 0 with the reason.
int ChooseRequestedFormat(HDC Dc, const PIXELFORMATDESCRIPTOR &Request,
                          const TFormResource &Resource, AnsiString &Why) {
    return Resource.Samples > 0 ? ChooseMultisampledFormat(Dc, Request, Resource, Why)
                                : ChooseDeeperFormat(Dc, Request, Resource, Why);
}

// The swap interval the resource asks for, where it asks one (0 leaves the driver's own), and
// the window's format read back from the context just made current.
void SetSwapIntervalAndReadFormat(TFormWindow &Data) {
    const int Asked = ResourceOf(*Data.Form).SwapInterval;
    const auto Set = ExtensionFunction<PFNWGLSWAPINTERVALEXTPROC>("wglSwapIntervalEXT");
    const auto Get = ExtensionFunction<PFNWGLGETSWAPINTERVALEXTPROC>("wglGetSwapIntervalEXT");
    if (Asked != 0 && !Set)
        NoteSwapIntervalFallback(Asked, "WGL_EXT_swap_control is missing");
    else if (Asked != 0 && !Set(Asked))
        NoteSwapIntervalFallback(Asked, LastErrorText());
    Data.Obtained = ReadBackPixelFormat();
    Data.Obtained.SwapInterval = Get ? Get() : 0;
}

} // namespace

int ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR *Request) {
    const TFormWindow *Form = FormWindowOf(Dc);
    if (Form && Request && AsksForOtherFormat(ResourceOf(*Form->Form))) {
        const TFormResource &Resource = ResourceOf(*Form->Form);
        AnsiString Why;
        if (const int Index = ChooseRequestedFormat(Dc, *Request, Resource, Why))
            return Index;
        NoteFormatFallback(Resource, Why);
    }
    const int Index = ::ChoosePixelFormat(Dc, Request);
    return Index ? Index : Failure(0, "ChoosePixelFormat", LastErrorText());
}

BOOL SetPixelFormat(HDC Dc, int Index, const PIXELFORMATDESCRIPTOR *Request) {
    return ::SetPixelFormat(Dc, Index, Request) ? TRUE
                                                : Failure(FALSE, "SetPixelFormat", LastErrorText());
}

HGLRC wglCreateContext(HDC Dc) {
    const HGLRC Context = ::wglCreateContext(Dc);
    return Context ? Context : Failure<HGLRC>(nullptr, "wglCreateContext", LastErrorText());
}

BOOL wglMakeCurrent(HDC Dc, HGLRC Context) {
    CountMakeCurrent();
    if (Context && MakeCurrentFails())
        return Failure(FALSE, "wglMakeCurrent", "refused, as TavrixTesting::FailMakeCurrent asked");
    if (!::wglMakeCurrent(Dc, Context))
        return Failure(FALSE, "wglMakeCurrent", LastErrorText());
    if (TFormWindow *Form = Context ? FormWindowOf(Dc) : nullptr; Form && !Form->FormatRead) {
        SetSwapIntervalAndReadFormat(*Form);
        Form->FormatRead = true;
    }
    return TRUE;
}

BOOL SwapBuffers(HDC Dc) {
    if (!Dc)
        return Failure(FALSE, "SwapBuffers", "no device context");
    BeforeSwap();
    return ::SwapBuffers(Dc) ? TRUE : Failure(FALSE, "SwapBuffers", LastErrorText());
}

} // namespace Win32
} // namespace Tavrix
