// The native X11 backend: the connection, form windows and their properties, the frame fit,
// the window manager's states, and the backend object that the shared layer calls.
//
// Supported: any X server with GLX 1.3; window managers that speak EWMH, and none at all.
// Round trips at start are few: the connection, one XInternAtoms for every atom.
#include "X11Backend.h"

#include "../xlib/XlibCommon.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <unordered_map>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

TX11Connection GConnection;
double GDesktopScale = 1.0; // as last read for a new window

// Never destroyed: the application object destroys its forms, and their windows, at exit.
std::unordered_map<::Window, TX11Window *> &Windows() {
    static auto *const Map = new std::unordered_map<::Window, TX11Window *>;
    return *Map;
}

// The events a form window takes: the shared layer maps these to window messages.
constexpr long FormEvents = ExposureMask | StructureNotifyMask | PropertyChangeMask | KeyPressMask |
                            KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | FocusChangeMask;

void WriteTitle(const TX11Window &Window) {
    const TX11Connection &X = X11();
    // WM_NAME as UTF8_STRING too: xdotool and other tools read it, not _NET_WM_NAME.
    WriteUtf8Property(X.Server, Window.Xid, X.NetWmName, X.Utf8String, Window.Title.c_str());
    WriteUtf8Property(X.Server, Window.Xid, XA_WM_NAME, X.Utf8String, Window.Title.c_str());
}

// The window manager's hints: the place is the program's (the form resource's), the window
// takes the keyboard, and the program's name and process for the tools that look for it.
void WriteWindowManagerHints(const TX11Window &Window) {
    const TX11Connection &X = X11();
    XSizeHints *Size = XAllocSizeHints();
    XWMHints *Hints = XAllocWMHints();
    XClassHint *Class = XAllocClassHint();
    if (!Size || !Hints || !Class) {
        RecordFailure("Window hints: out of memory");
    } else {
        Size->flags = PPosition | USPosition;
        Size->x = Window.X;
        Size->y = Window.Y;
        Hints->flags = InputHint | StateHint;
        Hints->input = True;
        Hints->initial_state = NormalState;
        std::string Name = ProgramTitle();
        Class->res_name = Name.data();
        Class->res_class = Name.data();
        // Also WM_CLIENT_MACHINE, which _NET_WM_PID goes with.
        XSetWMProperties(X.Server, Window.Xid, nullptr, nullptr, nullptr, 0, Size, Hints, Class);
    }
    XFree(Size);
    XFree(Hints);
    XFree(Class);
    Atom Protocols[] = {X.WmDeleteWindow};
    XChangeProperty(X.Server, Window.Xid, X.WmProtocols, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(Protocols), 1);
    const long Pid = getpid();
    XChangeProperty(X.Server, Window.Xid, X.NetWmPid, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&Pid), 1);
}

// Makes the window's X window of the visual, at the window's place and size, with its title
// and hints; the form's events come to it.
void MakeXWindow(TX11Window &Window, Visual *Kind, int Depth, Colormap Colours) {
    TX11Connection &X = X11();
    XSetWindowAttributes Attributes{};
    Attributes.background_pixmap = None; // OpenGL draws every pixel: no flash of a background
    Attributes.border_pixel = 0;
    Attributes.colormap = Colours;
    Attributes.event_mask = FormEvents;
    Window.Xid = XCreateWindow(
        X.Server, RootWindow(X.Server, X.Screen), Window.X, Window.Y,
        static_cast<unsigned>(std::max(1, Window.DeviceWidth)),
        static_cast<unsigned>(std::max(1, Window.DeviceHeight)), 0, Depth, InputOutput, Kind,
        CWBackPixmap | CWBorderPixel | CWColormap | CWEventMask, &Attributes);
    WriteWindowManagerHints(Window);
    WriteTitle(Window);
    MarkDropTarget(Window);
    Windows()[Window.Xid] = &Window;
    Window.InputContext = CreateInputContext(X, Window.Xid);
    // The frame the window manager will put around it, told (as _NET_FRAME_EXTENTS) while the
    // program sets itself up: the show can then fit the frame before the map (EWMH).
    XEvent Request{};
    Request.xclient.type = ClientMessage;
    Request.xclient.window = Window.Xid;
    Request.xclient.message_type = X.NetRequestFrameExtents;
    Request.xclient.format = 32;
    XSendEvent(X.Server, RootWindow(X.Server, X.Screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &Request);
}

// Frees the X window and what belongs to it; the object stays.
void FreeXWindow(TX11Window &Window) {
    TX11Connection &X = X11();
    ForgetDrag(Window);
    Windows().erase(Window.Xid);
    if (Window.InputContext)
        XDestroyIC(Window.InputContext);
    Window.InputContext = nullptr;
    if (Window.Drawable != None)
        glXDestroyWindow(X.Server, Window.Drawable);
    Window.Drawable = None;
    XDestroyWindow(X.Server, Window.Xid);
    Window.Xid = None;
    if (Window.OwnColormap != None)
        XFreeColormap(X.Server, Window.OwnColormap);
    Window.OwnColormap = None;
}

TX11Window &Own(HWND Window) {
    return static_cast<TX11Window &>(*Window);
}

// Asks the window manager to add or remove the maximised state (EWMH).
void RequestMaximized(const TX11Window &Window, bool Maximized) {
    const TX11Connection &X = X11();
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Window.Xid;
    Event.xclient.message_type = X.NetWmState;
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = Maximized ? 1 : 0; // _NET_WM_STATE_ADD, _NET_WM_STATE_REMOVE
    Event.xclient.data.l[1] = static_cast<long>(X.NetWmStateMaximizedVert);
    Event.xclient.data.l[2] = static_cast<long>(X.NetWmStateMaximizedHorz);
    Event.xclient.data.l[3] = 1; // from an application
    XSendEvent(X.Server, RootWindow(X.Server, X.Screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &Event);
    XFlush(X.Server);
}

} // namespace

std::string TX11Backend::StartDriver(const std::string &Driver) {
    if (Driver != "x11")
        return "the native backend drives X11 alone";
    if (VideoReady())
        return "";
    TX11Connection &X = X11();
    X.Server = XOpenDisplay(nullptr);
    if (!X.Server)
        return std::string("cannot open display \"") + XDisplayName(nullptr) + "\"";
    HandleDisplayErrors();
    X.Screen = DefaultScreen(X.Server);
    // One round trip for them all.
    char *Names[] = {const_cast<char *>("WM_PROTOCOLS"),
                     const_cast<char *>("WM_DELETE_WINDOW"),
                     const_cast<char *>("_NET_WM_NAME"),
                     const_cast<char *>("_NET_WM_PID"),
                     const_cast<char *>("_NET_WM_STATE"),
                     const_cast<char *>("_NET_WM_STATE_MAXIMIZED_VERT"),
                     const_cast<char *>("_NET_WM_STATE_MAXIMIZED_HORZ"),
                     const_cast<char *>("_NET_WM_STATE_HIDDEN"),
                     const_cast<char *>("_NET_FRAME_EXTENTS"),
                     const_cast<char *>("_NET_REQUEST_FRAME_EXTENTS"),
                     const_cast<char *>("UTF8_STRING")};
    Atom *const Into[] = {&X.WmProtocols,
                          &X.WmDeleteWindow,
                          &X.NetWmName,
                          &X.NetWmPid,
                          &X.NetWmState,
                          &X.NetWmStateMaximizedVert,
                          &X.NetWmStateMaximizedHorz,
                          &X.NetWmStateHidden,
                          &X.NetFrameExtents,
                          &X.NetRequestFrameExtents,
                          &X.Utf8String};
    constexpr int Count = sizeof Names / sizeof Names[0];
    Atom Atoms[Count] = {};
    XInternAtoms(X.Server, Names, Count, False, Atoms);
    for (int At = 0; At < Count; ++At)
        *Into[At] = Atoms[At];
    OpenInputMethod(X);
    AskDetectableAutoRepeat(X.Server);
    CatchQuitSignals();
    return "";
}

void TX11Backend::StopVideo() {
    if (!VideoReady())
        return;
    StopX11MessageBoxes();
    StopX11Clipboard();
    ReleaseQuitSignals();
    TX11Connection &X = X11();
    for (auto &Entry : Windows()) { // forms that outlive video keep their objects alone
        Entry.second->Xid = None;
        Entry.second->InputContext = nullptr; // closed with the input method
    }
    Windows().clear();
    CloseInputMethod(X);
    XCloseDisplay(X.Server);
    X = TX11Connection();
}

HWND TX11Backend::CreateFormWindow(TCustomForm &Form, int Left, int Top, int Width, int Height,
                                   const AnsiString &Caption) {
    if (!VideoReady())
        ThrowFailure("Cannot create a window: no connection to the X server");
    TX11Connection &X = X11();
    auto *Window = new TX11Window;
    Window->Form = &Form;
    Window->Title = Caption;
    // Read for each new window: one made after the user changed the setting gets the new.
    Window->Scale = GDesktopScale = ScaleOfDpi(ReadXftDpi(X.Server));
    Window->X = DevicePixels(Left, Window->Scale);
    Window->Y = DevicePixels(Top, Window->Scale);
    Window->DeviceWidth = DevicePixels(std::max(1, Width), Window->Scale);
    Window->DeviceHeight = DevicePixels(std::max(1, Height), Window->Scale);
    // The frame is not known yet: the client area alone is kept to the screen here.
    FitOnScreen(Window->X, Window->DeviceWidth, 0, DisplayWidth(X.Server, X.Screen));
    FitOnScreen(Window->Y, Window->DeviceHeight, 0, DisplayHeight(X.Server, X.Screen));
    Window->ReportedDrawableWidth = Window->DeviceWidth;
    Window->ReportedDrawableHeight = Window->DeviceHeight;
    MakeXWindow(*Window, DefaultVisual(X.Server, X.Screen), DefaultDepth(X.Server, X.Screen),
                DefaultColormap(X.Server, X.Screen));
    WindowClientSize(Window, Window->ReportedWidth, Window->ReportedHeight);
    XFlush(X.Server); // for the tools that look at the window while the program waits
    return Window;
}

void TX11Backend::DestroyFormWindow(HWND Handle) {
    if (!Handle)
        return;
    TX11Window &Window = Own(Handle);
    ForgetWheelSteps(Window);
    if (Window.Xid != None) {
        FreeXWindow(Window);
        XFlush(X11().Server);
    }
    delete &Window;
}

void TX11Backend::ShowFormWindow(HWND Handle) {
    TX11Window &Window = Own(Handle);
    Window.Visible = true;
    // Where the window manager has told the frame already, the window takes its size
    // before the map: its first paint is at the size it keeps. Else the fit comes once the
    // frame is told.
    FitFrame(Window, false);
    XMapWindow(X11().Server, Window.Xid);
    XFlush(X11().Server);
}

void TX11Backend::AcceptFilesChanged(HWND Window) {
    MarkDropTarget(Own(Window));
    XFlush(X11().Server);
}

void TX11Backend::WindowClientSize(HWND Handle, int &Width, int &Height) {
    const TX11Window &Window = Own(Handle);
    Width = LogicalPixels(Window.DeviceWidth, Window.Scale);
    Height = LogicalPixels(Window.DeviceHeight, Window.Scale);
}

void TX11Backend::SetWindowCaption(HWND Handle, const AnsiString &Caption) {
    TX11Window &Window = Own(Handle);
    Window.Title = Caption;
    WriteTitle(Window);
    XFlush(X11().Server); // for the tools that read it while the program waits
}

double TX11Backend::WindowScale(HWND Window) {
    return Own(Window).Scale;
}

void TX11Backend::WindowDrawableSize(HWND Handle, int &Width, int &Height) {
    const TX11Window &Window = Own(Handle);
    Width = Window.DeviceWidth;
    Height = Window.DeviceHeight;
}

unsigned long TX11Backend::NativeWindowId(HWND Window) {
    return Own(Window).Xid;
}

void TX11Backend::PushWheelSteps(HWND Window, bool Horizontal, const std::vector<float> &Notches,
                                 bool Flipped) {
    QueueWheelSteps(Own(Window), Horizontal, Notches, Flipped);
}

int TX11Backend::ScreenWidth() {
    return VideoReady() ? LogicalPixels(DisplayWidth(X11().Server, X11().Screen), GDesktopScale)
                        : 0;
}

int TX11Backend::ScreenHeight() {
    return VideoReady() ? LogicalPixels(DisplayHeight(X11().Server, X11().Screen), GDesktopScale)
                        : 0;
}

// On X11 a window's visual is fixed when it is made: the window is made anew with the
// config's visual, with the same title, hints, size and place. It is still hidden while the
// form sets itself up, so nobody sees the change; the handle stays.
void TX11Backend::AdoptFormat(TavrixWindow &Handle, std::unique_ptr<TFormatCandidate> Format) {
    TX11Window &Window = static_cast<TX11Window &>(Handle);
    TX11Connection &X = X11();
    const GLXFBConfig Config = static_cast<TGlxFormat &>(*Format).Config;
    XVisualInfo *Visual = glXGetVisualFromFBConfig(X.Server, Config);
    if (!Visual) {
        RecordFailure("SetPixelFormat: the GLX configuration has no X visual");
        return;
    }
    FreeXWindow(Window);
    Window.OwnColormap =
        XCreateColormap(X.Server, RootWindow(X.Server, X.Screen), Visual->visual, AllocNone);
    MakeXWindow(Window, Visual->visual, Visual->depth, Window.OwnColormap);
    XFree(Visual);
    Window.Config = Config;
    Window.Drawable = glXCreateWindow(X.Server, Config, Window.Xid, nullptr);
    Window.OpenGL = true;
    if (Window.Visible)
        XMapWindow(X.Server, Window.Xid);
    XFlush(X.Server);
}

void TX11Backend::SwapWindow(TavrixWindow &Window) {
    glXSwapBuffers(X11().Server, static_cast<TX11Window &>(Window).Drawable);
}

bool TX11Backend::IsShown(TavrixWindow &Handle) {
    const TX11Window &Window = static_cast<TX11Window &>(Handle);
    return Window.Visible && !Window.Minimized;
}

void TX11Backend::HideWindow(TavrixWindow &Handle) {
    TX11Window &Window = static_cast<TX11Window &>(Handle);
    // Withdrawn, as ICCCM asks, so that the window manager lets go of it.
    XWithdrawWindow(X11().Server, Window.Xid, X11().Screen);
    XFlush(X11().Server);
    Window.Visible = false;
}

// Neither raises a system command: the window manager's answer is awaited as the
// program's own. Without a window manager neither does anything.
void TX11Backend::MaximizeWindow(TavrixWindow &Handle) {
    TX11Window &Window = static_cast<TX11Window &>(Handle);
    if (!Window.Maximized)
        Window.AwaitedMaximize = true;
    RequestMaximized(Window, true);
}

void TX11Backend::RestoreWindow(TavrixWindow &Handle) {
    TX11Window &Window = static_cast<TX11Window &>(Handle);
    if (Window.Minimized) {
        XMapWindow(X11().Server, Window.Xid);
        XFlush(X11().Server);
    }
    if (Window.Maximized) {
        Window.AwaitedMaximize = false;
        RequestMaximized(Window, false);
    }
}

// Never destroyed: the application object stops the video at exit, when the statics of other
// files may be gone already.
TBackend &X11Backend() {
    static auto *const Backend = new TX11Backend;
    return *Backend;
}

TX11Connection &X11() {
    return GConnection;
}

double X11DesktopScale() {
    return GDesktopScale;
}

TX11Window *FindX11Window(::Window Xid) {
    const auto Found = Windows().find(Xid);
    return Found == Windows().end() ? nullptr : Found->second;
}

bool IsLiveWindow(const TavrixWindow *Window) {
    return std::any_of(Windows().begin(), Windows().end(),
                       [Window](const auto &Entry) { return Entry.second == Window; });
}

bool SendToForm(TX11Window &Window, UINT Msg, WPARAM WParam, LPARAM LParam) {
    TMessage Message{Msg, WParam, LParam, 0};
    DeliverMessage(*Window.Form, Message);
    return IsLiveWindow(&Window);
}

std::vector<unsigned long> WindowProperty(const TX11Window &Window, Atom Property, Atom Type,
                                          long Most) {
    Atom Got = None;
    int Format = 0;
    unsigned long Items = 0, After = 0;
    unsigned char *Data = nullptr;
    std::vector<unsigned long> Values;
    if (XGetWindowProperty(X11().Server, Window.Xid, Property, 0, Most, False, Type, &Got, &Format,
                           &Items, &After, &Data) == Success &&
        Data && Got == Type && Format == 32) // Xlib gives 32-bit items as longs
        Values.assign(reinterpret_cast<const unsigned long *>(Data),
                      reinterpret_cast<const unsigned long *>(Data) + Items);
    if (Data)
        XFree(Data);
    return Values;
}

void PlaceWindow(TX11Window &Window, int X, int Y, int Width, int Height) {
    Window.X = X;
    Window.Y = Y;
    if (Window.Xid != None)
        XMoveResizeWindow(X11().Server, Window.Xid, X, Y, static_cast<unsigned>(std::max(1, Width)),
                          static_cast<unsigned>(std::max(1, Height)));
}

namespace {

// GL draws at the size the server gives the window as soon as the window manager has given it,
// while the form knows the size the last ConfigureNotify told: until the window manager has
// answered the fit, a paint (and a capture of it) would draw at the old size. It answers within
// milliseconds, with the size asked for or one of its own; a second is the most this waits for
// one that never does.
void AwaitAnswer(TX11Window &Window, int Width, int Height) {
    const auto Until = Clock::now() + std::chrono::seconds(1);
    const int OldWidth = Window.DeviceWidth, OldHeight = Window.DeviceHeight;
    Display *Server = X11().Server;
    for (;;) {
        XEvent Event;
        if (XCheckTypedWindowEvent(Server, Window.Xid, ConfigureNotify, &Event)) {
            // Taken ahead of the events before it: the next expose tells the form the size.
            Window.DeviceWidth = Event.xconfigure.width;
            Window.DeviceHeight = Event.xconfigure.height;
            if ((Window.DeviceWidth == Width && Window.DeviceHeight == Height) ||
                Window.DeviceWidth != OldWidth || Window.DeviceHeight != OldHeight)
                return;
            continue;
        }
        const auto Now = Clock::now();
        if (Now >= Until)
            return;
        WaitForMoreInput(Server, Until - Now);
    }
}

} // namespace

// Matches the outer size to the resource once the window manager has put its frame around
// the window (_NET_FRAME_EXTENTS): the client area has the resource's client size where it
// gives one, else the outer size less the frame, and the form learns the outer size around
// it. Without a window manager there is never a frame.
void FitFrame(TX11Window &Window, bool Mapped) {
    // A maximised window keeps the size the window manager gave it; the fit waits for the
    // restore, so that the normal size is the resource's.
    if (Window.FrameFitted || !Window.Visible || Window.Maximized)
        return;
    const std::vector<unsigned long> Extents =
        WindowProperty(Window, X11().NetFrameExtents, XA_CARDINAL, 4); // left, right, top, bottom
    if (Extents.size() != 4)
        return;
    const int Left = static_cast<int>(Extents[0]), Right = static_cast<int>(Extents[1]),
              Top = static_cast<int>(Extents[2]), Bottom = static_cast<int>(Extents[3]);
    if (Left + Right + Top + Bottom == 0)
        return;
    Window.FrameFitted = true;
    const TX11Connection &X = X11();
    // With the default gravity the window manager puts the frame's corner at the place asked.
    const TDeviceRect Client =
        FitToFrame(*Window.Form, Window.Scale, {Left, Top, Right, Bottom},
                   {0, 0, DisplayWidth(X.Server, X.Screen), DisplayHeight(X.Server, X.Screen)});
    PlaceWindow(Window, Client.X, Client.Y, Client.Width, Client.Height);
    XFlush(X.Server);
    // A window manager answers an unmapped window's request before the map that follows it.
    if (Mapped && (Client.Width != Window.DeviceWidth || Client.Height != Window.DeviceHeight))
        AwaitAnswer(Window, Client.Width, Client.Height);
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
