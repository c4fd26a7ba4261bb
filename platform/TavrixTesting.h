// Hooks for tests of programs built on the form library (ours and our users'). None of them is
// reachable from the command line or the environment: a program only gets them by calling them.
#pragma once

#include "TavrixForms.h"

#include <chrono>
#include <functional>

namespace TavrixTesting {

// A modal box as it is shown: its owner window (null for ShowMessage), title, text and the
// MB_ style it was asked with (MB_OK for ShowMessage).
struct TShownBox {
    HWND Owner = nullptr;
    AnsiString Title;
    AnsiString Text;
    UINT Style = MB_OK;
};

// While an answerer is set, every modal box asks it once before its window opens and then on
// each turn of its own message loop; true dismisses the box as the OK button would (a true
// first answer means the window never opens: no display is needed then). Null returns the
// boxes to the user.
using TBoxAnswerer = std::function<bool(const TShownBox &Box)>;
void SetBoxAnswerer(TBoxAnswerer Answerer);

// Makes wglMakeCurrent with a context fail, as a driver could; releasing still works.
void FailMakeCurrent(bool Fail);

// Runs just before every buffer swap, while the frame is still in the back buffer (the only
// buffer that reads back reliably on software GL under Xvfb). Null removes it.
void SetBeforeSwap(std::function<void()> Hook);

// Reports this client size for the form instead of its window's (X11 windows cannot be empty).
void OverrideClientSize(TCustomForm &Form, int Width, int Height);
void ClearClientSizeOverride(TCustomForm &Form);

// Chooses the SDL video driver ("x11", "offscreen") before Application->Initialize.
void UseVideoDriver(const char *Name);

// Runs the real message loop (waiting, timers, paints) until `Done` answers true or the time
// is up; true when `Done` ended it.
bool RunUntil(const std::function<bool()> &Done, std::chrono::milliseconds Timeout);

// Drops a quit message that a destroyed form left behind, so that a later loop runs.
void ClearQuitMessage();

// The window-system id of the form's window (the X11 window for xdotool), 0 without one.
unsigned long NativeWindowId(TCustomForm &Form);

} // namespace TavrixTesting
