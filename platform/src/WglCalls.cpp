// The WGL calls of TavrixWin32.h and the window calls beside them, where the system has none:
// device contexts, pixel formats and rendering contexts over the backend's own GL layer (GLX,
// EGL through SDL).
//
// The visual of an X window is fixed when the window is made, so the backend's ChooseFormat
// finds a format (nothing fits when that fails) and SetPixelFormat has the window take it,
// which may put a new window in the place of the plain one. Nobody sees that: the window is
// still hidden while the form sets itself up.
#include "Backend.h"

#include <string>

namespace Tavrix {
inline namespace Names {

using namespace TavrixDetail;

namespace {
constexpr const char *NoDeviceContext = "no device context";
constexpr const char *NoPixelFormat = "the window has no pixel format";
constexpr const char *HasPixelFormat = "the window has its pixel format already";

bool Supported(const PIXELFORMATDESCRIPTOR &Request) {
    return (Request.dwFlags & PFD_DRAW_TO_WINDOW) && (Request.dwFlags & PFD_SUPPORT_OPENGL) &&
           Request.iPixelType == PFD_TYPE_RGBA && Request.iLayerType == PFD_MAIN_PLANE;
}

HGLRC GCurrent = nullptr;

// A frame never waits for the display unless the resource asks for it; drivers that cannot
// say so are left alone, and a request they refuse falls back to that. Then the window's
// format is read back from the context just made current.
void SetSwapIntervalAndReadFormat(TavrixWindow &Window) {
    TWglBackend &Gl = WglBackend();
    const int Asked = ResourceOf(*Window.Form).SwapInterval;
    if (Asked == 0) {
        Gl.SetSwapInterval(0);
    } else if (const std::string Why = Gl.SetSwapInterval(Asked); !Why.empty()) {
        NoteSwapIntervalFallback(Asked, Why);
        Gl.SetSwapInterval(0);
    }
    Window.Obtained = ReadBackPixelFormat();
    Window.Obtained.SwapInterval = Gl.SwapInterval();
}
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
    delete Dc;
    return 1;
}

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
    Dc->Candidate.reset();
    Dc->Candidate = WglBackend().ChooseFormat(*Dc->Window, *Request);
    return Dc->Candidate ? 1 : 0; // the backend has recorded why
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
    WglBackend().AdoptFormat(*Dc->Window, std::move(Dc->Candidate));
    return TRUE;
}

HGLRC wglCreateContext(HDC Dc) {
    constexpr const char *Call = "wglCreateContext";
    if (!Dc)
        return Failure<HGLRC>(nullptr, Call, NoDeviceContext);
    if (!Dc->Window->OpenGL)
        return Failure<HGLRC>(nullptr, Call, NoPixelFormat);
    return WglBackend().CreateContext(*Dc->Window); // null: the backend has recorded why
}

BOOL wglMakeCurrent(HDC Dc, HGLRC Context) {
    constexpr const char *Call = "wglMakeCurrent";
    CountMakeCurrent();
    if (!Context) {
        GCurrent = nullptr;
        return WglBackend().MakeCurrent(nullptr, nullptr) ? TRUE : FALSE;
    }
    if (MakeCurrentFails())
        return Failure(FALSE, Call, "refused, as TavrixTesting::FailMakeCurrent asked");
    if (!Dc)
        return Failure(FALSE, Call, NoDeviceContext);
    if (!Dc->Window->OpenGL)
        return Failure(FALSE, Call, NoPixelFormat);
    if (!WglBackend().MakeCurrent(Dc->Window, Context))
        return FALSE; // the backend has recorded why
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
    WglBackend().DeleteContext(Context);
    if (GCurrent == Context)
        GCurrent = nullptr;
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
    WglBackend().SwapWindow(*Dc->Window);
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
    TWglBackend &Backend = WglBackend();
    const bool WasVisible = Backend.IsShown(*Window);
    if (Command == SW_HIDE) {
        Backend.HideWindow(*Window);
        return WasVisible ? TRUE : FALSE;
    }
    if (!WasVisible)
        Backend.ShowFormWindow(Window);
    if (Command == SW_SHOWMAXIMIZED)
        Backend.MaximizeWindow(*Window);
    else if (Command == SW_RESTORE)
        Backend.RestoreWindow(*Window);
    return WasVisible ? TRUE : FALSE;
}

int MessageBoxA(HWND Owner, const char *Text, const char *Caption, UINT Type) {
    Backend().RunMessageBox({Owner, Caption ? Caption : "", Text ? Text : "", Type});
    return IDOK;
}

} // namespace Names
} // namespace Tavrix
