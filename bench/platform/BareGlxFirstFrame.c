// A baseline of process_bench's start-up, and the Xlib + GLX path of the stamp library: the
// least a program on Xlib and GLX does to put a frame into a GL window of the demo's size, in
// the order a viewer's native backend makes its calls. It opens the connection, makes a hidden
// window, chooses the pixel format (the first GLX call: the driver loads), replaces the hidden
// window by one with the chosen visual, makes the context current, draws a frame while hidden,
// maps the window and draws its first shown frame on the first expose; it ends after that
// frame's swap.
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

static void DrawFrame(Display *Server, Window Target) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glXSwapBuffers(Server, Target);
}

int main(void) {
    Display *Server = XOpenDisplay(NULL);
    if (!Server)
        return 1;
    const int Screen = DefaultScreen(Server);
    const Window Root = RootWindow(Server, Screen);
    XSetWindowAttributes Plain = {0};
    Window Hidden = XCreateWindow(Server, Root, 193, 169, 870, 500, 0, CopyFromParent, InputOutput,
                                  CopyFromParent, 0, &Plain);
    const int Wanted[] = {GLX_DOUBLEBUFFER, True, GLX_RED_SIZE,  8,
                          GLX_GREEN_SIZE,   8,    GLX_BLUE_SIZE, 8,
                          GLX_DEPTH_SIZE,   16,   None};
    int Count = 0;
    GLXFBConfig *Configs = glXChooseFBConfig(Server, Screen, Wanted, &Count);
    XVisualInfo *Info = Count > 0 ? glXGetVisualFromFBConfig(Server, Configs[0]) : NULL;
    if (!Info)
        return 1;
    XSetWindowAttributes WithVisual = {0};
    WithVisual.colormap = XCreateColormap(Server, Root, Info->visual, AllocNone);
    WithVisual.event_mask = ExposureMask;
    const Window Shown =
        XCreateWindow(Server, Root, 193, 169, 870, 500, 0, Info->depth, InputOutput, Info->visual,
                      CWColormap | CWEventMask | CWBorderPixel, &WithVisual);
    XDestroyWindow(Server, Hidden);
    const GLXContext Context = glXCreateNewContext(Server, Configs[0], GLX_RGBA_TYPE, NULL, True);
    if (!Context || !glXMakeContextCurrent(Server, Shown, Shown, Context))
        return 1;
    DrawFrame(Server, Shown);
    XMapWindow(Server, Shown);
    XEvent Event;
    do
        XNextEvent(Server, &Event);
    while (Event.type != Expose);
    DrawFrame(Server, Shown);
    glXMakeContextCurrent(Server, None, None, NULL);
    glXDestroyContext(Server, Context);
    XFree(Info);
    XFree(Configs);
    XCloseDisplay(Server);
    return 0;
}
