// SDL2 backend: SDL events mapped to window messages, the windows they go to, the pump that
// waits for them, and the exposes that a driver does not report.
//
// Mapped: size, expose, close, maximise/restore/minimise by the window manager, keys with
// Win32 virtual-key codes and their characters (Keys.cpp), mouse buttons with double clicks,
// moves, both wheels.
// Drops: Drop.cpp. Not mapped: an input method's composition in progress, touch, pen, focus
// and enter/leave notifications.
#include "Sdl2Backend.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace Tavrix {
inline namespace Names {

namespace TavrixDetail {
namespace {

// Never destroyed: the application object destroys its forms, and their windows, at exit.
std::unordered_map<Uint32, TEventTarget *> &Targets() {
    static auto *const Map = new std::unordered_map<Uint32, TEventTarget *>;
    return *Map;
}
void *GX11Connection = nullptr; // the display connection, known once a window exists

// The modifiers held as of the event being handled. SDL's own state has already moved on to
// the newest event it read, so the state is kept from the key events as they are handled.
SDL_Keymod GHeldMods = KMOD_NONE;

WPARAM ButtonFlag(Uint8 Button) {
    switch (Button) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    default: return 0;
    }
}

WPARAM ButtonFlags(Uint32 State) {
    WPARAM Flags = 0;
    if (State & SDL_BUTTON_LMASK)
        Flags |= MK_LBUTTON;
    if (State & SDL_BUTTON_RMASK)
        Flags |= MK_RBUTTON;
    if (State & SDL_BUTTON_MMASK)
        Flags |= MK_MBUTTON;
    return Flags;
}

UINT ButtonMessage(Uint8 Button, bool Down, bool DoubleClick) {
    const int Offset = Down ? (DoubleClick ? 2 : 0) : 1;
    switch (Button) {
    case SDL_BUTTON_LEFT: return WM_LBUTTONDOWN + Offset;
    case SDL_BUTTON_RIGHT: return WM_RBUTTONDOWN + Offset;
    case SDL_BUTTON_MIDDLE: return WM_MBUTTONDOWN + Offset;
    default: return 0;
    }
}

bool IsInputEvent(Uint32 Type) {
    switch (Type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
    case SDL_TEXTINPUT: return true;
    default: return false;
    }
}

void Send(TSdlWindow &Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage Message{Msg, WParam, LParam, 0};
    DeliverMessage(*Window.Form, Message);
}

void SendSizeIfChanged(TSdlWindow &Window) {
    const WPARAM Kind =
        (SDL_GetWindowFlags(Window.Sdl) & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED;
    int Width = 0, Height = 0, DrawableWidth = 0, DrawableHeight = 0;
    LogicalWindowSize(Window, Width, Height);
    SDL_GetWindowSizeInPixels(Window.Sdl, &DrawableWidth, &DrawableHeight);
    // SDL reports an outside change twice (SIZE_CHANGED, then RESIZED); a new scale changes the
    // drawable alone.
    if (Width == Window.ReportedWidth && Height == Window.ReportedHeight &&
        DrawableWidth == Window.ReportedDrawableWidth &&
        DrawableHeight == Window.ReportedDrawableHeight)
        return;
    Window.ReportedWidth = Width;
    Window.ReportedHeight = Height;
    Window.ReportedDrawableWidth = DrawableWidth;
    Window.ReportedDrawableHeight = DrawableHeight;
    Send(Window, WM_SIZE, Kind,
         MAKELPARAM(static_cast<WORD>(Width & 0xFFFF), static_cast<WORD>(Height & 0xFFFF)));
}

} // namespace

void TSdl2Backend::PushWheelSteps(HWND Window, bool Horizontal, const std::vector<float> &Notches,
                                  bool Flipped) {
    for (const float Step : Notches) {
        SDL_Event Event{};
        Event.type = SDL_MOUSEWHEEL;
        Event.wheel.timestamp = SDL_GetTicks();
        Event.wheel.windowID = SDL_GetWindowID(SdlWindow(Window).Sdl);
        // SDL gives the whole notches as an integer beside the precise value.
        (Horizontal ? Event.wheel.x : Event.wheel.y) =
            std::isfinite(Step) ? static_cast<Sint32>(std::clamp(Step, -1e6f, 1e6f)) : 0;
        (Horizontal ? Event.wheel.preciseX : Event.wheel.preciseY) = Step;
        Event.wheel.direction = Flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        if (SDL_PushEvent(&Event) < 0)
            ThrowFailure(std::string("Cannot queue a wheel event: ") + SDL_GetError());
    }
}

void RegisterTarget(SDL_Window *Window, TEventTarget *Target) {
    if (!GX11Connection)
        GX11Connection = X11Connection(Window);
    Targets()[SDL_GetWindowID(Window)] = Target;
}

TEventTarget *TargetOf(Uint32 WindowId) {
    const auto Found = Targets().find(WindowId);
    return Found != Targets().end() ? Found->second : nullptr;
}

bool IsTarget(Uint32 WindowId, const TEventTarget *Target) {
    return Target && TargetOf(WindowId) == Target;
}

std::vector<Uint32> TargetIds() {
    std::vector<Uint32> Ids;
    for (const auto &Entry : Targets())
        Ids.push_back(Entry.first);
    return Ids;
}

void UnregisterTarget(SDL_Window *Window) {
    Targets().erase(SDL_GetWindowID(Window));
}

TShiftState ModifiersOf(Uint16 Mod) {
    TShiftState Shift;
    if (Mod & KMOD_SHIFT)
        Shift << ssShift;
    if (Mod & KMOD_ALT)
        Shift << ssAlt;
    if (Mod & KMOD_CTRL)
        Shift << ssCtrl;
    return Shift;
}

TShiftState TSdl2Backend::RealModifiers() {
    return ModifiersOf(GHeldMods);
}

namespace {

// The longest sleep without a window to wait on: a signal's quit request waits no longer.
constexpr std::chrono::milliseconds QuitLatency(100);

Uint32 EventWindowId(const SDL_Event &Event) {
    switch (Event.type) {
    case SDL_WINDOWEVENT: return Event.window.windowID;
    case SDL_KEYDOWN:
    case SDL_KEYUP: return Event.key.windowID;
    case SDL_TEXTINPUT: return Event.text.windowID;
    case SDL_MOUSEMOTION: return Event.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return Event.button.windowID;
    case SDL_MOUSEWHEEL: return Event.wheel.windowID;
    default: return 0;
    }
}

void Dispatch(const SDL_Event &Event) {
    if (Event.type == SDL_KEYDOWN || Event.type == SDL_KEYUP)
        GHeldMods = static_cast<SDL_Keymod>(Event.key.keysym.mod);
    else if (Event.type == SDL_WINDOWEVENT && Event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
        GHeldMods = SDL_GetModState(); // keys pressed or let go while another window had focus
    if (Event.type == SDL_QUIT) {
        if (OnWayland() && !Targets().empty())
            EndIfCompositorLost(SDL_GetWindowFromID(Targets().begin()->first));
        PostQuit(); // the window manager's or a signal's request to end the program
        return;
    }
    if (TakeDropEvent(Event))
        return;
    const auto Target = Targets().find(EventWindowId(Event));
    if (Target == Targets().end())
        return;
    // A real event handled inside a message that a test sent tells the real modifiers.
    const TModifierOverride Real(std::nullopt);
    try {
        Target->second->HandleEvent(Event);
    } catch (...) {
        HandleDispatchException();
    }
}

} // namespace

// SDL's Wayland driver reports an expose only when libdecor has drawn a frame, and the offscreen
// driver none at all; yet a shown window must paint (the compositor shows a window only once it
// has drawn), and a new size needs a new picture.
void ExposeUnreported(SDL_Window *Window) {
    if (!OnWayland() && !Offscreen())
        return;
    SDL_Event Event{};
    Event.type = SDL_WINDOWEVENT;
    Event.window.timestamp = SDL_GetTicks();
    Event.window.windowID = SDL_GetWindowID(Window);
    Event.window.event = SDL_WINDOWEVENT_EXPOSED;
    if (SDL_PushEvent(&Event) < 0)
        RecordFailure(std::string("No paint for the window: ") + SDL_GetError());
}

void TSdl2Backend::PumpEvents(Clock::duration Timeout) {
    SDL_Event Event;
    int Got = SDL_PollEvent(&Event); // also reads what the server has sent into SDL's queue
    if (!Got && Timeout > Clock::duration::zero()) {
        if (OnWayland() && !Targets().empty()) {
            Got = WaitForWaylandEvent(Event, Timeout);
        } else {
            // The wait is our own, on the X connection, to the nanosecond: SDL's waits in whole
            // milliseconds (a timer would be late by the rounding), and to end one early it
            // sends an event to a window, which kills the program when the window is gone.
            // Without a window to wait on (the offscreen driver, Wayland before the first form
            // or after the last) SDL's wait would only wake every millisecond to poll; the sleep
            // is cut into slices, as SDL hands a signal's quit request over only when asked.
            if (GX11Connection)
                WaitForX11Input(GX11Connection, Timeout);
            else
                std::this_thread::sleep_for(std::min<Clock::duration>(Timeout, QuitLatency));
            Got = SDL_PollEvent(&Event);
        }
    }
    while (Got) {
        Dispatch(Event);
        if (QuitPosted())
            return;
        Got = SDL_PollEvent(&Event);
    }
}

// A signal's or the window manager's request that SDL has queued but not yet handed over.
void TSdl2Backend::DropQueuedQuit() {
    if (VideoReady())
        SDL_FlushEvent(SDL_QUIT);
}

void ForgetX11Connection() {
    GX11Connection = nullptr;
}

} // namespace TavrixDetail

using namespace TavrixDetail;

// The one place where SDL events become window messages for the form's hook.
void TSdlWindow::HandleEvent(const SDL_Event &Event) {
    if (IsInputEvent(Event.type) && InputBlocked())
        return; // a modal box is open: the forms get no keyboard or mouse input
    switch (Event.type) {
    case SDL_WINDOWEVENT:
        if (Visible)
            FitFrame(*this);
        switch (Event.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            OwnStateChangeUntil = Clock::time_point();
            SendSizeIfChanged(*this);
            ExposeUnreported(Sdl);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            // An expose can come before the size change that it shows (the frame fit's, for
            // one): the hook hears of the size first, so that the paint draws at it.
            SendSizeIfChanged(*this);
            Send(*this, WM_PAINT, 0, 0);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            if (!InputBlocked())
                Send(*this, WM_CLOSE, 0, 0);
            break;
        // Only the window manager's own maximise and restore arrive here, as the system
        // commands it carried out: SDL's X11 driver reports none for ShowWindow's (but for a
        // late one on a loaded machine), and on Wayland SDL sets the new state itself and the
        // reports that come before the new size are dropped.
        case SDL_WINDOWEVENT_MAXIMIZED:
            if (!AwaitingOwnStateChange(*this))
                Send(*this, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            if (!AwaitingOwnStateChange(*this))
                Send(*this, WM_SYSCOMMAND, SC_RESTORE, 0);
            break;
        case SDL_WINDOWEVENT_MINIMIZED: Send(*this, WM_SYSCOMMAND, SC_MINIMIZE, 0); break;
        // SDL reports each real change once (none for a grab, on X11 as on Wayland).
        case SDL_WINDOWEVENT_FOCUS_GAINED: Send(*this, WM_SETFOCUS, 0, 0); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Send(*this, WM_KILLFOCUS, 0, 0); break;
        default: break;
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: DeliverKey(*this, Event.key); break;
    // Text that no key press took: an input method's.
    case SDL_TEXTINPUT: DeliverText(*this, Event.text.text); break;
    case SDL_MOUSEMOTION:
        Send(*this, WM_MOUSEMOVE, ButtonFlags(Event.motion.state) | ModifierFlags(HeldModifiers()),
             PointParam(LogicalMousePosition(*this, Event.motion.x),
                        LogicalMousePosition(*this, Event.motion.y)));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        const bool Down = Event.type == SDL_MOUSEBUTTONDOWN;
        // Every second press of a quick series is the double click, as Win32 counts them.
        const UINT Msg =
            ButtonMessage(Event.button.button, Down, Down && Event.button.clicks % 2 == 0);
        if (Msg == 0)
            break;
        if (Down)
            Buttons |= ButtonFlag(Event.button.button);
        else
            Buttons &= ~ButtonFlag(Event.button.button);
        Send(*this, Msg, Buttons | ModifierFlags(HeldModifiers()),
             PointParam(LogicalMousePosition(*this, Event.button.x),
                        LogicalMousePosition(*this, Event.button.y)));
        break;
    }
    case SDL_MOUSEWHEEL: {
        const double Flip = Event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
        const int NotchesY = WholeNotches(WheelY, Event.wheel.preciseY * Flip);
        const int NotchesX = WholeNotches(WheelX, Event.wheel.preciseX * Flip);
        if (NotchesX == 0 && NotchesY == 0)
            break;
        int ScreenX = 0, ScreenY = 0;
        SDL_GetGlobalMouseState(&ScreenX, &ScreenY);
        ScreenX = LogicalMousePosition(*this, ScreenX);
        ScreenY = LogicalMousePosition(*this, ScreenY);
        const WPARAM Flags = Buttons | ModifierFlags(HeldModifiers());
        // A notch's hook may destroy the form, and this object with it: the window is looked
        // up again before every notch.
        const Uint32 Id = SDL_GetWindowID(Sdl);
        TSdlWindow *const Self = this;
        bool Alive = true;
        const auto SendNotches = [&](UINT Msg, int Notches) {
            DeliverWheelNotches(Notches, [&](int Delta) {
                Alive = Alive && IsTarget(Id, Self);
                if (Alive)
                    Send(*Self, Msg, WheelParam(Flags, Delta), PointParam(ScreenX, ScreenY));
                return Alive;
            });
        };
        SendNotches(WM_MOUSEWHEEL, NotchesY);
        SendNotches(WM_MOUSEHWHEEL, NotchesX);
        break;
    }
    default: break;
    }
}

} // namespace Names
} // namespace Tavrix
