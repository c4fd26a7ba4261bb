// The clipboard on X11: the CLIPBOARD selection (ICCCM), as its owner and as a requestor, with
// INCR transfers both ways for a text larger than one request.
//
// Owner: answers TARGETS, UTF8_STRING, TEXT (as UTF8_STRING) and STRING (Latin-1, '?' for what
// it lacks) from the pump, while the program runs; a requestor that takes no step for
// TransferIdle, or whose window goes, is dropped. Requestor: UTF8_STRING, else STRING, waiting on
// the connection's events (no polling) for AnswerTime per step and WholeTime in all, and taking
// no more than TClipboard::MaxText. Not supported: MULTIPLE, COMPOUND_TEXT, the PRIMARY
// selection, a clipboard manager's keeping of the text after the program ends.
#include "X11Backend.h"

#include "../xlib/XlibCommon.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

using namespace std::chrono_literals;

constexpr Clock::duration AnswerTime = 2s, WholeTime = 10s, TransferIdle = 10s;

// An INCR transfer of ours to one requestor: the next chunk goes when it deletes the property.
struct TTransfer {
    ::Window Requestor;
    Atom Property, Type;
    std::shared_ptr<const std::string> Data;
    size_t Sent = 0;
    bool Finished = false; // the closing empty chunk is out
    Clock::time_point LastStep;
};

struct TClipboardState {
    ::Window Window = None; // unmapped and input only: owner and requestor
    Atom Clipboard = None, Targets = None, Text = None, Incr = None, Property = None;
    std::shared_ptr<const std::string> Owned; // the text we serve, null while we own none
    std::vector<TTransfer> Transfers;
};
// Never destroyed: the application object stops the video at exit, when the statics of this
// file may be gone.
TClipboardState &Kept() {
    static auto *const State = new TClipboardState;
    return *State;
}

// The window and atoms, made at the first use: programs that never use the clipboard pay
// nothing at start.
TClipboardState &State() {
    TClipboardState &C = Kept();
    if (C.Window != None)
        return C;
    const TX11Connection &X = X11();
    char *Names[] = {const_cast<char *>("CLIPBOARD"), const_cast<char *>("TARGETS"),
                     const_cast<char *>("TEXT"), const_cast<char *>("INCR"),
                     const_cast<char *>("TAVRIX_CLIPBOARD")};
    Atom Atoms[5] = {};
    XInternAtoms(X.Server, Names, 5, False, Atoms);
    C.Clipboard = Atoms[0];
    C.Targets = Atoms[1];
    C.Text = Atoms[2];
    C.Incr = Atoms[3];
    C.Property = Atoms[4];
    XSetWindowAttributes Attributes{};
    Attributes.event_mask = PropertyChangeMask;
    C.Window = XCreateWindow(X.Server, RootWindow(X.Server, X.Screen), 0, 0, 1, 1, 0, 0, InputOnly,
                             CopyFromParent, CWEventMask, &Attributes);
    return C;
}

// The most bytes one property change carries; a larger text goes by INCR. The extended size
// where the server has BIG-REQUESTS, kept to 256 KiB as other toolkits do, so that the
// requestor's server need not hold a whole large text at once.
size_t ChunkBytes() {
    Display *Server = X11().Server;
    long Units = XExtendedMaxRequestSize(Server);
    if (Units == 0)
        Units = XMaxRequestSize(Server);
    return static_cast<size_t>(std::min(Units, 65536L)) * 4 - 100;
}

// The code points of UTF-8 as Latin-1, '?' for those it lacks (the text is valid UTF-8).
std::string Latin1(const std::string &Text) {
    std::string Bytes;
    for (size_t At = 0; At < Text.size();) {
        const auto Lead = static_cast<unsigned char>(Text[At]);
        const size_t Length = Lead < 0x80 ? 1 : Lead < 0xE0 ? 2 : Lead < 0xF0 ? 3 : 4;
        if (Length == 1)
            Bytes += static_cast<char>(Lead);
        else if (Length == 2 && Lead <= 0xC3)
            Bytes += static_cast<char>(((Lead & 0x03) << 6) | (Text[At + 1] & 0x3F));
        else
            Bytes += '?';
        At += Length;
    }
    return Bytes;
}

std::string Utf8OfLatin1(const std::string &Bytes) {
    std::string Text;
    for (const char Byte : Bytes) {
        const auto Code = static_cast<unsigned char>(Byte);
        if (Code < 0x80) {
            Text += Byte;
        } else {
            Text += static_cast<char>(0xC0 | (Code >> 6));
            Text += static_cast<char>(0x80 | (Code & 0x3F));
        }
    }
    return Text;
}

// --- The owner ------------------------------------------------------------------------------

void Answer(const XSelectionRequestEvent &Request, Atom Property) {
    XEvent Reply{};
    Reply.xselection.type = SelectionNotify;
    Reply.xselection.display = Request.display;
    Reply.xselection.requestor = Request.requestor;
    Reply.xselection.selection = Request.selection;
    Reply.xselection.target = Request.target;
    Reply.xselection.property = Property;
    Reply.xselection.time = Request.time;
    XSendEvent(X11().Server, Request.requestor, False, NoEventMask, &Reply);
}

void PutChunk(TTransfer &Transfer) {
    const size_t Size = std::min(ChunkBytes(), Transfer.Data->size() - Transfer.Sent);
    XChangeProperty(X11().Server, Transfer.Requestor, Transfer.Property, Transfer.Type, 8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char *>(Transfer.Data->data() + Transfer.Sent),
                    static_cast<int>(Size));
    Transfer.Finished = Size == 0;
    Transfer.Sent += Size;
    Transfer.LastStep = Clock::now();
}

void EndTransfers(const std::function<bool(const TTransfer &)> &Ends) {
    auto &Transfers = Kept().Transfers;
    for (const TTransfer &Transfer : Transfers)
        if (Ends(Transfer))
            XSelectInput(X11().Server, Transfer.Requestor, NoEventMask);
    Transfers.erase(std::remove_if(Transfers.begin(), Transfers.end(), Ends), Transfers.end());
}

void Serve(const XSelectionRequestEvent &Request) {
    TClipboardState &C = Kept();
    Display *Server = X11().Server;
    const Atom Utf8String = X11().Utf8String;
    // A requestor of ICCCM's first version names no property: the target is the property.
    const Atom Property = Request.property == None ? Request.target : Request.property;
    const auto Now = Clock::now();
    EndTransfers(
        [Now](const TTransfer &Transfer) { return Now - Transfer.LastStep > TransferIdle; });
    if (!C.Owned || Request.selection != C.Clipboard || Request.owner != C.Window) {
        Answer(Request, None);
    } else if (Request.target == C.Targets) {
        const Atom Offered[] = {C.Targets, Utf8String, C.Text, XA_STRING};
        XChangeProperty(Server, Request.requestor, Property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(Offered), 4);
        Answer(Request, Property);
    } else if (Request.target == Utf8String || Request.target == C.Text ||
               Request.target == XA_STRING) {
        const bool Plain = Request.target == XA_STRING;
        TTransfer Transfer{Request.requestor,
                           Property,
                           Plain ? XA_STRING : Utf8String,
                           Plain ? std::make_shared<const std::string>(Latin1(*C.Owned)) : C.Owned,
                           0,
                           false,
                           Now};
        if (Transfer.Data->size() <= ChunkBytes()) {
            PutChunk(Transfer);
        } else {
            // INCR: the size as a lower bound, then a chunk at each deletion of the property.
            // A new request into the same property ends the one before.
            const ::Window Requestor = Request.requestor;
            EndTransfers([Requestor, Property](const TTransfer &Other) {
                return Other.Requestor == Requestor && Other.Property == Property;
            });
            XSelectInput(Server, Request.requestor, PropertyChangeMask | StructureNotifyMask);
            const long Size = static_cast<long>(Transfer.Data->size());
            XChangeProperty(Server, Request.requestor, Property, C.Incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&Size), 1);
            C.Transfers.push_back(Transfer);
        }
        Answer(Request, Property);
    } else {
        Answer(Request, None);
    }
}

// The requestor took a chunk (deleted the property): the next one, the empty last, or the end.
// True where the event was a transfer's.
bool StepTransfer(const XPropertyEvent &Event) {
    auto &Transfers = Kept().Transfers;
    for (auto Transfer = Transfers.begin(); Transfer != Transfers.end(); ++Transfer)
        if (Transfer->Requestor == Event.window && Transfer->Property == Event.atom) {
            if (Event.state == PropertyDelete && !Transfer->Finished) {
                PutChunk(*Transfer);
            } else if (Event.state == PropertyDelete) {
                XSelectInput(X11().Server, Transfer->Requestor, NoEventMask);
                Transfers.erase(Transfer);
            }
            return true;
        }
    return false;
}

// --- The requestor --------------------------------------------------------------------------

struct TWaitFor {
    int Type;
    Atom What; // the target of a SelectionNotify, the property of a PropertyNotify
};

Bool Awaited(Display *, XEvent *Event, XPointer Argument) {
    const auto &Wait = *reinterpret_cast<const TWaitFor *>(Argument);
    if (Event->type != Wait.Type || Event->xany.window != Kept().Window)
        return False;
    if (Event->type == SelectionNotify)
        return Event->xselection.selection == Kept().Clipboard &&
               Event->xselection.target == Wait.What;
    return Event->xproperty.atom == Wait.What && Event->xproperty.state == PropertyNewValue;
}

// The awaited event, taken out of the queue while the others stay for the pump; false at
// the deadline.
bool AwaitEvent(TWaitFor Wait, Clock::time_point Deadline, XEvent &Event) {
    Display *Server = X11().Server;
    for (;;) {
        if (XCheckIfEvent(Server, &Event, Awaited, reinterpret_cast<XPointer>(&Wait)))
            return true;
        const auto Now = Clock::now();
        if (Now >= Deadline)
            return false;
        WaitForMoreInput(Server, Deadline - Now);
    }
}

enum class TRead { Done, Incr, Missing, TooLarge };

// Appends the 8-bit property's bytes to Data, its type to Type, and deletes it; an INCR
// announcement is left.
TRead TakeProperty(std::string &Data, Atom &Type) {
    const TClipboardState &C = Kept();
    Display *Server = X11().Server;
    int Format = 0;
    unsigned long Items = 0, After = 0;
    unsigned char *Value = nullptr;
    if (XGetWindowProperty(Server, C.Window, C.Property, 0, 0, False, AnyPropertyType, &Type,
                           &Format, &Items, &After, &Value) != Success)
        return TRead::Missing;
    XFree(Value);
    if (Type == None)
        return TRead::Missing;
    if (Type == C.Incr)
        return TRead::Incr;
    if (After > TClipboard::MaxText - Data.size()) {
        XDeleteProperty(Server, C.Window, C.Property);
        return TRead::TooLarge;
    }
    Value = nullptr;
    if (XGetWindowProperty(Server, C.Window, C.Property, 0, static_cast<long>((After + 3) / 4),
                           True, AnyPropertyType, &Type, &Format, &Items, &After,
                           &Value) != Success)
        return TRead::Missing;
    if (Format == 8 && Value)
        Data.append(reinterpret_cast<const char *>(Value), Items);
    XFree(Value);
    return TRead::Done;
}

// The selection converted to Target: its bytes and their type, or none with the cause in Why
// (empty where the owner only refused the target).
std::optional<std::string> Convert(Atom Target, Atom &Type, std::string &Why) {
    const TClipboardState &C = Kept();
    Display *Server = X11().Server;
    XDeleteProperty(Server, C.Window, C.Property);
    XConvertSelection(Server, C.Clipboard, Target, C.Property, C.Window, CurrentTime);
    const auto Start = Clock::now();
    const auto Whole = Start + WholeTime;
    XEvent Event;
    if (!AwaitEvent({SelectionNotify, Target}, Start + AnswerTime, Event)) {
        Why = "the owner gave no answer in 2 s";
        return std::nullopt;
    }
    if (Event.xselection.property == None)
        return std::nullopt;
    std::string Data;
    TRead Read = TakeProperty(Data, Type);
    if (Read == TRead::Incr) {
        XDeleteProperty(Server, C.Window, C.Property); // the owner's cue for the first chunk
        for (;;) {
            const auto Now = Clock::now();
            if (Now >= Whole) {
                Why = "the owner took more than 10 s for the text";
                return std::nullopt;
            }
            if (!AwaitEvent({PropertyNotify, C.Property}, std::min(Whole, Now + AnswerTime),
                            Event)) {
                Why = "the owner stopped sending the text";
                return std::nullopt;
            }
            const size_t Before = Data.size();
            Read = TakeProperty(Data, Type);
            // The announcement's own new value, seen after its deletion, brings nothing.
            if (Read == TRead::Missing)
                continue;
            if (Read != TRead::Done || Data.size() == Before)
                break; // the empty chunk ends it
        }
    }
    if (Read == TRead::TooLarge) {
        Why = "the text is larger than 16 MiB";
        return std::nullopt;
    }
    if (Read != TRead::Done) {
        Why = "the owner's answer was lost";
        return std::nullopt;
    }
    return Data;
}

} // namespace

AnsiString X11ClipboardText() {
    TClipboardState &C = State();
    const ::Window Owner = XGetSelectionOwner(X11().Server, C.Clipboard);
    if (Owner == None)
        return AnsiString();
    if (Owner == C.Window) // ours: no round trip to ourselves
        return C.Owned ? *C.Owned : AnsiString();
    for (const Atom Target : {X11().Utf8String, static_cast<Atom>(XA_STRING)}) {
        std::string Why;
        Atom Type = None;
        // As the owner gave it: some answer every text target with STRING.
        if (const std::optional<std::string> Data = Convert(Target, Type, Why))
            return Type == XA_STRING ? Utf8OfLatin1(*Data) : *Data;
        if (!Why.empty()) {
            RecordFailure("Clipboard: " + Why);
            return AnsiString();
        }
    }
    RecordFailure("Clipboard: the owner has no text");
    return AnsiString();
}

void SetX11ClipboardText(const AnsiString &Text) {
    TClipboardState &C = State();
    Display *Server = X11().Server;
    XSetSelectionOwner(Server, C.Clipboard, C.Window, CurrentTime);
    if (XGetSelectionOwner(Server, C.Clipboard) != C.Window) {
        RecordFailure("Clipboard: the X server did not give the selection");
        return;
    }
    C.Owned = std::make_shared<const std::string>(Text);
}

bool HandleClipboardEvent(XEvent &Event) {
    TClipboardState &C = Kept();
    if (C.Window == None)
        return false;
    switch (Event.type) {
    case SelectionRequest: Serve(Event.xselectionrequest); return true;
    case SelectionClear:
        if (Event.xselectionclear.window != C.Window)
            return false;
        C.Owned.reset(); // transfers under way keep their own text
        return true;
    case PropertyNotify:
        // Our own window's after a conversion's end, or a requestor's.
        return Event.xproperty.window == C.Window || StepTransfer(Event.xproperty);
    case DestroyNotify: {
        const ::Window Gone = Event.xdestroywindow.window;
        const auto Ends = [Gone](const TTransfer &Transfer) { return Transfer.Requestor == Gone; };
        const bool Ours = std::any_of(C.Transfers.begin(), C.Transfers.end(), Ends);
        EndTransfers(Ends);
        return Ours;
    }
    default: return Event.xany.window == C.Window;
    }
}

void StopX11Clipboard() {
    Kept() = TClipboardState();
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
