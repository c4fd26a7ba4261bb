// Internal interface between the form library and its backend. Nothing outside platform/
// includes this header. It names no type of a backend's own libraries: the shared files build
// the same for every backend, and each backend keeps its native types in its own header.
//
// The shared files (platform/src):
//   Application.cpp   the application object, quit and modal blocking, handlers' exceptions,
//                     the timer component
//   Forms.cpp         components, forms, the form resource and the base message handling
//   Messages.cpp      message parameters as Win32 packs them, the modifiers a test sends, the
//                     cause of the last failure
//   Graphics.cpp      TBitmap, the BMP reader, TRegularFile's reads
//   BackBuffer.cpp    the frame's pixels read back before the swap
//   Text.cpp          FloatToStr and ExtractFileExt
//   PixelFormat.cpp   the resource's pixel-format request, its fallback notice, the read-back
//   Testing.cpp       the testing header: box answerer, before-swap hook, logs, sent input
//   Scale.cpp         logical and device pixels, the scale of a DPI value
// The SDL2 backend (platform/src/sdl2, its header Sdl2Backend.h):
//   SdlCalls.h        the SDL calls the backend makes, each through the table of the loaded
//                     library under SDL's own name
//   SdlLibrary.cpp    libSDL2 loaded when the video starts, not with the program; the table's
//                     calls found in it
//   Sdl2Backend.cpp   video start-up, form windows, SDL events mapped to window messages, the
//                     exposes that a driver does not report
//   Keys.cpp          virtual-key codes, system keys and the characters of key presses
//   EventLoop.cpp     one turn of the loop, with the timers that live inside it
//   System.cpp        the user's locale, the program's name, memory advice
//   RegularFile.cpp   TRegularFile: the open that cannot block, reads by the descriptor
//   X11Window.cpp     what needs Xlib itself: window ids, titles, the connection's wait, errors,
//                     Xft.dpi
//   WaylandWindow.cpp SDL's own Wayland driver: the wait, own state changes, the lost
//                     compositor
//   Win32Calls.cpp    device contexts, pixel formats, rendering contexts, ShowWindow, MessageBoxA
//   MessageBox.cpp    modal message boxes drawn with SDL2_ttf
//   Scale.cpp         the window's scale: SDL's on Wayland, Xft.dpi's on X11, applied to sizes,
//                     places and mouse positions
// The Win32 backend (platform/src/win32, its header Win32Backend.h):
//   Win32Backend.cpp  the window class, form windows, the window procedure's messages
//   EventLoop.cpp     one turn of the loop, the thread timers
//   System.cpp        the user's locale and the program's name
//   RegularFile.cpp   TRegularFile: the open that cannot block, reads by the handle
//   Unicode.cpp       UTF-8 and UTF-16, GetLastError's words
//   Win32Calls.cpp    the system's pixel-format, context, swap and message-box calls with ours
//   MessageBox.cpp    the system's modal message boxes, answered by the test hook
//   Scale.cpp         per-monitor DPI awareness, the window's DPI, WM_DPICHANGED
#pragma once

#include "TavrixForms.h"
#include "TavrixTesting.h"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

using Clock = std::chrono::steady_clock;

// --- What every backend provides ----------------------------------------------------------

// Video: the connection to the display.
bool VideoReady();
void StartVideo(); // throws Exception when no display is reachable
void StopVideo();
void UseVideoDriver(const char *Name);

// Form windows. A new window is hidden; Width and Height are the form's outer size, or its
// client size in a dimension where the resource gives one, which the window then has exactly
// (once the window manager's frame has arrived, the outer size with the frame is told through
// SetOuterSize). Its messages go to the form through DeliverMessage.
HWND CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                      const AnsiString &Caption);
void DestroyFormWindow(HWND Window); // null: nothing
void ShowFormWindow(HWND Window);
// The client size in pixels, or the size a test put in its place.
void ClientSize(HWND Window, int &Width, int &Height);
void SetWindowCaption(HWND Window, const AnsiString &Caption);
// Device pixels per logical pixel of the window (1 at 96 DPI); every size, place and mouse
// position the layer passes between the form and the window system is logical.
double WindowScale(HWND Window);
// The window's drawable in device pixels (a test's client size times the scale in its place).
void DrawableSize(HWND Window, int &Width, int &Height);
// Puts a size in the place of the real client size, or the real one back for nullopt.
void OverrideClientSize(HWND Window, std::optional<std::pair<int, int>> Size);
// The window's pixel format as read back when a context was first made current on it; all 0
// before.
TPixelFormat ObtainedPixelFormat(HWND Window);
// The window system's own id of the window (an X window id, an HWND's value), 0 where there
// is none.
unsigned long NativeWindowId(HWND Window);
// Queues real wheel events for the window, one a step (TavrixTesting::PushWheelSteps).
void PushWheelSteps(HWND Window, bool Horizontal, const std::vector<float> &Notches, bool Flipped);

// The modifiers held as of the event being handled, or the set a test sends its message with
// (InjectedModifiers first).
TShiftState HeldModifiers();
int ScreenWidth();
int ScreenHeight();

// The message loop. A timer runs while Run is true, its interval counted from now.
void ScheduleTimer(TTimer *Timer, bool Run);
// One turn of the loop: the timers that are due, then the events, waiting no longer than
// until the next timer is due or WaitUntil, whichever comes first.
void RunLoopTurn(Clock::time_point WaitUntil);
// Drops a quit request still waiting in the window system's queue.
void DropQueuedQuit();
// Modal message boxes; answered by the test hook when one is set.
void RunMessageBox(const TavrixTesting::TShownBox &Box);

// Takes the user's locale for the program; returns its decimal separator.
AnsiString AdoptUserLocale();
// The program's name, the title of its message boxes.
AnsiString ProgramTitle();

// --- What the shared part provides --------------------------------------------------------

// The message loop and modal state (Application.cpp, Forms.cpp).
void DeliverMessage(TCustomForm &Form, TMessage &Message);
// The resource of the class the form was made as (Forms.cpp).
const TFormResource &ResourceOf(const TCustomForm &Form);
// The form's outer size, once the window system has told it for a window made to the
// resource's client size (Forms.cpp).
void SetOuterSize(TCustomForm &Form, int Width, int Height);
bool InputBlocked();
void EnterModal();
void LeaveModal();
// A modal box's time: the forms get no input while it lives, whichever way it ends.
class TModalScope {
public:
    TModalScope() { EnterModal(); }
    ~TModalScope() { LeaveModal(); }
    TModalScope(const TModalScope &) = delete;
    TModalScope &operator=(const TModalScope &) = delete;
};
void PostQuit();
bool QuitPosted();
void ClearQuit();

// Exceptions from the handlers of dispatched messages and timer ticks (Application.cpp). While
// a scope that handles them lives (Application->Run, ProcessMessages, a box's own loop), such an
// exception is handled at its message (HandleDispatchException) and the loop goes on; while one
// that does not lives (the testing header's RunUntil), and outside every scope, it is thrown on
// to the caller of the loop.
class TExceptionsAtMessage {
public:
    explicit TExceptionsAtMessage(bool Handled);
    ~TExceptionsAtMessage();
    TExceptionsAtMessage(const TExceptionsAtMessage &) = delete;
    TExceptionsAtMessage &operator=(const TExceptionsAtMessage &) = delete;

private:
    bool FPrevious;
};
// Only inside a catch: gives the exception being handled to Application->OnException, or to
// ShowException, where the scope handles exceptions at the message; else throws it on.
void HandleDispatchException();
// The line a box or an exception gives on standard error where it cannot be shown: Prefix, ": "
// and the text, its line breaks as spaces (Application.cpp).
void WriteNoticeLine(const AnsiString &Prefix, const AnsiString &Text);

// Message parameters as Win32 packs them, for real input and a test's alike (Messages.cpp).
// The key message: a system key (WM_SYSKEY...) with Alt held (and not Ctrl: Win32's AltGr), and
// F10.
UINT KeyMessage(WORD Key, bool Alt, bool Down);
// A key's lParam: repeat count 1, the scan code, and the Alt, previous-state and release bits.
LPARAM KeyData(unsigned ScanCode, bool Alt, bool Repeat, bool Down);
// MK_SHIFT and MK_CONTROL for the modifiers in the set.
WPARAM ModifierFlags(TShiftState Shift);
// A mouse message's lParam: the point as two 16-bit words, negative ones as two's complement.
LPARAM PointParam(int X, int Y);
// A wheel message's wParam: the MK_ flags and the delta as a signed word.
WPARAM WheelParam(WPARAM Flags, int Delta);

// Adds a wheel step (in notches) to the remainder and takes the whole notches out of it.
// Touchpads scroll in many small steps that a viewer, zooming a step per message, must get as
// whole notches; a step against the remainder's direction starts afresh, so a reversal answers
// at once. Steps that are not finite count for nothing; one step gives at most MaxWheelNotches.
constexpr int MaxWheelNotches = 100;
int WholeNotches(double &Remainder, double Step);
// Delivers the notches one WHEEL_DELTA (signed) at a time through Deliver, which answers
// whether the window is still there: a hook may destroy its form at any notch.
void DeliverWheelNotches(int Notches, const std::function<bool(int Delta)> &Deliver);

// The set of a message a test is sending, if one is being sent (Messages.cpp).
std::optional<TShiftState> InjectedModifiers();
// While it lives, InjectedModifiers reports Shift (a test's message is being sent), or nothing
// again for nullopt (a real event is being handled meanwhile).
class TModifierOverride {
public:
    explicit TModifierOverride(std::optional<TShiftState> Shift);
    ~TModifierOverride();
    TModifierOverride(const TModifierOverride &) = delete;
    TModifierOverride &operator=(const TModifierOverride &) = delete;

private:
    std::optional<TShiftState> FPrevious;
};

// Logical and device pixels (Scale.cpp). A size scales to the nearest whole device pixel and
// back to the nearest logical one, at least 1 where it was; a point's coordinate goes back to
// the logical pixel that holds it (rounded down, negative ones as well).
int DevicePixels(int Logical, double Scale);
int LogicalPixels(int Device, double Scale);
int LogicalCoordinate(int Device, double Scale);
// The scale of a DPI value, 96 being 1; values below 96 (or none) give 1.
double ScaleOfDpi(double Dpi);

// Keeps the cause of a failure for LastPlatformError (Messages.cpp).
void RecordFailure(const AnsiString &Cause);
// Records why Call failed and returns its failure value.
template <class T> T Failure(T Value, const char *Call, const AnsiString &Why) {
    RecordFailure(AnsiString(Call) + ": " + Why);
    return Value;
}
// Throws the exception with the text that LastPlatformError gives as well.
[[noreturn]] void ThrowFailure(const AnsiString &Cause);

// The pixel format beyond the view form's own request (PixelFormat.cpp).
// Whether the resource asks for other depth or stencil bits or samples than the defaults.
bool AsksForOtherFormat(const TFormResource &Resource);
// A request that cannot be met: records the cause and says so in one line on standard error.
void NoteFormatFallback(const TFormResource &Resource, const AnsiString &Why);
void NoteSwapIntervalFallback(int Asked, const AnsiString &Why);
// The depth and stencil bits and samples of the current context (SwapInterval left 0).
TPixelFormat ReadBackPixelFormat();

// Test hooks (Application.cpp, Testing.cpp).
bool MakeCurrentFails();
const TavrixTesting::TBoxAnswerer &BoxAnswerer();
// Runs the before-swap hook and counts (and reads back) the frame for the frame log.
void BeforeSwap();

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
