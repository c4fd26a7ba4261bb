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
