// Writes a window's _NET_WM_STATE as a window manager does, for the tests that play one whose
// order of resize and state the real one does not have. Usage: set_window_state WINDOW [ATOM...]
// (no atom: the state emptied).
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW [ATOM...]\n", argv[0]);
        return 2;
    }
    Display *Server = XOpenDisplay(nullptr);
    if (!Server)
        return 1;
    const Window Target = std::strtoul(argv[1], nullptr, 0);
    std::vector<Atom> States;
    for (int Arg = 2; Arg < argc; ++Arg)
        States.push_back(XInternAtom(Server, argv[Arg], False));
    XChangeProperty(Server, Target, XInternAtom(Server, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char *>(States.data()),
                    static_cast<int>(States.size()));
    XSync(Server, False);
    XCloseDisplay(Server);
    return 0;
}
