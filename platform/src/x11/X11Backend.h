// The native X11 backend's own interface: Xlib and GLX, as X11 desktops' own toolkits use them.
// Only the files in this folder include it.
//
// Supported: any X server with GLX 1.3 (Xorg, Xvfb, XWayland); window managers that speak
// EWMH (_NET_WM_NAME, _NET_WM_STATE, _NET_FRAME_EXTENTS), and none at all.
#pragma once

#include "../Backend.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <optional>
#include <vector>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// The backend's state for the run: one connection to the X server.
struct TX11Connection {
    Display *Server = nullptr;
    int Screen = 0;
    XIM InputMethod = nullptr; // null where none opens: keys then type through XLookupString
    Atom WmProtocols = None, WmDeleteWindow = None, NetWmName = None, NetWmPid = None,
         NetWmState = None, NetWmStateMaximizedVert = None, NetWmStateMaximizedHorz = None,
         NetWmStateHidden = None, NetFrameExtents = None, NetRequestFrameExtents = None,
         Utf8String = None;
};
TX11Connection &X11();

} // namespace TavrixDetail

// A form's window on X11. The X window is replaced (when the pixel format is set), the handle
// stays.
struct TX11Window final : TavrixWindow {
    ::Window Xid = None;
    Colormap OwnColormap = None; // of the GL visual, None for the default one
    GLXFBConfig Config = nullptr;
    GLXWindow Drawable = None;
    XIC InputContext = nullptr;
    double Scale = 1; // Xft.dpi's when the window was made
    bool Maximized = false;
    bool ReportedMaximized = false; // the kind of the last WM_SIZE: SIZE_MAXIMIZED or not
    // Since the last change of _NET_WM_STATE: a resize that no maximise or restore explains
    // (a window manager may resize before it changes the state); after one that changed the
    // maximised state, whether its resize is still to come.
    bool ResizedSinceState = false, ResizeAwaited = false;
    bool FrameFitted = false; // the outer size has been matched to the window manager's frame
    bool Focused = false;     // the hook was last told WM_SETFOCUS
    // --- The core's (X11Backend.cpp, X11Events.cpp, GlContext.cpp) ----
    AnsiString Title;
    int X = 0, Y = 0;                      // where the program last put it, device pixels
    int DeviceWidth = 0, DeviceHeight = 0; // its size as the server last told, device pixels
    bool Minimized = false;
    // The program's own maximise (true) or restore (false) that the window manager has still
    // to answer: its answer is no system command of the user's.
    std::optional<bool> AwaitedMaximize;
    // The presses of a quick series, for Win32's double clicks.
    unsigned ClickButton = 0;
    Time ClickTime = 0;
    int ClickX = 0, ClickY = 0, Clicks = 0;
};

namespace TavrixDetail {

// --- The core (X11Backend.cpp, X11Events.cpp, GlContext.cpp) --------------------------------

// The form window of the X window, null for none (a box's, or one already destroyed).
TX11Window *FindX11Window(::Window Xid);
// Whether the object is still a form window: a hook may destroy its form in any message.
bool IsLiveWindow(const TavrixWindow *Window);
// Sends the message to the window's form; false when the hook destroyed it.
bool SendToForm(TX11Window &Window, UINT Msg, WPARAM WParam, LPARAM LParam);
// X11's scale as last read for a new window (Xft.dpi); 1 before the first.
double X11DesktopScale();
// The 32-bit items of the window's property of that type, at most Most; none where it has
// none of the type.
std::vector<unsigned long> WindowProperty(const TX11Window &Window, Atom Property, Atom Type,
                                          long Most);
// Moves and sizes the window, in device pixels; the size counts once the server tells it.
void PlaceWindow(TX11Window &Window, int X, int Y, int Width, int Height);
// Matches the outer size to the resource once the window manager's frame has arrived; nothing
// before, after the first fit, or while the window is maximised. A mapped window waits for the
// window manager's answer; an unmapped one (Mapped false: the show, before the map) need not.
void FitFrame(TX11Window &Window, bool Mapped = true);

// A pixel format that ChooseFormat found: GLX's framebuffer configuration.
struct TGlxFormat final : TFormatCandidate {
    explicit TGlxFormat(GLXFBConfig Found) : Config(Found) {}
    GLXFBConfig Config;
};

// Events (X11Events.cpp).
// Waits up to Timeout for the first event (or a signal's quit request, or a queued wheel
// step), then handles all that are queued, until a quit is posted.
void PumpX11Events(Clock::duration Timeout);
// Queues wheel steps that the next pump delivers as real wheel events.
void QueueWheelSteps(TX11Window &Window, bool Horizontal, const std::vector<float> &Notches,
                     bool Flipped);
// The modifiers held as of the event being handled.
TShiftState HeldX11Modifiers();
// After a window is replaced or destroyed: its queued steps go nowhere.
void ForgetWheelSteps(const TX11Window &Window);

// Drops (Drop.cpp): the XDND protocol as a drop target.
// Sets or removes the window's XdndAware as its AcceptsFiles says; a drag over it that has not
// dropped yet ends where it takes files no longer.
void MarkDropTarget(TX11Window &Window);
// The pump hands the window's client messages here first: true for one of XDND's.
bool HandleDndMessage(TX11Window &Window, const XClientMessageEvent &Event);
// The window's SelectionNotify: the list of a drop converted, delivered as WM_DROPFILES (or its
// first step, when it comes in increments).
void HandleDndSelection(TX11Window &Window, const XSelectionEvent &Event);
// The window's PropertyNotify: the next increment of a list.
void HandleDndProperty(TX11Window &Window, const XPropertyEvent &Event);
// Before a window's X window is freed: a drag over it ends.
void ForgetDrag(const TX11Window &Window);

// --- Keys and message boxes (Keys.cpp, MessageBox.cpp) ---------------------------------------

// Keys (Keys.cpp). The pump gives every event to XFilterEvent first (the input method's own,
// and key events it takes for itself), calls KeyboardMappingChanged on MappingNotify, and hands
// the key events it did not filter to HandleBoxEvent, then to DeliverKey for a form's window.
//
// The key message, and after a key-down the characters it types (WM_CHAR, or WM_SYSCHAR for a
// system key); a key-down of a key already held is a repeat. Without detectable auto-repeat,
// X's key-up and key-down at the same time are one repeated key-down. While a modal box is open
// it sends nothing but still notes the keys held. Stops when a hook destroys the form.
void DeliverKey(TX11Window &Window, XKeyEvent &Event);
// Asks the server, once video starts, to send a held key's repeats as key-downs alone (XKB's
// detectable auto-repeat); a server that refuses keeps its key-up before each. No key is held.
void AskDetectableAutoRepeat(Display *Server);
// After the window lost the focus: keys held may be let go where it sees no key-up.
void ForgetHeldKeys();
// The modifiers of an event's state (ShiftMask, ControlMask, Mod1Mask).
TShiftState ModifiersOfState(unsigned State);
// Xlib's copy of the keymap, read afresh after the server's MappingNotify.
void KeyboardMappingChanged(XMappingEvent &Event);
// The input method, opened when video starts; none where the locale has none (the cause is
// recorded; keys then type Latin-1 through XLookupString). The Compose table is left out unless
// the user's XCOMPOSEFILE names one: dead keys type nothing.
void OpenInputMethod(TX11Connection &Connection);
// The input context of a form's new X window (preedit and status nothing); null without an
// input method, or with the cause recorded.
XIC CreateInputContext(TX11Connection &Connection, ::Window Window);
// FocusIn and FocusOut of the window, for an input method server that types for the focus.
void FocusInputContext(TX11Window &Window, bool Focused);
void CloseInputMethod(TX11Connection &Connection);

// The clipboard (Clipboard.cpp): the CLIPBOARD selection, its window made at the first use.
// The text another program owns, or ours; empty with the cause recorded where none comes.
AnsiString X11ClipboardText();
// Takes the selection and serves the text from now on.
void SetX11ClipboardText(const AnsiString &Text);
// Handles the event where it is the clipboard's (a request, a transfer's step, the selection
// lost); true then. The pump offers it every event first.
bool HandleClipboardEvent(XEvent &Event);
// Forgets the window and the text before the connection closes.
void StopX11Clipboard();

// Message boxes (MessageBox.cpp): plain Xlib windows of the default visual, never GL, so the
// form's context stays current; their text is drawn with Xft, loaded at the first box.
// The whole of TBackend::RunMessageBox: the test hook first, then the box and its own loop.
void RunX11MessageBox(const TavrixTesting::TShownBox &Box);
// Offers an event to the open boxes; true when it was one of theirs.
bool HandleBoxEvent(XEvent &Event);
// Closes the boxes' font before the connection closes.
void StopX11MessageBoxes();

// The backend: one connection to the X server for the run.
class TX11Backend final : public TWglBackend {
public:
    const char *Name() const override { return "x11"; }
    bool VideoReady() const override { return X11().Server != nullptr; }
    std::string StartDriver(const std::string &Driver) override;
    void StopVideo() override;
    HWND CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                          const AnsiString &Caption) override;
    void DestroyFormWindow(HWND Window) override;
    void ShowFormWindow(HWND Window) override;
    TWindowState *StateOf(HWND Window) override { return static_cast<TX11Window *>(Window); }
    void AcceptFilesChanged(HWND Window) override;
    void WindowClientSize(HWND Window, int &Width, int &Height) override;
    void SetWindowCaption(HWND Window, const AnsiString &Caption) override;
    double WindowScale(HWND Window) override;
    void WindowDrawableSize(HWND Window, int &Width, int &Height) override;
    unsigned long NativeWindowId(HWND Window) override;
    void PushWheelSteps(HWND Window, bool Horizontal, const std::vector<float> &Notches,
                        bool Flipped) override;
    TShiftState RealModifiers() override { return HeldX11Modifiers(); }
    int ScreenWidth() override;
    int ScreenHeight() override;
    void DropQueuedQuit() override { DropQuitSignal(); }
    void RunMessageBox(const TavrixTesting::TShownBox &Box) override { RunX11MessageBox(Box); }
    AnsiString ClipboardText() override { return X11ClipboardText(); }
    void SetClipboardText(const AnsiString &Text) override { SetX11ClipboardText(Text); }
    void PumpEvents(Clock::duration Timeout) override { PumpX11Events(Timeout); }
    // GlContext.cpp
    std::unique_ptr<TFormatCandidate> ChooseFormat(TavrixWindow &Window,
                                                   const PIXELFORMATDESCRIPTOR &Request) override;
    TavrixRenderContext *CreateContext(TavrixWindow &Window) override;
    bool MakeCurrent(TavrixWindow *Window, TavrixRenderContext *Context) override;
    void DeleteContext(TavrixRenderContext *Context) override;
    std::string SetSwapInterval(int Interval) override;
    int SwapInterval() override;
    // X11Backend.cpp
    void AdoptFormat(TavrixWindow &Window, std::unique_ptr<TFormatCandidate> Format) override;
    void SwapWindow(TavrixWindow &Window) override;
    bool IsShown(TavrixWindow &Window) override;
    void HideWindow(TavrixWindow &Window) override;
    void MaximizeWindow(TavrixWindow &Window) override;
    void RestoreWindow(TavrixWindow &Window) override;
};

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
