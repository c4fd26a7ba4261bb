// Internal interface between the form library and its backends. Nothing outside platform/
// includes this header. It names no type of a backend's own libraries: the shared files build
// the same for every backend, and each backend keeps its native types in its own header.
// docs/internals.md says how to add a backend.
//
// The shared files (platform/src):
//   Application.cpp   the application object, quit and modal blocking, handlers' exceptions,
//                     the timer component
//   BackendTable.cpp  the run's backend: the drivers tried and the backend of each; the
//                     window state every backend keeps alike
//   Forms.cpp         components, forms, the form resource and the base message handling
//   Messages.cpp      message parameters as Win32 packs them, the modifiers a test sends, the
//                     cause of the last failure
//   BmpReader.cpp     the BMP reader and TBitmap on it
//   RegularFile.cpp   TRegularFile's reads, stopping at the size the file had at its open
//   BackBuffer.cpp    the frame's pixels read back before the swap
//   Text.cpp          FloatToStr and ExtractFileExt, DragQueryFile's copy of a name
//   PixelFormat.cpp   the resource's pixel-format request, its fallback notice, the read-back
//   Drop.cpp          without Win32: dropped files (DragAcceptFiles, the HDROP and its
//                     calls), text/uri-list and file:// URIs decoded, the bounds of a drop
//   Testing.cpp       the testing header: box answerer, before-swap hook, logs, sent input,
//                     the count of make-current calls
//   Scale.cpp         logical and device pixels, the scale of a DPI value and its bounds,
//                     windows and boxes kept to the screen, a shown window fitted to its frame
//   KeyCharacters.cpp the characters of a key-down as TranslateMessage makes them, UTF-16,
//                     from the window system's text or (SendKey) the US layout's
//   Clipboard.cpp     TClipboard over the backend's clipboard: the text made valid UTF-8
//   WglCalls.cpp      without Win32: the WGL calls of TavrixWin32.h, ShowWindow, MessageBoxA
//                     and PostQuitMessage over a TWglBackend
//   DrawnBox.cpp      without Win32: the layout, icon and loop of the boxes a backend draws,
//                     fontconfig loaded at the first box and its table's calls found
//   FontconfigCalls.h the fontconfig calls of the drawn boxes, through the table of the loaded
//                     library under fontconfig's own names
// The system's part without Win32 (platform/src/posix):
//   EventLoop.cpp     one turn of the loop, with the timers that live inside it
//   System.cpp        the user's locale, the program's name, memory advice
//   RegularFile.cpp   TRegularFile: the open that cannot block, reads by the descriptor
//   LoadedLibrary.cpp TLoadedLibrary: a library opened at run time, its calls found by name
//   QuitSignals.cpp   SIGINT and SIGTERM as a quit request, through a pipe that wakes the wait
// The SDL2 backend (platform/src/sdl2, its header Sdl2Backend.h):
//   SdlCalls.h        the SDL calls the backend makes, each through the table of the loaded
//                     library under SDL's own name
//   SdlLibrary.cpp    libSDL2 loaded when the video starts, not with the program; the table's
//                     calls found in it
//   Sdl2Backend.cpp   video start-up, form windows, the backend object
//   Sdl2Events.cpp    the event pump: SDL events mapped to window messages, the windows they go
//                     to, the exposes that a driver does not report, queued wheel steps
//   Drop.cpp          SDL's drop events, gathered into one WM_DROPFILES per drop for windows
//                     that take files
//   GlContext.cpp     pixel formats as OpenGL twins of the window, contexts, swaps, the show
//                     commands
//   Keys.cpp          virtual-key codes, system keys and the characters of key presses
//   X11Window.cpp     SDL's x11 driver: window ids and the connection, over the shared Xlib
//                     helpers
//   WaylandWindow.cpp SDL's own Wayland driver: the wait, own state changes, the lost
//                     compositor
//   MessageBox.cpp    modal message boxes drawn with SDL2_ttf, loaded at the first box with
//                     the table of its calls
//   Scale.cpp         the window's scale: SDL's on Wayland, Xft.dpi's on X11, applied to sizes,
//                     places and mouse positions; the screen that windows are kept to
//   Clipboard.cpp     the clipboard's text through SDL's calls (X11 and Wayland alike)
// The native X11 backend (platform/src/x11, its header X11Backend.h):
//   X11Backend.cpp    the connection and its atoms, form windows and their properties, the
//                     frame fit, the backend object
//   X11Events.cpp     the event pump: X events mapped to window messages, the window manager's
//                     states, double clicks, wheels, quit signals, queued wheel steps
//   Drop.cpp          the XDND protocol (version 5) as a drop target: files of text/uri-list
//   GlContext.cpp     GLX framebuffer configurations, contexts, the swap interval
//   Keys.cpp          virtual-key codes and the characters of key presses, the input method
//   MessageBox.cpp    modal message boxes drawn with Xft, loaded at the first box with the
//                     table of its calls
//   Clipboard.cpp     the CLIPBOARD selection as owner and requestor, INCR both ways
// What both X11 paths share (platform/src/xlib, its header XlibCommon.h):
//   XlibCommon.cpp    UTF-8 titles, Xft.dpi, the wait on the connection, the error handlers and
//                     the lost display
// The headless backend (platform/src/null, its header NullBackend.h):
//   NullBackend.cpp   libEGL loaded when the video starts, Mesa's surfaceless platform, form
//                     windows as sizes, the paints of shown windows, boxes on standard error
//                     (the clipboard, the process's own, is in its header)
//   GlContext.cpp     EGL configurations, a pbuffer of the client size per window, contexts,
//                     the swap
// The Win32 backend (platform/src/win32, its header Win32Backend.h):
//   Win32Backend.cpp  the window class, form windows, the window procedure's messages
//   GlContext.cpp     the system's pixel-format, context and swap calls with ours
//                     (TAVRIX_WIN32_HOOKS)
//   MessageBox.cpp    the system's modal message boxes, answered by the test hook; MessageBoxA
//                     with ours
//   Scale.cpp         per-monitor DPI awareness, the window's DPI, WM_DPICHANGED
//   Drop.cpp          the system's WM_DROPFILES with a logical point, DragQueryFileA in UTF-8
//   Clipboard.cpp     the system's clipboard as CF_UNICODETEXT
// The system's part on Windows (platform/src/windows, beside the backend's header):
//   EventLoop.cpp     one turn of the loop, the thread timers, the system's PostQuitMessage with
//                     the quit flag
//   System.cpp        the user's locale and the program's name
//   RegularFile.cpp   TRegularFile: the open that cannot block, reads by the handle
//   Unicode.cpp       UTF-8 and UTF-16, GetLastError's words
#pragma once

#include "TavrixForms.h"
#include "TavrixTesting.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

using Clock = std::chrono::steady_clock;

// --- What every backend provides ----------------------------------------------------------
//
// A backend is one implementation of TBackend. Which ones a build has is the CMake setting
// TAVRIX_BACKEND; the run uses one of them (BackendTable.cpp), chosen when video starts. Every
// size, place and mouse position the layer passes between the form and the window system is
// logical (1 at 96 DPI); the drawable alone is in device pixels.

// What the backends keep alike for a form's window; each backend's own part derives from it.
struct TWindowState {
    TCustomForm *Form = nullptr;
    int ReportedWidth = 0, ReportedHeight = 0;                 // last client size sent as WM_SIZE
    int ReportedDrawableWidth = 0, ReportedDrawableHeight = 0; // the drawable's then
    std::optional<std::pair<int, int>> SizeOverride;           // a test's client size
    TPixelFormat Obtained;         // read back when a context was first made current on it
    WPARAM Buttons = 0;            // MK_ flags of the buttons held, as the messages so far told
    double WheelX = 0, WheelY = 0; // the parts of a wheel notch scrolled so far, in notches
    bool AcceptsFiles = false;     // DragAcceptFiles: the window takes dropped files
};

class TBackend {
public:
    virtual ~TBackend() = default;
    // The backend's name, as TAVRIX_BACKEND spells it: "x11", "sdl2", "win32".
    virtual const char *Name() const = 0;

    // Video: the connection to the display.
    virtual bool VideoReady() const = 0;
    // Starts video on the driver ("x11", "wayland", "offscreen": the names SDL gives them);
    // returns the empty string when it started, else why not.
    virtual std::string StartDriver(const std::string &Driver) = 0;
    virtual void StopVideo() = 0;

    // Form windows. A new window is hidden; Width and Height are the form's outer size, or its
    // client size in a dimension where the resource gives one, which the window then has
    // exactly (once the window manager's frame has arrived, the outer size with the frame is
    // told through SetOuterSize). Its messages go to the form through DeliverMessage.
    virtual HWND CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                                  const AnsiString &Caption) = 0;
    virtual void DestroyFormWindow(HWND Window) = 0; // null: nothing
    virtual void ShowFormWindow(HWND Window) = 0;
    // The shared state of a form window; null for any other window.
    virtual TWindowState *StateOf(HWND Window) = 0;
    // The real client size in logical pixels.
    virtual void WindowClientSize(HWND Window, int &Width, int &Height) = 0;
    virtual void SetWindowCaption(HWND Window, const AnsiString &Caption) = 0;
    // Device pixels per logical pixel of the window (1 at 96 DPI).
    virtual double WindowScale(HWND Window) = 0;
    // The real drawable in device pixels.
    virtual void WindowDrawableSize(HWND Window, int &Width, int &Height) = 0;
    // The window system's own id of the window (an X window id, an HWND's value), 0 where
    // there is none.
    virtual unsigned long NativeWindowId(HWND Window) = 0;
    // Queues real wheel events for the window, one a step (TavrixTesting::PushWheelSteps).
    virtual void PushWheelSteps(HWND Window, bool Horizontal, const std::vector<float> &Notches,
                                bool Flipped) = 0;

    // The modifiers held as of the event being handled.
    virtual TShiftState RealModifiers() = 0;
    // The desktop in logical pixels; 0 before video starts.
    virtual int ScreenWidth() = 0;
    virtual int ScreenHeight() = 0;

    // Drops a quit request still waiting in the window system's queue.
    virtual void DropQueuedQuit() = 0;
    // A modal message box, answered by the test hook when one is set; its title and text go to
    // standard error as one line where it cannot be shown.
    virtual void RunMessageBox(const TavrixTesting::TShownBox &Box) = 0;
    // The clipboard's text (each backend's Clipboard.cpp), only while video runs. The read
    // takes at most TClipboard::MaxText bytes from another program: over that, or with no
    // answer in time, it records the cause and gives the empty text. The text is as the system
    // gave it; TClipboard makes it valid UTF-8. The write records the cause where it fails.
    virtual AnsiString ClipboardText() = 0;
    virtual void SetClipboardText(const AnsiString &Text) = 0;
    // A test has given the window another client size (OverrideClientSize): a backend whose
    // drawable does not follow a window of the system's makes it anew. Nothing by default.
    virtual void DrawableChanged(HWND) {}
    // The window's AcceptsFiles has changed: the backend tells the window system whether the
    // window takes drops. Nothing by default: the backend takes no drops.
    virtual void AcceptFilesChanged(HWND) {}
};

// The backends of the build, each in its folder: those that TAVRIX_BACKEND names exist.
TBackend &X11Backend();   // x11/
TBackend &Sdl2Backend();  // sdl2/
TBackend &Win32Backend(); // win32/
TBackend &NullBackend();  // null/

// The run's backend and video (BackendTable.cpp). The drivers to try come from UseVideoDriver's
// name, else SDL_VIDEODRIVER's first, else the session (a Wayland session's compositor first,
// X11 behind it when DISPLAY is set); X11 goes to the native backend unless the environment's
// TAVRIX_BACKEND names sdl2, or the build has none. The backend whose video runs is Backend()
// until StopVideo; before, the one that the first driver would start.
TBackend &Backend();
void UseVideoDriver(const char *Name);
inline bool VideoReady() {
    return Backend().VideoReady();
}
void StartVideo(); // throws Exception naming every driver tried and why when none starts
void StopVideo();

// A form window's sizes, with a test's client size in place of the real one (scaled for the
// drawable); the pixel format obtained; the modifiers, InjectedModifiers first.
void ClientSize(HWND Window, int &Width, int &Height);
void DrawableSize(HWND Window, int &Width, int &Height);
void OverrideClientSize(HWND Window, std::optional<std::pair<int, int>> Size);
TPixelFormat ObtainedPixelFormat(HWND Window);
TShiftState HeldModifiers();

// DragQueryFile's copy of a dropped file's name (Text.cpp): with a null Buffer the name's length,
// else the name cut to Size - 1 bytes at a character's boundary and ended with a null, and the
// bytes copied (0 for Size 0).
UINT CopyDroppedName(const std::string &Name, char *Buffer, UINT Size);

#ifndef _WIN32
// --- Dropped files (Drop.cpp) --------------------------------------------------------------

// The bounds of one drop from outside: the bytes of its uri-list, its files.
constexpr std::size_t MaxDropListBytes = std::size_t(1) << 20;
constexpr std::size_t MaxDroppedFiles = 4096;
// The local file that a file:// URI names (host empty or "localhost"), its percent escapes
// decoded; nullopt for another scheme or host, a relative path, a bad escape or a null byte.
std::optional<std::string> FileOfUri(const std::string &Uri);
// The files of a text/uri-list (lines ending in CR LF or LF, '#' comments), in its order: the
// URIs that name no local file skipped, at most MaxDroppedFiles.
std::vector<std::string> FilesOfUriList(const std::string &List);
// Sends WM_DROPFILES with a new drop of the files and the point (logical client pixels; Inside:
// within the client area) to the window's form; nothing for no file. The drop lives until the
// form's DragFinish; of the drops never finished the oldest are freed beyond a few.
// Returns the hook's result.
LRESULT DeliverDrop(TWindowState &Window, std::vector<std::string> Files, int X, int Y,
                    bool Inside);

// --- What a backend without Win32 provides besides ----------------------------------------
//
// The WGL calls of TavrixWin32.h (WglCalls.cpp) run on these; the shared loop (EventLoop.cpp)
// waits through PumpEvents.

// A pixel format ChoosePixelFormat found, before SetPixelFormat gives it to the window.
struct TFormatCandidate {
    virtual ~TFormatCandidate() = default;
};

} // namespace TavrixDetail

// The object behind a form's HWND; each backend's own part derives from it.
struct TavrixWindow : TavrixDetail::TWindowState {
    virtual ~TavrixWindow() = default;
    bool OpenGL = false;  // the window has its pixel format
    bool Visible = false; // ShowFormWindow has shown it
};
struct TavrixDeviceContext {
    TavrixWindow *Window = nullptr;
    std::unique_ptr<TavrixDetail::TFormatCandidate> Candidate; // what ChoosePixelFormat found
};
struct TavrixRenderContext {
    virtual ~TavrixRenderContext() = default;
    bool SwapIntervalSet = false; // set, and the format read back, at the first make-current
};

namespace TavrixDetail {

// A backend without Win32: the WGL calls of TavrixWin32.h (WglCalls.cpp) run on what it adds.
class TWglBackend : public TBackend {
public:
    // A format for the window with the request's colour and buffers, the resource's depth,
    // stencil and samples first where it asks for others (the fallback noted with
    // NoteFormatFallback); null where none fits, the cause recorded for ChoosePixelFormat.
    virtual std::unique_ptr<TFormatCandidate>
    ChooseFormat(TavrixWindow &Window, const PIXELFORMATDESCRIPTOR &Request) = 0;
    // The window takes the format for its whole life (OpenGL becomes true).
    virtual void AdoptFormat(TavrixWindow &Window, std::unique_ptr<TFormatCandidate> Format) = 0;
    // A context for the window's format; the current context stays current. Null where none
    // can be made, the cause recorded for wglCreateContext.
    virtual TavrixRenderContext *CreateContext(TavrixWindow &Window) = 0;
    // Makes the context current on the window; both null: none current. False with the cause
    // recorded for wglMakeCurrent.
    virtual bool MakeCurrent(TavrixWindow *Window, TavrixRenderContext *Context) = 0;
    virtual void DeleteContext(TavrixRenderContext *Context) = 0;
    // Sets the current context's swap interval; empty, else why it cannot be had.
    virtual std::string SetSwapInterval(int Interval) = 0;
    virtual int SwapInterval() = 0;
    virtual void SwapWindow(TavrixWindow &Window) = 0;
    // Whether the window is shown now (not hidden, not minimised); ShowWindow's commands other
    // than the first show (ShowFormWindow).
    virtual bool IsShown(TavrixWindow &Window) = 0;
    virtual void HideWindow(TavrixWindow &Window) = 0;
    virtual void MaximizeWindow(TavrixWindow &Window) = 0;
    virtual void RestoreWindow(TavrixWindow &Window) = 0;
    // Waits up to Timeout for the first event, then handles every event that is queued, until
    // a quit is posted.
    virtual void PumpEvents(Clock::duration Timeout) = 0;
};
TWglBackend &WglBackend();

// SIGINT and SIGTERM, where their action is the default, become a quit request while video
// runs (posix/QuitSignals.cpp): the backend's wait watches the descriptor (-1 when no pipe
// could be made, the cause recorded), and the pump posts the quit.
void CatchQuitSignals();
void ReleaseQuitSignals();
void DropQuitSignal();
bool QuitSignalled();
int QuitSignalDescriptor();
#endif

// --- What the system part provides (posix/, win32/) ----------------------------------------

// The message loop. A timer runs while Run is true, its interval counted from now.
void ScheduleTimer(TTimer *Timer, bool Run);
// One turn of the loop: the timers that are due, then the events, waiting no longer than
// until the next timer is due or WaitUntil, whichever comes first.
void RunLoopTurn(Clock::time_point WaitUntil);
// Takes the user's locale for the program; returns its decimal separator.
AnsiString AdoptUserLocale();
// The program's name, the title of its message boxes.
AnsiString ProgramTitle();
// And TRegularFile and PreferHugePages of TavrixGraphics.h.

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

// The characters of key-downs as Win32 makes them, for the backends without Win32 and for the
// testing header's SendKey (KeyCharacters.cpp).
// UTF-16 code units of UTF-8 text; a character outside the BMP is a surrogate pair.
std::u16string Utf16(const std::string &Text);
// Whether Typed is the key's own character (KeyCharacter, what the key types alone), as the key
// gives it with or without Shift on a layout without AltGr (the US shifts of the digits and
// punctuation included): right Alt with a key that types another is AltGr.
bool OwnCharacter(char32_t KeyCharacter, char16_t Typed);
// What TranslateMessage makes of the key-down of Key with the modifiers Held: AltGr's text as
// typed; with Ctrl, Win32's control character of the key (US layout), nothing with Ctrl and
// Alt; else the text the window system typed (no control characters), or the character of
// Enter, Escape, Backspace and Tab.
std::u16string KeyCharacters(WORD Key, TShiftState Held, bool AltGr, const std::u16string &Typed);
// What TranslateMessage makes of the key-down of Key with the modifiers Held on the US layout
// (Caps Lock off, Num Lock on), where no window system typed a text for it.
std::u16string UsLayoutKeyCharacters(WORD Key, TShiftState Held);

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
// The scale of a DPI value, 96 being 1, within 1 to MaxScale: values below 96 (or none) give
// 1, values above 480 give 5. The desktops' own settings end at 4 or 5 (Windows offers 500 %);
// a larger value is a mistake that would ask for windows and drawables no system can make.
constexpr double MaxScale = 5;
double ScaleOfDpi(double Dpi);
// A window's extent along one side of the screen, in device pixels, kept to a screen that
// spans Size pixels from Start: one larger than the screen gets the screen's size and place.
// Windows on every backend are made no larger than their screen. Size 0 (unknown): as it is.
void FitOnScreen(int &Place, int &Extent, int Start, int Size);
// A rectangle in device pixels; a window manager's frame as its four widths.
struct TDeviceRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};
struct TFrameWidths {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
// The fit of a shown form's window to the frame the window manager put around it: the frame's
// corner at the form's place, the outer size the form's (its resource's client size, where it
// gives one, widened by the frame), kept to Screen; returns that corner and the client size
// inside (at least 1). Where the resource gives a client size, the form learns the outer size.
TDeviceRect FitToFrame(TCustomForm &Form, double Scale, const TFrameWidths &Frame,
                       const TDeviceRect &Screen);
// The scale, at most Scale and at least 1, at which a box that is Width x Height device pixels
// at Scale fits on a screen of ScreenWidth x ScreenHeight: Scale where it fits, else one that
// leaves a tenth of the screen for the font's hinting at the smaller size.
double ScaleToFit(double Scale, int Width, int Height, int ScreenWidth, int ScreenHeight);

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
// The format a backend finds for a request: with the resource's depth, stencil and samples first
// where it asks for others (a failure noted with NoteFormatFallback), else with the request's
// own. Find(Resource or null, Why) gives a format, or none with its cause in Why.
template <class TFormat, class TFind>
TFormat FindFormatWithFallback(const TFormResource &Resource, std::string &Why, TFind Find) {
    TFormat Found{};
    if (AsksForOtherFormat(Resource)) {
        Found = Find(&Resource, Why);
        if (!Found)
            NoteFormatFallback(Resource, Why);
    }
    if (!Found)
        Found = Find(nullptr, Why);
    return Found;
}
void NoteSwapIntervalFallback(int Asked, const AnsiString &Why);
// The depth and stencil bits and samples of the current context (SwapInterval left 0).
TPixelFormat ReadBackPixelFormat();

// Test hooks (Application.cpp, Testing.cpp).
bool MakeCurrentFails();
// Counts a call of wglMakeCurrent for TavrixTesting::MakeCurrentCalls.
void CountMakeCurrent();
const TavrixTesting::TBoxAnswerer &BoxAnswerer();
// Runs the before-swap hook and counts (and reads back) the frame for the frame log.
void BeforeSwap();

#ifndef _WIN32
// The message boxes that a backend without Win32 draws itself (DrawnBox.cpp): laid out in logical
// pixels and drawn at a scale, the text in black on grey, the single OK button, and for
// MB_ICONINFORMATION the blue information icon. Sizes and places are in device pixels.
struct TBoxRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
    bool Contains(int PointX, int PointY) const {
        return PointX >= X && PointX < X + Width && PointY >= Y && PointY < Y + Height;
    }
};
struct TBoxColour {
    unsigned char Red, Green, Blue;
};
constexpr TBoxColour BoxBackground{240, 240, 240}, BoxButtonFrame{90, 90, 90},
    BoxButtonFace{225, 225, 225}, BoxIconDisc{30, 100, 200}, BoxIconMark{255, 255, 255};
struct TBoxLayout {
    std::vector<std::string> Lines; // the text's, its line breaks taken out
    int Width = 0, Height = 0;
    int TextLeft = 0, TextTop = 0, LineHeight = 0; // the first line's top left, the line step
    TBoxRect Button, ButtonFace;
    std::vector<TBoxRect> IconDisc, IconMark; // in rows and bars; none without the icon
};
// The text's pixel size at the scale: 15 logical pixels.
int BoxFontPixels(double Scale);
// The box of the text and style at the scale. LineHeight is the font's line step, 0 without a
// font; LineWidth measures a line's advance (0 without a font).
TBoxLayout LayOutBox(const TavrixTesting::TShownBox &Box, double Scale, int LineHeight,
                     const std::function<int(const std::string &Line)> &LineWidth);
// The box's own loop: runs turns of the message loop while the box is open (Dismissed false)
// and no quit is posted; the forms get no input meanwhile and their handlers' exceptions are
// handled at the message. The test hook, asked on every turn, may dismiss it.
void RunBoxLoop(const TavrixTesting::TShownBox &Box, bool &Dismissed);
// Whether the box's font library (FontWhyNot: its load's result) and fontconfig are loaded; where
// not, records "Message box font: <the cause>". Fontconfig is tried only after the font library.
bool BoxFontLoaded(const std::string &FontWhyNot);
// The boxes' font of a backend that draws them, TFont its font library's type: opened at the
// size the boxes ask (their scaled one), afresh for another size, and tried once: a failure
// stays until Forget (the video stops).
template <class TFont> class TBoxFontCache {
public:
    using TOpen = TFont *(*)(int Pixels); // the font at the size, else null with the cause recorded
    using TClose = void (*)(TFont *Font);
    constexpr TBoxFontCache(TOpen Open, TClose Close) : FOpen(Open), FClose(Close) {}
    // The size in pixels that the boxes ask from now on.
    void SetPixels(int Pixels) { FPixels = Pixels; }
    // The font at that size; null without one.
    TFont *Get() {
        if (FFont && FOpenPixels != FPixels)
            Forget();
        if (!FFont && !FTried) {
            FTried = true;
            FFont = FOpen(FPixels);
            FOpenPixels = FPixels;
        }
        return FFont;
    }
    // The font open now, null for none; opens nothing.
    TFont *Current() const { return FFont; }
    // Closes the font; the next Get tries again.
    void Forget() {
        if (FFont)
            FClose(FFont);
        FFont = nullptr;
        FTried = false;
    }

private:
    TOpen FOpen;
    TClose FClose;
    TFont *FFont = nullptr;
    int FPixels = 0, FOpenPixels = 0;
    bool FTried = false;
};

// A library loaded at run time, never linked, so that runs which do not need it never load it,
// and the table of its calls: a struct of the library's functions under their own names, which
// an X-macro lists once and expands twice, into the entries and their search:
//   struct TCalls {
//       TAVRIX_X_CALLS(TAVRIX_CALL_ENTRY)
//       void FindIn(TLoadedLibrary &Library) { TAVRIX_X_CALLS(TAVRIX_CALL_FIND) }
//   };
#define TAVRIX_CALL_ENTRY(Name) decltype(&::Name) Name = nullptr;
#define TAVRIX_CALL_FIND(Name) Library.Find(Name, #Name);
class TLoadedLibrary {
public:
    // File: the name the loader looks for. Global: the library joins the program's global scope
    // and its calls are looked up there, as when a program links it; else it keeps to itself.
    constexpr TLoadedLibrary(const char *File, bool Global) : FFile(File), FGlobal(Global) {}
    TLoadedLibrary(const TLoadedLibrary &) = delete;
    TLoadedLibrary &operator=(const TLoadedLibrary &) = delete;

    // At the first call opens the library for the rest of the run and fills the table, all or
    // none. Returns the empty string, or why not (the loader's words, or "<the file loaded> has
    // no <call>" for the first call missing), at every call after too.
    template <class TCalls> std::string Load(TCalls &Calls) {
        if (!FTried) {
            FTried = true;
            if (Open()) {
                TCalls Found;
                Found.FindIn(*this);
                if (!FWhyNot)
                    Calls = Found;
            }
        }
        return FWhyNot ? *FWhyNot : std::string();
    }
    // Whether Load has succeeded: the table's calls may be made.
    bool Loaded() const { return FTried && !FWhyNot; }
    // Sets Entry to the library's call of the name; null where it is missing, which is recorded.
    template <class T> void Find(T &Entry, const char *Name) {
        Entry = reinterpret_cast<T>(FindCall(Name));
    }

private:
    bool Open();
    void *FindCall(const char *Name);

    const char *FFile;
    bool FGlobal;
    void *FHandle = nullptr;
    bool FTried = false;
    // Why the library could not be loaded, null once it is. Never freed, so that the object has
    // nothing to destroy: the video stops, and with it the boxes' fonts, at exit, when the
    // objects of other files may be gone.
    const std::string *FWhyNot = nullptr;
};
#endif

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
