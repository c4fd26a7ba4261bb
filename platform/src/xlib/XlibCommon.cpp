// Xlib calls that both X11 paths share: titles, Xft.dpi, the connection's wait, error handlers.
#include "XlibCommon.h"

#include <X11/Xatom.h>
#include <X11/Xresource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {

void WriteUtf8Property(Display *Server, ::Window Window, Atom Property, Atom Utf8String,
                       const char *Title) {
    XChangeProperty(Server, Window, Property, Utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(Title),
                    static_cast<int>(std::strlen(Title)));
}

// Read from the server's property rather than the copy Xlib took when the connection opened,
// so that a window made after the user changed the setting gets the new one; matched as Xrm
// matches resources ("Xft.dpi", "*dpi"), as the toolkits that read it do.
double ReadXftDpi(Display *Server) {
    const Atom Property = XInternAtom(Server, "RESOURCE_MANAGER", True);
    if (Property == None)
        return 0; // no resource database at all: no client ever set one
    Atom Type = None;
    int Format = 0;
    unsigned long Items = 0, Left = 0;
    unsigned char *Text = nullptr;
    if (XGetWindowProperty(Server, DefaultRootWindow(Server), Property, 0, 1 << 20, False,
                           XA_STRING, &Type, &Format, &Items, &Left, &Text) != Success ||
        !Text)
        return 0;
    XrmInitialize();
    double Dpi = 0;
    if (XrmDatabase Database = XrmGetStringDatabase(reinterpret_cast<const char *>(Text))) {
        char *ValueType = nullptr;
        XrmValue Value{};
        if (XrmGetResource(Database, "Xft.dpi", "Xft.Dpi", &ValueType, &Value) && Value.addr)
            Dpi = std::strtod(Value.addr, nullptr);
        XrmDestroyDatabase(Database);
    }
    XFree(Text);
    return Dpi;
}

namespace {
// Waits to the nanosecond for input on the connection, or on Also where it is not -1.
void PollConnection(Display *Server, Clock::duration Timeout, int Also) {
    const auto Nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(Timeout);
    const timespec Wait{static_cast<time_t>(Nanoseconds.count() / 1000000000),
                        static_cast<long>(Nanoseconds.count() % 1000000000)};
    pollfd Input[] = {{ConnectionNumber(Server), POLLIN, 0}, {Also, POLLIN, 0}};
    ppoll(Input, Also >= 0 ? 2 : 1, &Wait, nullptr);
}
} // namespace

void WaitForConnection(Display *Server, Clock::duration Timeout, int Also) {
    if (XPending(Server) > 0) // already read, or just flushed and answered
        return;
    PollConnection(Server, Timeout, Also);
}

void WaitForMoreInput(Display *Server, Clock::duration Timeout) {
    PollConnection(Server, Timeout, -1);
}

// Only write and _exit: Xlib calls it from inside a failed request.
void EndForLostDisplay() {
    static const char Text[] = "tavrix: the connection to the display was lost\n";
    [[maybe_unused]] const auto Written = write(STDERR_FILENO, Text, sizeof Text - 1);
    _exit(0);
}

namespace {
int DisplayLost(Display *) {
    EndForLostDisplay();
}

// Xlib's default handler ends the program on any protocol error. Requests about a window that
// went away a moment ago (a race with the server, not a fault of the program) are let pass;
// anything else is reported and the program goes on.
int ProtocolError(Display *Connection, XErrorEvent *Error) {
    if (Error->error_code == BadWindow || Error->error_code == BadDrawable)
        return 0;
    char Text[256];
    XGetErrorText(Connection, Error->error_code, Text, sizeof Text);
    std::fprintf(stderr, "tavrix: X error: %s (request %d)\n", Text, Error->request_code);
    return 0;
}
} // namespace

void HandleDisplayErrors() {
    XSetIOErrorHandler(DisplayLost);
    XSetErrorHandler(ProtocolError);
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
