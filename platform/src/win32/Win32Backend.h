// The Win32 backend's own interface: what the backend keeps for a form's window and what its
// files share. Only the files in this folder include it.
//
// Supported: Windows 7 and later, and Wine. Forms are top-level windows of one class (CS_OWNDC
// for OpenGL, double clicks on) whose messages reach the form's hook; timers are thread timers
// of the UI thread; message boxes are the system's own (MessageBoxW). All text is UTF-8 on our
// side and UTF-16 towards the system. Not supported: child windows, menus, text input
// (WM_CHAR), per-monitor DPI scaling, the system's large pages.
#pragma once

#include "../Backend.h"

#include <string>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// What the backend keeps for a form's window, in the window's GWLP_USERDATA.
struct TFormWindow {
    TCustomForm *Form = nullptr;
    bool Created = false; // CreateWindowExW has returned: from now on messages reach the hook
    int ReportedWidth = 0, ReportedHeight = 0; // the client size last told through WM_SIZE
    std::optional<std::pair<int, int>> SizeOverride;
    WPARAM Buttons = 0; // MK_ flags of the buttons held, for the mouse capture during a drag
    double WheelX = 0, WheelY = 0; // the part of a notch that touchpad steps have added up to
    bool FormatRead = false;       // a context has been made current on the window
    TPixelFormat Obtained;         // read back then
};

// The form window behind the handle; null for any other window and once it is being destroyed.
TFormWindow *FormWindow(HWND Window);

// UTF-8 and UTF-16 (Unicode.cpp); text that is not valid UTF-8 gets U+FFFD in its place.
std::wstring Wide(const AnsiString &Text);
AnsiString Utf8(const std::wstring &Text);
// GetLastError's code and the system's words for it, for a call that has just failed.
AnsiString LastErrorText();

// An exception thrown where the system called us (a window procedure, a timer's callback)
// cannot pass the system's frames. Inside a catch there, HandleOrKeepException handles it at
// its message where the loop running does (HandleDispatchException), right there, so that it
// is handled inside the system's own loops too (a box's, a drag of the window's frame); what is
// left to throw on is kept: KeepException keeps the first one (inside a catch), and RethrowKept
// throws it once the system's call has returned (EventLoop.cpp).
void HandleOrKeepException();
void KeepException();
void RethrowKept();

// The modal box, or the test hook's answer to it (MessageBox.cpp): the button that dismissed
// it (IDOK), or 0 when no box could be shown.
int ShowBox(const TavrixTesting::TShownBox &Box);

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
