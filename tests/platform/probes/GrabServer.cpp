// Holds the X server for a while, so that what other clients send in that time queues up and
// reaches the server at once: grabs it, sends the window a synthetic expose (which the grab
// lets through to its owner), waits, lets go. Usage: grab_server WINDOW MILLISECONDS
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WINDOW MILLISECONDS\n", argv[0]);
        return 2;
    }
    const Window Target = std::strtoul(argv[1], nullptr, 0);
    const int Milliseconds = std::atoi(argv[2]);
    Display *Server = XOpenDisplay(nullptr);
    if (!Server)
        return 1;
    XGrabServer(Server);
    XEvent Event{};
    Event.xexpose.type = Expose;
    Event.xexpose.window = Target;
    Event.xexpose.width = 1;
    Event.xexpose.height = 1;
    XSendEvent(Server, Target, False, ExposureMask, &Event);
    XSync(Server, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(Milliseconds));
    XUngrabServer(Server);
    XCloseDisplay(Server);
    return 0;
}
