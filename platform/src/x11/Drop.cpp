// Files dropped on form windows: the XDND protocol (version 5) as a drop target. A window that
// takes files carries XdndAware; a source's XdndEnter, XdndPosition, XdndLeave and XdndDrop are
// answered with XdndStatus and XdndFinished; the files come as text/uri-list through the
// XdndSelection and go to the form as one WM_DROPFILES.
//
// Bounds: a list of at most MaxDropListBytes, in one piece or in increments (INCR); the files of
// FilesOfUriList; a source that does not answer the conversion, or send its next increment,
// within DropPatience is given up (the loop's timer), and every XdndEnter starts afresh, so a
// source that died mid-drop leaves nothing behind.
#include "X11Backend.h"

#include <X11/Xatom.h>

#include <cstring>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

constexpr long XdndVersion = 5;
constexpr long OldestXdndVersion = 3;   // earlier ones differ in their messages
constexpr unsigned DropPatience = 2000; // ms for the source to give its list
constexpr long MostTypes = 64;          // of an XdndTypeList

struct TDndAtoms {
    Display *Server = nullptr; // the connection they were interned on
    Atom XdndAware = None, XdndEnter = None, XdndPosition = None, XdndStatus = None,
         XdndLeave = None, XdndDrop = None, XdndFinished = None, XdndSelection = None,
         XdndTypeList = None, XdndActionCopy = None, UriList = None, Incr = None;
};

// Interned on the connection at first use, in one round trip.
const TDndAtoms &Atoms() {
    static TDndAtoms Held;
    Display *Server = X11().Server;
    if (Held.Server != Server) {
        char *Names[] = {const_cast<char *>("XdndAware"),     const_cast<char *>("XdndEnter"),
                         const_cast<char *>("XdndPosition"),  const_cast<char *>("XdndStatus"),
                         const_cast<char *>("XdndLeave"),     const_cast<char *>("XdndDrop"),
                         const_cast<char *>("XdndFinished"),  const_cast<char *>("XdndSelection"),
                         const_cast<char *>("XdndTypeList"),  const_cast<char *>("XdndActionCopy"),
                         const_cast<char *>("text/uri-list"), const_cast<char *>("INCR")};
        Atom *const Into[] = {&Held.XdndAware,      &Held.XdndEnter,     &Held.XdndPosition,
                              &Held.XdndStatus,     &Held.XdndLeave,     &Held.XdndDrop,
                              &Held.XdndFinished,   &Held.XdndSelection, &Held.XdndTypeList,
                              &Held.XdndActionCopy, &Held.UriList,       &Held.Incr};
        constexpr int Count = sizeof Names / sizeof Names[0];
        Atom Got[Count] = {};
        XInternAtoms(Server, Names, Count, False, Got);
        for (int At = 0; At < Count; ++At)
            *Into[At] = Got[At];
        Held.Server = Server;
    }
    return Held;
}

// The one drag over a form window, from a source's XdndEnter to its drop's end.
struct TDrag {
    TX11Window *Target = nullptr;
    ::Window Source = None;
    bool HasUriList = false; // the source offers text/uri-list
    bool Accepted = false;   // the last XdndStatus accepted
    bool Converting = false; // XdndDrop came: waiting for the list
    Atom Incoming = None;    // the property an incremental (INCR) list comes through
    std::string List;        // of that list, what has come
    int X = 0, Y = 0;        // the last position, device pixels of the client area
};
TDrag GDrag;

TTimer &Patience();

void EndDrag() {
    GDrag = TDrag();
    Patience().SetEnabled(false);
}

void SendToSource(long Type, long Second, long Third, long Fourth, long Fifth) {
    XEvent Event{};
    Event.xclient.type = ClientMessage;
    Event.xclient.window = GDrag.Source;
    Event.xclient.message_type = static_cast<Atom>(Type);
    Event.xclient.format = 32;
    Event.xclient.data.l[0] = static_cast<long>(GDrag.Target->Xid);
    Event.xclient.data.l[1] = Second;
    Event.xclient.data.l[2] = Third;
    Event.xclient.data.l[3] = Fourth;
    Event.xclient.data.l[4] = Fifth;
    // A source gone meanwhile gives BadWindow, which the error handler lets pass.
    XSendEvent(X11().Server, GDrag.Source, False, NoEventMask, &Event);
    XFlush(X11().Server);
}

// Tells the source that the drop is over (Done: the files were taken) and forgets the drag.
void Finish(bool Done) {
    const TDndAtoms &A = Atoms();
    SendToSource(static_cast<long>(A.XdndFinished), Done ? 1 : 0,
                 Done ? static_cast<long>(A.XdndActionCopy) : static_cast<long>(None), 0, 0);
    EndDrag();
}

TTimer &Patience() {
    // Never destroyed, as the loop's timers outlive the forms.
    static TTimer *const Timer = [] {
        auto *Made = new TTimer(nullptr);
        Made->SetEnabled(false);
        Made->SetInterval(DropPatience);
        Made->SetOnTimer([](TObject *) {
            if (GDrag.Converting && IsLiveWindow(GDrag.Target))
                Finish(false);
            else
                EndDrag();
        });
        return Made;
    }();
    return *Timer;
}

bool OffersUriList(const XClientMessageEvent &Event) {
    const TDndAtoms &A = Atoms();
    if (!(Event.data.l[1] & 1)) {
        for (int At = 2; At < 5; ++At)
            if (static_cast<Atom>(Event.data.l[At]) == A.UriList)
                return true;
        return false;
    }
    // More than three: the source's XdndTypeList.
    Atom Type = None;
    int Format = 0;
    unsigned long Count = 0, After = 0;
    unsigned char *Data = nullptr;
    bool Found = false;
    if (XGetWindowProperty(X11().Server, static_cast<::Window>(Event.data.l[0]), A.XdndTypeList, 0,
                           MostTypes, False, XA_ATOM, &Type, &Format, &Count, &After,
                           &Data) == Success &&
        Type == XA_ATOM && Format == 32 && Data) {
        const auto *Types = reinterpret_cast<const unsigned long *>(Data);
        for (unsigned long At = 0; At < Count && !Found; ++At)
            Found = static_cast<Atom>(Types[At]) == A.UriList;
    }
    if (Data)
        XFree(Data);
    return Found;
}

void Entered(TX11Window &Window, const XClientMessageEvent &Event) {
    EndDrag(); // a new drag: whatever an earlier source left ends here
    const long Version = (Event.data.l[1] >> 24) & 0xFF;
    if (Version < OldestXdndVersion || Version > XdndVersion || !Window.AcceptsFiles)
        return;
    GDrag.Target = &Window;
    GDrag.Source = static_cast<::Window>(Event.data.l[0]);
    GDrag.HasUriList = OffersUriList(Event);
}

bool OfDrag(TX11Window &Window, const XClientMessageEvent &Event) {
    return GDrag.Target == &Window && GDrag.Source == static_cast<::Window>(Event.data.l[0]);
}

void Positioned(TX11Window &Window, const XClientMessageEvent &Event) {
    if (!OfDrag(Window, Event) || GDrag.Converting)
        return;
    const int RootX = static_cast<int>((Event.data.l[2] >> 16) & 0xFFFF);
    const int RootY = static_cast<int>(Event.data.l[2] & 0xFFFF);
    const TX11Connection &X = X11();
    ::Window Child = None;
    XTranslateCoordinates(X.Server, RootWindow(X.Server, X.Screen), Window.Xid, RootX, RootY,
                          &GDrag.X, &GDrag.Y, &Child);
    GDrag.Accepted = GDrag.HasUriList && Window.AcceptsFiles && !InputBlocked();
    // Positions wanted throughout (bit 1), none of them in a rectangle of silence.
    SendToSource(static_cast<long>(Atoms().XdndStatus), GDrag.Accepted ? 3 : 2, 0, 0,
                 GDrag.Accepted ? static_cast<long>(Atoms().XdndActionCopy)
                                : static_cast<long>(None));
}

void Dropped(TX11Window &Window, const XClientMessageEvent &Event) {
    if (!OfDrag(Window, Event) || GDrag.Converting)
        return;
    if (!GDrag.Accepted || !Window.AcceptsFiles || InputBlocked()) {
        Finish(false);
        return;
    }
    const TDndAtoms &A = Atoms();
    GDrag.Converting = true;
    // The list comes into the window's property of the selection's name.
    XConvertSelection(X11().Server, A.XdndSelection, A.UriList, A.XdndSelection, Window.Xid,
                      static_cast<Time>(Event.data.l[2]));
    XFlush(X11().Server);
    Patience().SetEnabled(true);
}

// A property of the window, read whole and deleted (which tells an incremental source to send
// on); false where it is missing or larger than a drop's list may be.
bool TakeProperty(TX11Window &Window, Atom Property, Atom &Type, int &Format, std::string &Value) {
    unsigned long Count = 0, After = 0;
    unsigned char *Data = nullptr;
    const bool Read =
        XGetWindowProperty(X11().Server, Window.Xid, Property, 0,
                           static_cast<long>(MaxDropListBytes / 4), True, AnyPropertyType, &Type,
                           &Format, &Count, &After, &Data) == Success &&
        Data && After == 0;
    // Xlib gives 32-bit items as longs.
    const std::size_t Unit = Format == 32 ? sizeof(long) : static_cast<std::size_t>(Format / 8);
    if (Read)
        Value.assign(reinterpret_cast<const char *>(Data), Count * Unit);
    if (Data)
        XFree(Data);
    if (After > 0)
        XDeleteProperty(X11().Server, Window.Xid, Property);
    return Read;
}

// The list has come whole (or not: empty): the source hears, then the form gets the files.
void Received(TX11Window &Window, const std::string &List) {
    std::vector<std::string> Files = FilesOfUriList(List);
    const bool Inside = GDrag.X >= 0 && GDrag.Y >= 0 && GDrag.X < Window.DeviceWidth &&
                        GDrag.Y < Window.DeviceHeight;
    const int X = LogicalCoordinate(GDrag.X, Window.Scale);
    const int Y = LogicalCoordinate(GDrag.Y, Window.Scale);
    // The source hears first: the form's hook may take its time, or destroy the window.
    Finish(!Files.empty());
    if (!InputBlocked())
        DeliverDrop(Window, std::move(Files), X, Y, Inside);
}

} // namespace

void MarkDropTarget(TX11Window &Window) {
    const TX11Connection &X = X11();
    if (Window.Xid == None)
        return;
    if (Window.AcceptsFiles) {
        const long Version = XdndVersion;
        XChangeProperty(X.Server, Window.Xid, Atoms().XdndAware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&Version), 1);
    } else {
        XDeleteProperty(X.Server, Window.Xid, Atoms().XdndAware);
        if (GDrag.Target == &Window && !GDrag.Converting)
            EndDrag();
    }
}

bool HandleDndMessage(TX11Window &Window, const XClientMessageEvent &Event) {
    const TDndAtoms &A = Atoms();
    if (Event.format != 32)
        return false;
    if (Event.message_type == A.XdndEnter)
        Entered(Window, Event);
    else if (Event.message_type == A.XdndPosition)
        Positioned(Window, Event);
    else if (Event.message_type == A.XdndLeave) {
        if (OfDrag(Window, Event) && !GDrag.Converting)
            EndDrag();
    } else if (Event.message_type == A.XdndDrop)
        Dropped(Window, Event);
    else
        return false;
    return true;
}

void HandleDndSelection(TX11Window &Window, const XSelectionEvent &Event) {
    const TDndAtoms &A = Atoms();
    if (!GDrag.Converting || GDrag.Incoming != None || GDrag.Target != &Window ||
        Event.selection != A.XdndSelection)
        return;
    Atom Type = None;
    int Format = 0;
    std::string Value;
    if (Event.property == None || !TakeProperty(Window, Event.property, Type, Format, Value)) {
        Received(Window, std::string());
    } else if (Type == A.Incr) {
        // In pieces, each put into the property once the last was taken (deleted): the taking
        // has begun with the read. INCR's value is a lower bound of the size.
        unsigned long Least = 0;
        if (Format == 32 && Value.size() >= sizeof Least)
            std::memcpy(&Least, Value.data(), sizeof Least);
        const bool Fits = Format == 32 && Value.size() >= sizeof Least && Least <= MaxDropListBytes;
        if (!Fits) {
            Finish(false);
            return;
        }
        GDrag.Incoming = Event.property;
        Patience().SetEnabled(false);
        Patience().SetEnabled(true);
    } else {
        Received(Window, Format == 8 ? Value : std::string());
    }
}

void HandleDndProperty(TX11Window &Window, const XPropertyEvent &Event) {
    if (GDrag.Incoming == None || GDrag.Target != &Window || Event.atom != GDrag.Incoming ||
        Event.state != PropertyNewValue)
        return;
    Atom Type = None;
    int Format = 0;
    std::string Piece;
    if (!TakeProperty(Window, Event.atom, Type, Format, Piece) || Format != 8 ||
        GDrag.List.size() + Piece.size() > MaxDropListBytes) {
        Finish(false);
        return;
    }
    if (Piece.empty()) { // the last piece
        const std::string List = std::move(GDrag.List);
        Received(Window, List);
        return;
    }
    GDrag.List += Piece;
    Patience().SetEnabled(false); // each piece gives the source its patience again
    Patience().SetEnabled(true);
}

void ForgetDrag(const TX11Window &Window) {
    if (GDrag.Target == &Window)
        EndDrag();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
