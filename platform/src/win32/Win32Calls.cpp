// The system's pixel-format, context, swap, quit and message-box calls with the layer's part:
// the failure's cause for LastPlatformError, the testing hooks, the quit flag, UTF-8 text.
#include "Win32Backend.h"

// Below, the names are the system's functions again; ours are qualified.
#undef ChoosePixelFormat
#undef SetPixelFormat
#undef wglCreateContext
#undef wglMakeCurrent
#undef SwapBuffers
#undef PostQuitMessage
#undef MessageBoxA

namespace Tavrix {
namespace Win32 {

using namespace TavrixDetail;

int ChoosePixelFormat(HDC Dc, const PIXELFORMATDESCRIPTOR *Request) {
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
    if (Context && MakeCurrentFails())
        return Failure(FALSE, "wglMakeCurrent", "refused, as TavrixTesting::FailMakeCurrent asked");
    return ::wglMakeCurrent(Dc, Context) ? TRUE : Failure(FALSE, "wglMakeCurrent", LastErrorText());
}

BOOL SwapBuffers(HDC Dc) {
    if (!Dc)
        return Failure(FALSE, "SwapBuffers", "no device context");
    BeforeSwap();
    return ::SwapBuffers(Dc) ? TRUE : Failure(FALSE, "SwapBuffers", LastErrorText());
}

void PostQuitMessage(int ExitCode) {
    PostQuit();
    ::PostQuitMessage(ExitCode);
}

int MessageBoxA(HWND Owner, const char *Text, const char *Caption, UINT Type) {
    return ShowBox({Owner, Caption ? Caption : "", Text ? Text : "", Type});
}

} // namespace Win32
} // namespace Tavrix
