// The event pump: X events become window messages for the form's hook; the wait on the
// connection, a signal's quit request, and the wheel steps a test queues.
//
// Mapped: expose, size, close (WM_DELETE_WINDOW), maximise/restore/minimise by the window
// manager (_NET_WM_STATE), keys (Keys.cpp), mouse buttons with Win32's double clicks, moves,
// both wheels (buttons 4 to 7), drops (Drop.cpp).
// Not mapped: the extra buttons 8 and 9, enter/leave.
#include "X11Backend.h"

#include "../xlib/XlibCommon.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// --- Modifiers ------------------------------------------------------------------------------

// The X state (modifier masks) as of the event being handled. An event's state is the one
// before it: a modifier key's own press or release is added here.
unsigned GHeldState = 0;

unsigned ModifierMaskOf(XKeyEvent &Event) {
    switch (XLookupKeysym(&Event, 0)) {
    case XK_Shift_L:
    case XK_Shift_R: return ShiftMask;
    case XK_Control_L:
    case XK_Control_R: return ControlMask;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return Mod1Mask;
    default: return 0;
    }
}

void TrackHeldState(XEvent &Event) {
    switch (Event.type) {
    case KeyPress: GHeldState = Event.xkey.state | ModifierMaskOf(Event.xkey); break;
    case KeyRelease: GHeldState = Event.xkey.state & ~ModifierMaskOf(Event.xkey); break;
    case ButtonPress:
    case ButtonRelease: GHeldState = Event.xbutton.state; break;
    case MotionNotify: GHeldState = Event.xmotion.state; break;
    default: break;
    }
}

// Keys pressed or let go while another window had the keyboard.
void RefreshHeldState() {
    const TX11Connection &X = X11();
    ::Window Root = None, Child = None;
    int RootX = 0, RootY = 0, X0 = 0, Y0 = 0;
    unsigned Mask = 0;
    if (XQueryPointer(X.Server, RootWindow(X.Server, X.Screen), &Root, &Child, &RootX, &RootY, &X0,
                      &Y0, &Mask))
        GHeldState = Mask;
}

// --- Mouse ----------------------------------------------------------------------------------

// Win32's double click: the second press within 500 ms, within a 4-pixel square of the first.
constexpr unsigned DoubleClickTime = 500;
constexpr int DoubleClickReach = 2;

WPARAM ButtonFlag(unsigned Button) {
    switch (Button) {
    case Button1: return MK_LBUTTON;
    case Button2: return MK_MBUTTON;
    case Button3: return MK_RBUTTON;
    default: return 0;
    }
}

WPARAM ButtonFlags(unsigned State) {
    return ((State & Button1Mask) ? MK_LBUTTON : 0) | ((State & Button2Mask) ? MK_MBUTTON : 0) |
           ((State & Button3Mask) ? MK_RBUTTON : 0);
}

UINT ButtonMessage(unsigned Button, bool Down, bool DoubleClick) {
    const UINT Offset = Down ? (DoubleClick ? 2 : 0) : 1;
    switch (Button) {
    case Button1: return WM_LBUTTONDOWN + Offset;
    case Button2: return WM_MBUTTONDOWN + Offset;
    case Button3: return WM_RBUTTONDOWN + Offset;
    default: return 0;
    }
}

// Counts the press into its window's series; true when it is a double click: every second
// press of a quick series at one point, as Win32 counts them.
bool CountPress(TX11Window &Window, const XButtonEvent &Event) {
    const bool Series =
        Window.Clicks > 0 && Window.ClickButton == Event.button &&
        static_cast<std::uint32_t>(Event.time - Window.ClickTime) <= DoubleClickTime &&
        std::abs(Event.x - Window.ClickX) <= DoubleClickReach &&
        std::abs(Event.y - Window.ClickY) <= DoubleClickReach;
    Window.Clicks = Series ? Window.Clicks + 1 : 1;
    Window.ClickButton = Event.button;
    Window.ClickTime = Event.time;
    Window.ClickX = Event.x;
    Window.ClickY = Event.y;
    return Window.Clicks % 2 == 0;
}

// A wheel step, in notches, at the pointer's place on the screen (device pixels).
void Wheel(TX11Window &Window, bool Horizontal, double Step, int ScreenX, int ScreenY) {
    const int Notches = WholeNotches(Horizontal ? Window.WheelX : Window.WheelY, Step);
    const WPARAM Flags = Window.Buttons | ModifierFlags(HeldModifiers());
    const LPARAM Point = PointParam(LogicalCoordinate(ScreenX, Window.Scale),
                                    LogicalCoordinate(ScreenY, Window.Scale));
    // A notch's hook may destroy the form, and the window with it.
    TX11Window *const Self = &Window;
    DeliverWheelNotches(Notches, [&](int Delta) {
        return IsLiveWindow(Self) && SendToForm(*Self, Horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
                                                WheelParam(Flags, Delta), Point);
    });
}

void HandleButton(TX11Window &Window, const XButtonEvent &Event) {
    const bool Down = Event.type == ButtonPress;
    if (Event.button >= 4 && Event.button <= 7) {
        // A notch a press: 4 and 5 up and down, 6 and 7 left and right.
        if (Down)
            Wheel(Window, Event.button >= 6, (Event.button == 4 || Event.button == 7) ? 1 : -1,
                  Event.x_root, Event.y_root);
        return;
    }
    const UINT Msg = ButtonMessage(Event.button, Down, Down && CountPress(Window, Event));
    if (Msg == 0)
        return;
    if (Down)
        Window.Buttons |= ButtonFlag(Event.button);
    else
        Window.Buttons &= ~ButtonFlag(Event.button);
    SendToForm(Window, Msg, Window.Buttons | ModifierFlags(HeldModifiers()),
               PointParam(LogicalCoordinate(Event.x, Window.Scale),
                          LogicalCoordinate(Event.y, Window.Scale)));
}

// --- Queued wheel steps ---------------------------------------------------------------------

struct TWheelStep {
    TX11Window *Window;
    bool Horizontal;
    double Notches;
};

// Never destroyed, as the windows it names.
std::deque<TWheelStep> &WheelSteps() {
    static auto *const Steps = new std::deque<TWheelStep>;
    return *Steps;
}

void DeliverWheelSteps() {
    while (!WheelSteps().empty() && !QuitPosted()) {
        const TWheelStep Step = WheelSteps().front();
        WheelSteps().pop_front();
        if (InputBlocked() || !IsLiveWindow(Step.Window))
            continue;
        const TX11Connection &X = X11();
        ::Window Root = None, Child = None;
        int ScreenX = 0, ScreenY = 0, InX = 0, InY = 0;
        unsigned Mask = 0;
        XQueryPointer(X.Server, Step.Window->Xid, &Root, &Child, &ScreenX, &ScreenY, &InX, &InY,
                      &Mask);
        const TModifierOverride Real(std::nullopt);
        try {
            Wheel(*Step.Window, Step.Horizontal, Step.Notches, ScreenX, ScreenY);
        } catch (...) {
            HandleDispatchException();
        }
    }
}

// --- Window events --------------------------------------------------------------------------

// A WM_SIZE when the size or its kind (maximised or not) differs from what the hook last heard.
bool SendSizeIfChanged(TX11Window &Window) {
    int Width = 0, Height = 0;
    X11Backend().WindowClientSize(&Window, Width, Height);
    if (Width == Window.ReportedWidth && Height == Window.ReportedHeight &&
        Window.DeviceWidth == Window.ReportedDrawableWidth &&
        Window.DeviceHeight == Window.ReportedDrawableHeight &&
        Window.Maximized == Window.ReportedMaximized)
        return true;
    Window.ReportedWidth = Width;
    Window.ReportedHeight = Height;
    Window.ReportedDrawableWidth = Window.DeviceWidth;
    Window.ReportedDrawableHeight = Window.DeviceHeight;
    Window.ReportedMaximized = Window.Maximized;
    return SendToForm(
        Window, WM_SIZE, Window.Maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
        MAKELPARAM(static_cast<WORD>(Width & 0xFFFF), static_cast<WORD>(Height & 0xFFFF)));
}

bool Configured(TX11Window &Window, const XConfigureEvent &Event) {
    const bool Resized = Event.width != Window.DeviceWidth || Event.height != Window.DeviceHeight;
    // A maximise's or restore's resize still to come carries the new kind; a configure before
    // it (a move, openbox's first answer) tells nothing new.
    if (!Resized && Window.ResizeAwaited)
        return true;
    if (Resized) {
        // The resize a maximise or restore brings, or one that no state change explains yet.
        Window.ResizedSinceState = !Window.ResizeAwaited;
        Window.ResizeAwaited = false;
    }
    Window.DeviceWidth = Event.width;
    Window.DeviceHeight = Event.height;
    return SendSizeIfChanged(Window);
}

// A look through the queue, in its order, for a window's changes of _NET_WM_STATE and (where
// Sizes) the ConfigureNotify events before the first of them.
struct TQueueScan {
    ::Window Xid;
    bool Sizes;
    bool StateSeen = false;
};

Bool SizeBeforeStateChange(Display *, XEvent *Event, XPointer Argument) {
    auto &Scan = *reinterpret_cast<TQueueScan *>(Argument);
    Scan.StateSeen =
        Scan.StateSeen || (Event->type == PropertyNotify && Event->xproperty.window == Scan.Xid &&
                           Event->xproperty.atom == X11().NetWmState);
    return Scan.Sizes && !Scan.StateSeen && Event->type == ConfigureNotify &&
           Event->xconfigure.window == Scan.Xid;
}

// Whether a change of the window's _NET_WM_STATE is queued; the queue is left as it is.
bool StateChangeQueued(const TX11Window &Window) {
    TQueueScan Scan{Window.Xid, false};
    XEvent Unused;
    XCheckIfEvent(X11().Server, &Unused, SizeBeforeStateChange, reinterpret_cast<XPointer>(&Scan));
    return Scan.StateSeen;
}

// The window manager's states of the window (_NET_WM_STATE): maximised both ways, hidden.
void ReadStates(const TX11Window &Window, bool &Maximized, bool &Hidden) {
    const TX11Connection &X = X11();
    const std::vector<unsigned long> States = WindowProperty(Window, X.NetWmState, XA_ATOM, 64);
    const auto Has = [&States](Atom State) {
        return std::find(States.begin(), States.end(), State) != States.end();
    };
    Maximized = Has(X.NetWmStateMaximizedVert) && Has(X.NetWmStateMaximizedHorz);
    Hidden = Has(X.NetWmStateHidden);
}

// The window manager's maximise, restore and minimise, as the system commands it carried out;
// the program's own maximise and restore (ShowWindow) raise none. Only for a shown window: a
// window manager drops the states of a withdrawn one.
//
// States and sizes are taken in the order the server told them, so that each size has the
// kind (maximised or not) of its moment: the property read is the present one, and where a
// later change is still queued, that change is where it is taken.
bool StatesChanged(TX11Window &Window) {
    if (!Window.Visible)
        return true;
    bool Maximized = false, Hidden = false;
    ReadStates(Window, Maximized, Hidden); // a round trip: the queue holds every change till now
    if (StateChangeQueued(Window))
        return true;
    const bool ResizedBefore = Window.ResizedSinceState;
    Window.ResizedSinceState = false;
    const bool WasMaximized = Window.Maximized, WasMinimized = Window.Minimized;
    Window.Maximized = Maximized;
    Window.Minimized = Hidden;
    if (Hidden && !WasMinimized && !SendToForm(Window, WM_SYSCOMMAND, SC_MINIMIZE, 0))
        return false;
    if (Maximized != WasMaximized) {
        if (Window.AwaitedMaximize == Maximized)
            Window.AwaitedMaximize.reset();
        else if (!SendToForm(Window, WM_SYSCOMMAND, Maximized ? SC_MAXIMIZE : SC_RESTORE, 0))
            return false;
        FitFrame(Window); // a window shown maximised gets its normal size at the restore
        // The size comes after the command, SIZE_MAXIMIZED or SIZE_RESTORED. A window manager
        // that resized before it changed the state has told the size already: it is told
        // again, of the new kind. Otherwise (openbox) the resize still to come carries the
        // kind, or the next expose where the size stays.
        Window.ResizeAwaited = !ResizedBefore;
        if (ResizedBefore && !SendSizeIfChanged(Window))
            return false;
    } else if (!Hidden && WasMinimized && !SendToForm(Window, WM_SYSCOMMAND, SC_RESTORE, 0)) {
        return false;
    }
    return true;
}

// The sizes the server has told already, up to the next change of state (those behind it are
// of the new state, and come after it): an expose can come before the size change that it
// shows, and the hook hears of the size first, so that the paint draws at it.
bool TakeQueuedSizes(TX11Window &Window) {
    for (;;) {
        TQueueScan Scan{Window.Xid, true};
        XEvent Next;
        if (!XCheckIfEvent(X11().Server, &Next, SizeBeforeStateChange,
                           reinterpret_cast<XPointer>(&Scan)))
            return true;
        if (!Configured(Window, Next.xconfigure))
            return false;
    }
}

// WM_SETFOCUS or WM_KILLFOCUS for a real change of the keyboard focus: not for a grab's start
// or end (a window manager's Alt+Tab, a menu), nor for the pointer's window under a root focus.
void TellFocus(TX11Window &Window, const XFocusChangeEvent &Change, bool Focused) {
    if (Change.mode == NotifyGrab || Change.mode == NotifyUngrab ||
        Change.detail == NotifyPointer || Window.Focused == Focused)
        return;
    Window.Focused = Focused;
    SendToForm(Window, Focused ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
}

bool IsMouseEvent(int Type) {
    return Type == ButtonPress || Type == ButtonRelease || Type == MotionNotify;
}

// The one place where X events become window messages for the form's hook.
void HandleWindowEvent(TX11Window &Window, XEvent &Event) {
    if (IsMouseEvent(Event.type) && InputBlocked())
        return; // a modal box is open: the forms get no mouse input (nor keys: DeliverKey)
    const TX11Connection &X = X11();
    switch (Event.type) {
    case Expose:
        if (Event.xexpose.count == 0 && TakeQueuedSizes(Window) && SendSizeIfChanged(Window))
            SendToForm(Window, WM_PAINT, 0, 0);
        break;
    case ConfigureNotify: Configured(Window, Event.xconfigure); break;
    case MapNotify: FitFrame(Window); break;
    case PropertyNotify:
        if (Event.xproperty.atom == X.NetWmState)
            StatesChanged(Window);
        else if (Event.xproperty.atom == X.NetFrameExtents)
            FitFrame(Window);
        else
            HandleDndProperty(Window, Event.xproperty);
        break;
    case SelectionNotify: HandleDndSelection(Window, Event.xselection); break;
    case ClientMessage:
        if (HandleDndMessage(Window, Event.xclient))
            break;
        if (Event.xclient.message_type == X.WmProtocols &&
            static_cast<Atom>(Event.xclient.data.l[0]) == X.WmDeleteWindow && !InputBlocked())
            SendToForm(Window, WM_CLOSE, 0, 0);
        break;
    case FocusIn:
        RefreshHeldState();
        FocusInputContext(Window, true);
        TellFocus(Window, Event.xfocus, true);
        break;
    case FocusOut:
        FocusInputContext(Window, false);
        ForgetHeldKeys();
        TellFocus(Window, Event.xfocus, false);
        break;
    case KeyPress:
    case KeyRelease: DeliverKey(Window, Event.xkey); break;
    case MotionNotify:
        SendToForm(Window, WM_MOUSEMOVE,
                   ButtonFlags(Event.xmotion.state) | ModifierFlags(HeldModifiers()),
                   PointParam(LogicalCoordinate(Event.xmotion.x, Window.Scale),
                              LogicalCoordinate(Event.xmotion.y, Window.Scale)));
        break;
    case ButtonPress:
    case ButtonRelease: HandleButton(Window, Event.xbutton); break;
    default: break;
    }
}

void Dispatch(XEvent &Event) {
    TrackHeldState(Event);
    if (HandleClipboardEvent(Event))
        return;
    if (HandleBoxEvent(Event) || XFilterEvent(&Event, None))
        return; // a box's, or the input method's
    if (Event.type == MappingNotify) {
        KeyboardMappingChanged(Event.xmapping);
        return;
    }
    TX11Window *Window = FindX11Window(Event.xany.window);
    if (!Window)
        return;
    // A real event handled inside a message that a test sent tells the real modifiers.
    const TModifierOverride Real(std::nullopt);
    try {
        HandleWindowEvent(*Window, Event);
    } catch (...) {
        HandleDispatchException();
    }
}

} // namespace

TShiftState HeldX11Modifiers() {
    return ModifiersOfState(GHeldState);
}

void QueueWheelSteps(TX11Window &Window, bool Horizontal, const std::vector<float> &Notches,
                     bool Flipped) {
    for (const float Step : Notches)
        WheelSteps().push_back({&Window, Horizontal, Flipped ? -double(Step) : double(Step)});
}

void ForgetWheelSteps(const TX11Window &Window) {
    auto &Steps = WheelSteps();
    Steps.erase(
        std::remove_if(Steps.begin(), Steps.end(),
                       [&Window](const TWheelStep &Step) { return Step.Window == &Window; }),
        Steps.end());
}

void PumpX11Events(Clock::duration Timeout) {
    Display *Server = X11().Server;
    if (Timeout > Clock::duration::zero() && !QuitSignalled() && WheelSteps().empty())
        WaitForConnection(Server, Timeout, QuitSignalDescriptor());
    if (QuitSignalled()) {
        DropQuitSignal();
        PostQuit(); // a signal's request to end the program
        return;
    }
    DeliverWheelSteps();
    while (!QuitPosted() && XPending(Server) > 0) {
        XEvent Event;
        XNextEvent(Server, &Event);
        Dispatch(Event);
    }
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
