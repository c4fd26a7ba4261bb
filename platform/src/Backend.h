// Internal interface between the form library and its SDL2 backend. Nothing outside platform/
// includes this header.
//
// The files of the layer:
//   Application.cpp  the application object, the message loop with its timers, modal blocking
//   Forms.cpp        components, forms, the form resource and the base message handling
//   Sdl2Backend.cpp  video start-up, form windows, SDL events mapped to window messages
//   X11Window.cpp    what needs Xlib itself: window ids, titles, the connection's wait, errors
//   Win32.cpp        device contexts, pixel formats, rendering contexts, ShowWindow, MessageBoxA
//   MessageBox.cpp   modal message boxes drawn with SDL2_ttf
//   Graphics.cpp     TBitmap, the BMP reader
//   BackBuffer.cpp   the frame's pixels read back before the swap
//   Text.cpp         FloatToStr and ExtractFileExt
//   Testing.cpp      the testing header: box answerer, before-swap hook, logs, sent input
#pragma once

#include "TavrixForms.h"
#include "TavrixTesting.h"

#include <SDL.h>

#include <chrono>
#include <optional>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

using Clock = std::chrono::steady_clock;

// Anything that owns an SDL window and wants its events: form windows and message boxes.
struct TEventTarget {
    virtual ~TEventTarget() = default;
    virtual void HandleEvent(const SDL_Event &Event) = 0;
};

} // namespace TavrixDetail

// The native window behind a form's HWND. The SDL window may be replaced (when the pixel
// format is set), the handle stays.
struct TavrixWindow final : TavrixDetail::TEventTarget {
    TCustomForm *Form = nullptr;
    SDL_Window *Sdl = nullptr;
    bool OpenGL = false;
    int ReportedWidth = 0, ReportedHeight = 0; // last client size sent as WM_SIZE
    bool SizeOverridden = false;
    int OverrideWidth = 0, OverrideHeight = 0;
    bool Visible = false;
    bool FrameFitted = false; // the outer size has been matched to the window manager's frame
    int FrameLookups = 0;
    WPARAM Buttons = 0; // MK_ flags of the buttons held, as the messages so far told

    void HandleEvent(const SDL_Event &Event) override;
};

struct TavrixDeviceContext {
    TavrixWindow *Window = nullptr;
    SDL_Window *Candidate = nullptr; // the GL-capable window ChoosePixelFormat found
};

struct TavrixRenderContext {
    SDL_GLContext Gl = nullptr;
    bool SwapIntervalSet = false;
};

namespace TavrixDetail {

// Video, windows and events (Sdl2Backend.cpp).
bool VideoReady();
void StartVideo(); // throws Exception when no display is reachable
void StopVideo();
void UseVideoDriver(const char *Name);
TavrixWindow *CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                               const AnsiString &Caption);
void DestroyFormWindow(TavrixWindow *Window);
// A hidden window like the form's, made for OpenGL with the current SDL_GL attributes.
SDL_Window *CreateOpenGLTwin(const TavrixWindow &Window);
void AdoptOpenGLTwin(TavrixWindow &Window, SDL_Window *Twin);
void ShowFormWindow(TavrixWindow &Window);
void ClientSize(const TavrixWindow &Window, int &Width, int &Height);
void SetWindowCaption(TavrixWindow &Window, const AnsiString &Caption);
void RegisterTarget(SDL_Window *Window, TEventTarget *Target);
void UnregisterTarget(SDL_Window *Window);
// The modifiers held as of the event being handled, or the set a test sends its message with.
TShiftState HeldModifiers();
// While it lives, HeldModifiers reports Shift (a test's message is being sent), or the real
// record again for nullopt (a real event is being handled meanwhile).
class TModifierOverride {
public:
    explicit TModifierOverride(std::optional<TShiftState> Shift);
    ~TModifierOverride();
    TModifierOverride(const TModifierOverride &) = delete;
    TModifierOverride &operator=(const TModifierOverride &) = delete;

private:
    std::optional<TShiftState> FPrevious;
};
int ScreenWidth();
int ScreenHeight();
unsigned long X11WindowId(SDL_Window *Window); // 0 on other drivers
void *X11Connection(SDL_Window *Window);       // null on other drivers
// Writes the window's title into WM_NAME as UTF8_STRING, next to SDL's _NET_WM_NAME: SDL gives
// WM_NAME the locale's charset name as its type (in a UTF-8 locale "UTF-8", which no X tool
// reads). Runs after every title SDL sets; nothing on other drivers.
void WriteLegacyTitle(SDL_Window *Window);
// Returns when the connection has input or the time is up.
void WaitForX11Input(void *Connection, Clock::duration Timeout);
void HandleDisplayErrors();
// Waits up to Timeout for the first event, then handles every event that is queued.
void PumpEvents(Clock::duration Timeout);

// Message parameters as Win32 packs them, for real input and a test's alike (Sdl2Backend.cpp).
// The key message: a system key (WM_SYSKEY...) with Alt held, and F10.
UINT KeyMessage(WORD Key, bool Alt, bool Down);
// A key's lParam: repeat count 1, the scan code, and the Alt, previous-state and release bits.
LPARAM KeyData(unsigned ScanCode, bool Alt, bool Repeat, bool Down);
// MK_SHIFT and MK_CONTROL for the modifiers in the set.
WPARAM ModifierFlags(TShiftState Shift);
// A mouse message's lParam: the point as two 16-bit words, negative ones as two's complement.
LPARAM PointParam(int X, int Y);
// A wheel message's wParam: the MK_ flags and the delta as a signed word.
WPARAM WheelParam(WPARAM Flags, int Delta);

// Message loop (Application.cpp).
void DeliverMessage(TCustomForm &Form, TMessage &Message);
bool InputBlocked();
void EnterModal();
void LeaveModal();
AnsiString ProgramTitle();
void PostQuit();
bool QuitPosted();
void ClearQuit();
// One turn of the loop: the timers that are due, then the events, waiting no longer than
// until the next timer is due or WaitUntil, whichever comes first.
void RunLoopTurn(Clock::time_point WaitUntil);

// Modal message boxes (MessageBox.cpp); answered by the test hook when one is set.
void RunMessageBox(const TavrixTesting::TShownBox &Box);
void StopMessageBoxes();

// Keeps the cause of a failure for LastPlatformError (Sdl2Backend.cpp).
void RecordFailure(const AnsiString &Cause);
// Records why Call failed and returns its failure value.
template <class T> T Failure(T Value, const char *Call, const AnsiString &Why) {
    RecordFailure(AnsiString(Call) + ": " + Why);
    return Value;
}

// Test hooks (Application.cpp, Testing.cpp).
bool MakeCurrentFails();
const TavrixTesting::TBoxAnswerer &BoxAnswerer();
// Runs the before-swap hook and counts (and reads back) the frame for the frame log.
void BeforeSwap();

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
