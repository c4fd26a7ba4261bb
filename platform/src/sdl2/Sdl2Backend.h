// The SDL2 backend's own interface: the objects behind the layer's handles and what the
// backend's files share. Only the files in this folder include it.
//
// Supported: X11, and Wayland natively or through XWayland; SDL's offscreen driver when the user
// (SDL_VIDEODRIVER) or the program (TavrixTesting::UseVideoDriver) asks for it by name.
#pragma once

#include "../Backend.h"
#include "../xlib/XlibCommon.h"
#include "SdlCalls.h"

#include <bitset>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

// Anything that owns an SDL window and wants its events: form windows and message boxes.
struct TEventTarget {
    virtual ~TEventTarget() = default;
    virtual void HandleEvent(const SDL_Event &Event) = 0;
};

} // namespace TavrixDetail

// A form's window on SDL. The SDL window may be replaced (when the pixel format is set), the
// handle stays.
struct TSdlWindow final : TavrixWindow, TavrixDetail::TEventTarget {
    SDL_Window *Sdl = nullptr;
    double OwnScale = 1;      // the scale the layer applies to SDL's sizes itself (X11's Xft.dpi)
    bool FrameFitted = false; // the outer size has been matched to the window manager's frame
    int FrameLookups = 0;
    std::bitset<SDL_NUM_SCANCODES> AltGrKeys;        // keys held that went down with AltGr
    std::bitset<SDL_NUM_SCANCODES> TypingKeypadKeys; // keypad digits that typed at their key-down
    // On Wayland: until when the program's maximise or restore awaits its new size.
    TavrixDetail::Clock::time_point OwnStateChangeUntil;

    void HandleEvent(const SDL_Event &Event) override;
};

namespace TavrixDetail {

// A form window's SDL part.
inline TSdlWindow &SdlWindow(HWND Window) {
    return static_cast<TSdlWindow &>(*Window);
}

// The GL-capable window ChoosePixelFormat made, hidden, until the form's window takes it.
struct TSdlTwin final : TFormatCandidate {
    explicit TSdlTwin(SDL_Window *Window) : Twin(Window) {}
    ~TSdlTwin() override {
        if (Twin)
            SDL_DestroyWindow(Twin);
    }
    TSdlTwin(const TSdlTwin &) = delete;
    TSdlTwin &operator=(const TSdlTwin &) = delete;
    SDL_Window *Twin;
};

struct TSdlContext final : TavrixRenderContext {
    SDL_GLContext Gl = nullptr;
};

class TSdl2Backend final : public TWglBackend {
public:
    const char *Name() const override { return "sdl2"; }
    bool VideoReady() const override;
    std::string StartDriver(const std::string &Driver) override;
    void StopVideo() override;
    HWND CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                          const AnsiString &Caption) override;
    void DestroyFormWindow(HWND Window) override;
    void ShowFormWindow(HWND Window) override;
    TWindowState *StateOf(HWND Window) override { return Window; }
    void WindowClientSize(HWND Window, int &Width, int &Height) override;
    void SetWindowCaption(HWND Window, const AnsiString &Caption) override;
    double WindowScale(HWND Window) override;                               // Scale.cpp
    void WindowDrawableSize(HWND Window, int &Width, int &Height) override; // Scale.cpp
    unsigned long NativeWindowId(HWND Window) override;
    void PushWheelSteps(HWND Window, bool Horizontal, const std::vector<float> &Notches,
                        bool Flipped) override;
    TShiftState RealModifiers() override;
    int ScreenWidth() override;
    int ScreenHeight() override;
    void DropQueuedQuit() override;
    void RunMessageBox(const TavrixTesting::TShownBox &Box) override; // MessageBox.cpp
    AnsiString ClipboardText() override;                              // Clipboard.cpp
    void SetClipboardText(const AnsiString &Text) override;           // Clipboard.cpp
    void PumpEvents(Clock::duration Timeout) override;
    // GlContext.cpp
    std::unique_ptr<TFormatCandidate> ChooseFormat(TavrixWindow &Window,
                                                   const PIXELFORMATDESCRIPTOR &Request) override;
    void AdoptFormat(TavrixWindow &Window, std::unique_ptr<TFormatCandidate> Format) override;
    TavrixRenderContext *CreateContext(TavrixWindow &Window) override;
    bool MakeCurrent(TavrixWindow *Window, TavrixRenderContext *Context) override;
    void DeleteContext(TavrixRenderContext *Context) override;
    std::string SetSwapInterval(int Interval) override;
    int SwapInterval() override;
    void SwapWindow(TavrixWindow &Window) override;
    bool IsShown(TavrixWindow &Window) override;
    void HideWindow(TavrixWindow &Window) override;
    void MaximizeWindow(TavrixWindow &Window) override;
    void RestoreWindow(TavrixWindow &Window) override;
};

// Windows (Sdl2Backend.cpp).
// A hidden window like the form's, made for OpenGL with the current SDL_GL attributes.
SDL_Window *CreateOpenGLTwin(const TSdlWindow &Window);
void AdoptOpenGLTwin(TSdlWindow &Window, SDL_Window *Twin);
// Fits the window's outer size to its resource once the window manager's frame is known.
void FitFrame(TSdlWindow &Window);

// Events (Sdl2Events.cpp).
// The window gets the events of its id; the first window's display connection is the wait's.
void RegisterTarget(SDL_Window *Window, TEventTarget *Target);
void UnregisterTarget(SDL_Window *Window);
// Whether the target still has the window of that id (it may be gone in an event's handler).
bool IsTarget(Uint32 WindowId, const TEventTarget *Target);
// The modifiers of SDL's key state (KMOD_SHIFT, KMOD_CTRL, KMOD_ALT).
TShiftState ModifiersOf(Uint16 Mod);
// Queues an expose for the shown or resized window where the driver reports none (Wayland,
// offscreen); nothing on X11, whose server reports every one.
void ExposeUnreported(SDL_Window *Window);
// The video stopped: the wait no longer uses the display connection.
void ForgetX11Connection();
// The target of the window id, null for none; the ids of every target.
TEventTarget *TargetOf(Uint32 WindowId);
std::vector<Uint32> TargetIds();

// Drops (Drop.cpp).
// Takes SDL's drop events, true for one of them: each drop's files, gathered, go to its window
// as one WM_DROPFILES at its SDL_DROPCOMPLETE where the window takes files.
bool TakeDropEvent(const SDL_Event &Event);

// Keys (Keys.cpp).
// The key message, and after a key-down the characters it types (WM_CHAR, or WM_SYSCHAR for a
// system key), taking the text SDL queued behind it. Stops when a hook destroys the form.
void DeliverKey(TSdlWindow &Window, const SDL_KeyboardEvent &Event);
// WM_CHARs for text that came without a key press (an input method's), one a UTF-16 unit.
void DeliverText(TSdlWindow &Window, const char *Text);

// Whether SDL runs on its own Wayland driver, or on its offscreen one, whose windows reach no
// screen and get no input (Sdl2Backend.cpp).
bool OnWayland();
bool Offscreen();

// SDL's Wayland driver (WaylandWindow.cpp).
// Waits up to Timeout for an event, as PumpEvents; true when it took one into Event.
bool WaitForWaylandEvent(SDL_Event &Event, Clock::duration Timeout);
// Before the program maximises (or restores) the window. The compositor may still report the
// state it had, in answers sent before it saw the request; until the new size arrives, its
// reports of maximise and restore are no system commands of the user's, for a second at the
// most: a compositor may ignore the request, and the user's own changes must come through
// again. Nothing on other drivers, or when the window is in that state already.
// Ends the program as EndForLostDisplay when the compositor's connection, of which Window is a
// window, is gone: SDL then hands over a quit request of its own and nothing else.
void EndIfCompositorLost(SDL_Window *Window);
// SDL_ShowWindow; on Wayland, ends the program as EndForLostDisplay when the compositor's
// connection is lost while SDL waits for the window's first configure.
void ShowWindowWatchingCompositor(SDL_Window *Window);
void ExpectOwnStateChange(TSdlWindow &Window, bool Maximize);
// Whether a report of maximise or restore is the compositor's answer to the program's own.
bool AwaitingOwnStateChange(const TSdlWindow &Window);

// Xlib itself (X11Window.cpp). The window's id, its connection and the title give 0, null or
// nothing on other drivers; the wait needs the X connection, the error handlers the x11 driver.
unsigned long X11WindowId(SDL_Window *Window);
void *X11Connection(SDL_Window *Window);
// Writes the window's title into WM_NAME as UTF8_STRING, next to SDL's _NET_WM_NAME: SDL gives
// WM_NAME the locale's charset name as its type (in a UTF-8 locale "UTF-8", which no X tool
// reads). Runs after every title SDL sets.
void WriteLegacyTitle(SDL_Window *Window);
// Returns when the connection has input or the time is up.
void WaitForX11Input(void *Connection, Clock::duration Timeout);
// HandleDisplayErrors and EndForLostDisplay: XlibCommon.h.

// The window's scale (Scale.cpp).
// Reads X11's Xft.dpi for a new, hidden form window and gives it the device size and place of
// the logical ones; nothing on Wayland, where SDL scales the window itself.
void AdoptDesktopScale(TSdlWindow &Window, int Left, int Top, int Width, int Height);
// The scale the layer gives a new window itself: X11's Xft.dpi, 1 on Wayland.
double NewWindowScale(SDL_Window *Window);
// The first display's bounds in SDL's window coordinates (device pixels on X11, logical ones
// on Wayland); all 0 where SDL tells none.
SDL_Rect ScreenBounds();
// A window's outer place and size in SDL's window coordinates, kept to the screen.
void FitWindowOnScreen(int &X, int &Y, int &Width, int &Height);
// The SDL window's size in logical pixels.
void LogicalWindowSize(const TSdlWindow &Window, int &Width, int &Height);
// A mouse position that SDL reports for the window, in logical pixels.
int LogicalMousePosition(const TSdlWindow &Window, int Device);
// X11's scale as last read for a new window; 1 before the first and on Wayland.
double DesktopScale();
// Xft.dpi in the X server's resource database (the RESOURCE_MANAGER property, read afresh), or
// 0 where there is none or the window is no X11 window (X11Window.cpp).
double XftDpi(SDL_Window *Window);

// Message boxes (MessageBox.cpp): closes the font before SDL stops.
void StopMessageBoxes();

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
