// A drag source of the tests' own: drops a text/uri-list on the window under a point of the
// screen through the XDND protocol (version 5), as a file manager does, and says what the
// target answered. Xlib alone, so that it builds for the host beside a Windows build too.
//
// Usage: xdnd_source [--silent | --incr[=CLAIM]] X Y URI...
//   X Y       the point on the screen (device pixels), where the pointer is put
//   --silent  never give the list: a source that hangs after the drop
//   --incr    give the list in pieces of 4096 bytes (INCR), saying it has CLAIM bytes (by
//             default its real size)
// Writes "target ID" (or "no target"), "status accept" or "status refuse", then "finished
// accepted" or "finished refused" (or "timeout"), one a line; exits with 0 when the target
// finished the drop accepted, else 1.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

Display *Server;
::Window Root, Source;
Atom XdndAware, XdndEnter, XdndPosition, XdndStatus, XdndLeave, XdndDrop, XdndFinished,
    XdndSelection, XdndTypeList, XdndActionCopy, UriList;
std::vector<Atom> Types;
std::string List;
bool Silent = false;
// The incremental transfer: its claim (-1: none), the requestor's property, the bytes sent.
long IncrClaim = -1;
bool Incremental = false;
::Window IncrWindow = None;
Atom IncrProperty = None, IncrType = None;
std::size_t IncrSent = 0;
constexpr std::size_t IncrPiece = 4096;

void Say(const char *Line) {
    std::printf("%s\n", Line);
    std::fflush(stdout);
}

// A server time: the time of a change to our own window's property.
Time ServerTime() {
    const Atom Stamp = XInternAtom(Server, "TAVRIX_XDND_TIME", False);
    XChangeProperty(Server, Source, Stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent Event;
    XWindowEvent(Server, Source, PropertyChangeMask, &Event);
    return Event.xproperty.time;
}

// Gives the list for every type the target asks for; nothing while silent.
void Answer(const XSelectionRequestEvent &Request) {
    if (Silent)
        return;
    XEvent Reply{};
    Reply.xselection.type = SelectionNotify;
    Reply.xselection.requestor = Request.requestor;
    Reply.xselection.selection = Request.selection;
    Reply.xselection.target = Request.target;
    Reply.xselection.time = Request.time;
    Reply.xselection.property = None;
    const bool Offered = std::find(Types.begin(), Types.end(), Request.target) != Types.end();
    if (Request.selection == XdndSelection && Offered) {
        const Atom Property = Request.property != None ? Request.property : Request.target;
        if (Incremental) {
            // The claim, then a piece each time the requestor has deleted the last.
            const long Claim = IncrClaim >= 0 ? IncrClaim : static_cast<long>(List.size());
            XSelectInput(Server, Request.requestor, PropertyChangeMask);
            XChangeProperty(Server, Request.requestor, Property, XInternAtom(Server, "INCR", False),
                            32, PropModeReplace, reinterpret_cast<const unsigned char *>(&Claim),
                            1);
            IncrWindow = Request.requestor;
            IncrProperty = Property;
            IncrType = Request.target;
            IncrSent = 0;
        } else {
            XChangeProperty(Server, Request.requestor, Property, Request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(List.data()),
                            static_cast<int>(List.size()));
        }
        Reply.xselection.property = Property;
    }
    XSendEvent(Server, Request.requestor, False, NoEventMask, &Reply);
    XFlush(Server);
}

// The requestor took the last piece: the next, or the empty one that ends the list.
void SendPiece(const XPropertyEvent &Event) {
    if (Event.window != IncrWindow || Event.atom != IncrProperty || Event.state != PropertyDelete)
        return;
    const std::size_t Size = std::min(IncrPiece, List.size() - IncrSent);
    XChangeProperty(Server, IncrWindow, IncrProperty, IncrType, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(List.data() + IncrSent),
                    static_cast<int>(Size));
    XFlush(Server);
    IncrSent += Size;
    if (Size == 0)
        IncrWindow = None; // the end has been sent
}

// Handles events until Wanted takes one or the time is up; false then.
bool WaitFor(const std::function<bool(const XEvent &)> &Wanted, int Milliseconds) {
    const auto Deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(Milliseconds);
    for (;;) {
        while (XPending(Server) > 0) {
            XEvent Event;
            XNextEvent(Server, &Event);
            if (Event.type == SelectionRequest)
                Answer(Event.xselectionrequest);
            else if (Event.type == PropertyNotify && IncrWindow != None)
                SendPiece(Event.xproperty);
            else if (Wanted(Event))
                return true;
        }
        const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              Deadline - std::chrono::steady_clock::now())
                              .count();
        if (Left <= 0)
            return false;
        pollfd Wait{ConnectionNumber(Server), POLLIN, 0};
        poll(&Wait, 1, static_cast<int>(Left));
    }
}

void Send(::Window Target, Atom Type, long Second, long Third, long Fourth, long Fifth) {
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = Target;
    Event.xclient.message_type = Type;
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = static_cast<long>(Source);
    Event.xclient.data.l[1] = Second;
    Event.xclient.data.l[2] = Third;
    Event.xclient.data.l[3] = Fourth;
    Event.xclient.data.l[4] = Fifth;
    XSendEvent(Server, Target, False, NoEventMask, &Event);
    XFlush(Server);
}

// The XDND version of the window's XdndAware, 0 where it has none.
long AwareVersion(::Window Window) {
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char *Data = nullptr;
    long Version = 0;
    if (XGetWindowProperty(Server, Window, XdndAware, 0, 1, False, AnyPropertyType, &Type, &Format,
                           &Count, &After, &Data) == Success &&
        Data && Count == 1 && Format == 32)
        Version = static_cast<long>(*reinterpret_cast<unsigned long *>(Data));
    if (Data)
        XFree(Data);
    return Version;
}

// The window under the point that carries XdndAware, from the root down.
::Window FindTarget(int X, int Y, long &Version) {
    ::Window At = Root;
    for (int Depth = 0; Depth < 32; ++Depth) {
        if (At != Root && (Version = AwareVersion(At)) > 0)
            return At;
        int InX = 0, InY = 0;
        ::Window Child = None;
        if (!XTranslateCoordinates(Server, Root, At, X, Y, &InX, &InY, &Child) || Child == None)
            return None;
        At = Child;
    }
    return None;
}

bool IsMessage(const XEvent &Event, Atom Type) {
    return Event.type == ClientMessage && Event.xclient.message_type == Type;
}

} // namespace

int main(int Count, char **Arguments) {
    int At = 1;
    if (At < Count && std::strcmp(Arguments[At], "--silent") == 0) {
        Silent = true;
        ++At;
    } else if (At < Count && std::strncmp(Arguments[At], "--incr", 6) == 0) {
        Incremental = true;
        if (Arguments[At][6] == '=')
            IncrClaim = std::atol(Arguments[At] + 7);
        ++At;
    }
    if (Count - At < 3) {
        std::fprintf(stderr, "usage: xdnd_source [--silent | --incr[=CLAIM]] X Y URI...\n");
        return 2;
    }
    const int X = std::atoi(Arguments[At]), Y = std::atoi(Arguments[At + 1]);
    for (At += 2; At < Count; ++At)
        List += std::string(Arguments[At]) + "\r\n";
    Server = XOpenDisplay(nullptr);
    if (!Server) {
        std::fprintf(stderr, "xdnd_source: no display\n");
        return 2;
    }
    Root = DefaultRootWindow(Server);
    const char *Names[] = {"XdndAware",    "XdndEnter",      "XdndPosition", "XdndStatus",
                           "XdndLeave",    "XdndDrop",       "XdndFinished", "XdndSelection",
                           "XdndTypeList", "XdndActionCopy", "text/uri-list"};
    Atom *const Into[] = {&XdndAware,    &XdndEnter,      &XdndPosition, &XdndStatus,
                          &XdndLeave,    &XdndDrop,       &XdndFinished, &XdndSelection,
                          &XdndTypeList, &XdndActionCopy, &UriList};
    for (std::size_t Name = 0; Name < sizeof Names / sizeof Names[0]; ++Name)
        *Into[Name] = XInternAtom(Server, Names[Name], False);
    // More than three types: the target reads them from XdndTypeList.
    Types = {UriList, XInternAtom(Server, "text/plain;charset=utf-8", False),
             XInternAtom(Server, "UTF8_STRING", False), XA_STRING};
    XSetWindowAttributes Attributes{};
    Attributes.event_mask = PropertyChangeMask;
    Source = XCreateWindow(Server, Root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                           CopyFromParent, CWEventMask, &Attributes);
    XChangeProperty(Server, Source, XdndTypeList, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(Types.data()),
                    static_cast<int>(Types.size()));
    const Time Now = ServerTime();
    XSetSelectionOwner(Server, XdndSelection, Source, Now);
    XWarpPointer(Server, None, Root, 0, 0, 0, 0, X, Y);
    XSync(Server, False);

    long Version = 0;
    const ::Window Target = FindTarget(X, Y, Version);
    if (Target == None) {
        Say("no target");
        return 1;
    }
    std::printf("target %lu\n", static_cast<unsigned long>(Target));
    Version = std::min(Version, 5L);
    Send(Target, XdndEnter, (Version << 24) | 1, static_cast<long>(Types[0]),
         static_cast<long>(Types[1]), static_cast<long>(Types[2]));
    Send(Target, XdndPosition, 0, (static_cast<long>(X) << 16) | Y, static_cast<long>(Now),
         static_cast<long>(XdndActionCopy));
    bool Accepted = false;
    if (!WaitFor(
            [&](const XEvent &Event) {
                if (!IsMessage(Event, XdndStatus))
                    return false;
                Accepted = Event.xclient.data.l[1] & 1;
                return true;
            },
            5000)) {
        Say("timeout");
        return 1;
    }
    if (!Accepted) {
        Say("status refuse");
        Send(Target, XdndLeave, 0, 0, 0, 0);
        return 1;
    }
    Say("status accept");
    Send(Target, XdndDrop, 0, static_cast<long>(Now), 0, 0);
    bool Done = false;
    if (!WaitFor(
            [&](const XEvent &Event) {
                if (!IsMessage(Event, XdndFinished))
                    return false;
                // Before version 5 a finish tells no outcome: the drop was taken.
                Done = Version < 5 || (Event.xclient.data.l[1] & 1);
                return true;
            },
            8000)) {
        Say("timeout");
        return 1;
    }
    Say(Done ? "finished accepted" : "finished refused");
    XCloseDisplay(Server);
    return Done ? 0 : 1;
}
