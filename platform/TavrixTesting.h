// Hooks for tests of programs built on the form library (ours and our users'). None of them is
// reachable from the command line or the environment: a program only gets them by calling them.
#pragma once

#include "TavrixForms.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixTesting {

// A modal box as it is shown: its owner window (null for ShowMessage), title, text and the
// MB_ style it was asked with (MB_OK for ShowMessage).
struct TShownBox {
    HWND Owner = nullptr;
    AnsiString Title;
    AnsiString Text;
    UINT Style = MB_OK;
};

// The same owner, title, text and style.
inline bool operator==(const TShownBox &A, const TShownBox &B) {
    return A.Owner == B.Owner && A.Title == B.Title && A.Text == B.Text && A.Style == B.Style;
}
inline bool operator!=(const TShownBox &A, const TShownBox &B) {
    return !(A == B);
}

// While an answerer is set, every modal box asks it once before its window opens and then on
// each turn of its own message loop; true dismisses the box as the OK button would (a true
// first answer means the window never opens: no display is needed then). Null returns the
// boxes to the user.
using TBoxAnswerer = std::function<bool(const TShownBox &Box)>;
void SetBoxAnswerer(TBoxAnswerer Answerer);

// Makes wglMakeCurrent with a context fail, as a driver could; releasing still works.
void FailMakeCurrent(bool Fail);
// How many times wglMakeCurrent has been called through the layer since the program started,
// releases and refused calls included.
int MakeCurrentCalls();

// Runs just before every buffer swap, while the frame is still in the back buffer (the only
// buffer that reads back reliably on software GL under Xvfb). Null removes it. The frame log
// below has a place of its own and works alongside.
void SetBeforeSwap(std::function<void()> Hook);

// Answers every modal box at once as its OK button would (no window opens) and records it. A
// log is the box answerer from its construction or Install until SetBoxAnswerer or another log
// takes over; destroying it while it answers returns the boxes to the user.
class TBoxLog {
public:
    TBoxLog();
    ~TBoxLog();
    TBoxLog(const TBoxLog &) = delete;
    TBoxLog &operator=(const TBoxLog &) = delete;

    // Makes this log the answerer again.
    void Install();
    // Forgets the boxes recorded so far.
    void Clear();

    std::vector<TShownBox> Shown;  // every box answered, oldest first
    std::vector<AnsiString> Texts; // the same boxes' texts alone
};

// Counts the frames every form swaps and, while Capture is set, reads each one back from the
// back buffer just before its swap. A log counts from its construction or Install until
// another log takes over or it is destroyed; it works alongside SetBeforeSwap's hook (which
// runs first).
class TFrameLog {
public:
    TFrameLog();
    ~TFrameLog();
    TFrameLog(const TFrameLog &) = delete;
    TFrameLog &operator=(const TFrameLog &) = delete;

    // Makes this log the one that counts again.
    void Install();
    // Count 0 and no frame read.
    void Reset();
    // The newest frame's colour at (X, Y), client pixels from the top left, as 0x00BBGGRR;
    // throws Exception outside the frame (and before any frame was read).
    TColor PixelAt(int X, int Y) const;

    int Count = 0;        // frames swapped since construction or Reset
    bool Capture = false; // read every frame back (slower) or only count
    // The newest frame read: the viewport's rectangle at the swap (the view form's is the
    // client area), Width x Height pixels, the top row first, 4 bytes R, G, B, A a pixel.
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgba;
};

// Send a message through the form's hook as real input would, with the modifiers held: during
// the call the form library reports Shift as the modifiers held (OnKeyDown gets it), then the
// real record again. They return the hook's result and draw whatever the hook draws.
//
// A key press: WM_KEYDOWN, or WM_SYSKEYDOWN with ssAlt and not ssCtrl in Shift (and for
// VK_F10); lParam has a repeat count of 1 and, for a system key, the context bit 29. Then, as
// the real loop does, the characters the key types (on the US layout, Caps Lock off), each a
// WM_CHAR (WM_SYSCHAR after a system key) with the key-down's lParam: 'a' for 'A', 'A' with
// Shift, 0x01 with Ctrl, '\r' for VK_RETURN, none for VK_F1. The form must outlive its handlers.
// Returns the key message's result.
LRESULT SendKey(TCustomForm &Form, WORD Key, TShiftState Shift = TShiftState());
// WM_MOUSEMOVE or a button message at the client point (X, Y), each from -32768 to 32767
// (negative ones as Win32's two's-complement words); wParam is Buttons (only MK_LBUTTON,
// MK_RBUTTON, MK_MBUTTON) with MK_SHIFT and MK_CONTROL from Shift. Throws Exception for other
// messages or flags.
LRESULT SendMouse(TCustomForm &Form, UINT Msg, int X, int Y, WPARAM Buttons = 0,
                  TShiftState Shift = TShiftState());
// WM_MOUSEWHEEL or WM_MOUSEHWHEEL at the screen point (X, Y): Delta from -32768 to 32767,
// WHEEL_DELTA a notch, positive away from the user or to the right; the flags as for
// SendMouse. Throws Exception for other messages or flags.
LRESULT SendWheel(TCustomForm &Form, UINT Msg, int Delta, int X, int Y, WPARAM Buttons = 0,
                  TShiftState Shift = TShiftState());

#ifndef _WIN32
// WM_DROPFILES through the form's hook for the files of a text/uri-list, as an X11 or Wayland
// source gives it, decoded and bounded as a real drop's, at the client point (X, Y); nothing
// (0) when the list names no local file or is larger than a drop's list may be. Not on
// Windows, whose drops are the system's. Returns the hook's result.
LRESULT SendDroppedUriList(TCustomForm &Form, const std::string &UriList, int X, int Y);
#endif
// Queues real wheel events for the form's window in the window system's queue, as a wheel or a
// touchpad sends them, one a step: Notches in wheel notches (1 is one notch; a touchpad's
// steps are fractions), positive away from the user (WM_MOUSEWHEEL) or to the right
// (WM_MOUSEHWHEEL). Flipped marks them as a "natural scrolling" device reports them, meaning
// the other way. The loop handles them on its next turns. Throws Exception for other messages
// and without the form's window.
void PushWheelSteps(TCustomForm &Form, UINT Msg, const std::vector<float> &Notches,
                    bool Flipped = false);

// Reports this client size for the form instead of its window's (X11 windows cannot be empty).
void OverrideClientSize(TCustomForm &Form, int Width, int Height);
void ClearClientSizeOverride(TCustomForm &Form);

// Chooses the SDL video driver ("x11", "wayland", "offscreen") before Application->Initialize;
// Windows has one window system, and the name is ignored there.
void UseVideoDriver(const char *Name);

// Runs the real message loop (waiting, timers, paints) until `Done` answers true or the time
// is up; true when `Done` ended it. What a handler throws meanwhile leaves it, for the test to
// see (Application's own loops handle it at its message instead).
bool RunUntil(const std::function<bool()> &Done, std::chrono::milliseconds Timeout);

// Drops a quit message that a destroyed form left behind, so that a later loop runs.
void ClearQuitMessage();

// The window-system id of the form's window (the X11 window for xdotool, the HWND's value on
// Windows), 0 without one.
unsigned long NativeWindowId(TCustomForm &Form);

} // namespace TavrixTesting
} // namespace Names
} // namespace Tavrix

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
