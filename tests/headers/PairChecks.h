// Included last by each generated pair of headers.
#pragma once

static_assert(TRUE == 1 && FALSE == 0, "TRUE and FALSE keep their values whoever defined them");

#ifdef TAVRIX_NO_GLOBAL_NAMES
// The names stay in their namespace: a program's own names of the same spelling are its own.
struct Exception {};
using TColor = float;
inline TColor OwnNames() {
    Exception Own;
    (void)Own;
    return 0.5f;
}
inline Tavrix::BOOL HasWindow(Tavrix::HWND Handle) {
    return Handle ? TRUE : FALSE;
}
// Messages and key codes read the same on every platform under a local using-directive.
inline bool IsF1Down(Tavrix::UINT Msg, Tavrix::WPARAM Key) {
    using namespace Tavrix::Names;
    return Msg == WM_KEYDOWN && Key == VK_F1;
}
#else
// The platform's names work unqualified next to the system's.
inline BOOL HasWindow(HWND Handle) {
    return Handle ? TRUE : FALSE;
}
#endif

// A program's own members named as the system's calls that the layer wraps compile on every
// system: the layer's macros are only for its own sources and programs that ask for them.
struct TOwnWindow {
    int ChoosePixelFormat() { return 1; }
    int SetPixelFormat() { return 2; }
    int wglCreateContext() { return 3; }
    int wglMakeCurrent() { return 4; }
    int SwapBuffers() { return 5; }
    int PostQuitMessage() { return 6; }
    int MessageBoxA() { return 7; }
};
inline int OwnCalls(TOwnWindow &Window) {
    return Window.ChoosePixelFormat() + Window.SetPixelFormat() + Window.wglCreateContext() +
           Window.wglMakeCurrent() + Window.SwapBuffers() + Window.PostQuitMessage() +
           Window.MessageBoxA();
}
