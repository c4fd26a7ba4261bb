// Internal interface between the form library and its SDL2 backend. Nothing outside platform/
// includes this header.
#pragma once

#include "TavrixForms.h"
#include "TavrixTesting.h"

#include <SDL.h>

#include <chrono>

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
TShiftState HeldModifiers();
int ScreenWidth();
int ScreenHeight();
unsigned long X11WindowId(SDL_Window *Window); // 0 on other drivers
void *X11Connection(SDL_Window *Window);       // null on other drivers
// Returns when the connection has input or the time is up.
void WaitForX11Input(void *Connection, Clock::duration Timeout);
void HandleDisplayErrors();
// Waits up to Timeout for the first event, then handles every event that is queued.
void PumpEvents(Clock::duration Timeout);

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
const TavrixTesting::TBoxAnswerer &BoxAnswerer();
void RunMessageBox(const TavrixTesting::TShownBox &Box);
void StopMessageBoxes();

// Test hooks (Application.cpp / Win32.cpp).
bool MakeCurrentFails();
const std::function<void()> &BeforeSwap();

} // namespace TavrixDetail
