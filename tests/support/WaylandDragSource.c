/* A drag source of the tests' own on Wayland: a window as large as the compositor's output,
 * so that the compositor puts it at the output's corner on top of the others; a press of the
 * pointer's button on it starts a drag of a text/uri-list (wl_data_device_manager), and the
 * window then takes its picture away, so that the pointer, still held, moves over whatever
 * lies below. libwayland-client alone, with the xdg-shell protocol's generated code.
 *
 * Usage: wayland_drag_source WIDTH HEIGHT URI...
 * Writes "ready" once its window is shown, "dragging" once the drag has started, "send" when
 * the target asks for the list, or "finished" (the target said it took it) or "cancelled";
 * exits with 0 once it gave the list after the drop or after "finished", else 1 (also after
 * 20 s). */
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

/* Global fills the globals from here to WmBase while main waits in its first roundtrip; one still
   null after that ends the run with exit code 2. */
static struct wl_compositor *Compositor;
static struct wl_shm *Shm;
static struct wl_seat *Seat;
static struct wl_data_device_manager *Manager;
static struct xdg_wm_base *WmBase;
static struct wl_surface *Surface;
static struct wl_pointer *Pointer;
static struct wl_data_device *Device;
static int Width, Height;
/* The URIs in the form the target receives them, built before connecting and written out unchanged
   by SourceSend. */
static char List[65536];
/* Done is -1 while the outcome is open, 0 for a list given and 1 for a cancelled drag; the loop in
   main ends once it leaves -1. The other flags go from 0 to 1 and are never cleared, so there is
   one picture, one "ready" and one drag per run. */
static int Configured, Shown, Dragging, Performed, Done = -1;

/* Flushed line by line, since standard output into a pipe is block buffered and a test waiting for
   "ready" would not see it in time. */
static void Say(const char *Line) {
    printf("%s\n", Line);
    fflush(stdout);
}

/* A buffer of the size, filled with one colour. */
static struct wl_buffer *Buffer(int W, int H) {
    /* Four bytes a pixel without padding: 1000 x 700 gives a stride of 4000 and a size of 2800000
       bytes. */
    const int Stride = W * 4, Size = Stride * H;
    const int File = memfd_create("wayland-drag-source", MFD_CLOEXEC);
    if (File < 0 || ftruncate(File, Size) != 0)
        exit(1);
    unsigned *Pixels = mmap(NULL, Size, PROT_READ | PROT_WRITE, MAP_SHARED, File, 0);
    if (Pixels == MAP_FAILED)
        exit(1);
    /* ARGB8888 holds alpha in the top byte, so FF makes the window opaque over red 33, green 66,
       blue 99. */
    for (int At = 0; At < W * H; ++At)
        Pixels[At] = 0xFF336699;
    /* The pixels live in the memory file, not in this mapping, so the compositor still sees them
       after the unmapping. */
    munmap(Pixels, Size);
    struct wl_shm_pool *Pool = wl_shm_create_pool(Shm, File, Size);
    struct wl_buffer *Made =
        wl_shm_pool_create_buffer(Pool, 0, W, H, Stride, WL_SHM_FORMAT_ARGB8888);
    /* The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when it
       queued the request, so both can be let go here. */
    wl_shm_pool_destroy(Pool);
    close(File);
    return Made;
}

static void Ping(void *Data, struct xdg_wm_base *Base, uint32_t Serial) {
    (void)Data;
    /* The pong must carry the ping's own serial; a client that does not answer may be treated as
       hung. */
    xdg_wm_base_pong(Base, Serial);
}
static const struct xdg_wm_base_listener WmBaseListener = {Ping};

static void SurfaceConfigure(void *Data, struct xdg_surface *Xdg, uint32_t Serial) {
    (void)Data;
    /* xdg-shell demands this order: a first configure, its acknowledgement, and only then a commit
       with a buffer. */
    xdg_surface_ack_configure(Xdg, Serial);
    /* Later configures are acknowledged without drawing. Attaching again would bring back the
       picture that PointerButton took away and put the window under the dragged pointer. */
    if (!Configured) {
        Configured = 1;
        wl_surface_attach(Surface, Buffer(Width, Height), 0, 0);
        wl_surface_commit(Surface);
    }
}
static const struct xdg_surface_listener SurfaceListener = {SurfaceConfigure};

/* The compositor's suggested size is ignored; the buffer keeps the Width and Height of the command
   line. */
static void TopConfigure(void *Data, struct xdg_toplevel *Top, int32_t W, int32_t H,
                         struct wl_array *States) {
    (void)Data, (void)Top, (void)W, (void)H, (void)States;
}
/* A request to close changes nothing: the run ends through Done or the deadline. */
static void TopClose(void *Data, struct xdg_toplevel *Top) {
    (void)Data, (void)Top;
}
static const struct xdg_toplevel_listener TopListener = {.configure = TopConfigure,
                                                         .close = TopClose};

/* --- The data source --------------------------------------------------------------------- */

static void SourceTarget(void *Data, struct wl_data_source *Source, const char *Mime) {
    (void)Data, (void)Source, (void)Mime;
}
/* A target may ask while the pointer still hovers or after the drop. Only a request after the drop
   settles the run here; after an earlier one it goes on until another send, "finished" or
   "cancelled". */
static void SourceSend(void *Data, struct wl_data_source *Source, const char *Mime, int32_t Fd) {
    (void)Data, (void)Source, (void)Mime;
    Say("send");
    size_t Left = strlen(List);
    const char *At = List;
    /* A pipe can take less than it is offered, so the loop moves At on by what was written and
       tries again with the rest. */
    while (Left > 0) {
        const ssize_t Written = write(Fd, At, Left);
        if (Written <= 0 && errno != EINTR)
            break;
        if (Written > 0) {
            At += Written;
            Left -= (size_t)Written;
        }
    }
    /* The target reads until end of file, so it would wait forever if this end stayed open. */
    close(Fd);
    /* The list given after the drop: the drop's work is done, whether or not the target tells
     * its finish (SDL 2.26 does not). */
    if (Performed)
        Done = 0;
}
static void SourceCancelled(void *Data, struct wl_data_source *Source) {
    (void)Data, (void)Source;
    Say("cancelled");
    Done = 1;
}
/* The drop alone is no success: it only lets the next SourceSend set Done to 0. */
static void SourcePerformed(void *Data, struct wl_data_source *Source) {
    (void)Data, (void)Source;
    Performed = 1;
}
static void SourceFinished(void *Data, struct wl_data_source *Source) {
    (void)Data, (void)Source;
    Say("finished");
    Done = 0;
}
static void SourceAction(void *Data, struct wl_data_source *Source, uint32_t Action) {
    (void)Data, (void)Source, (void)Action;
}
static const struct wl_data_source_listener SourceListener = {
    SourceTarget, SourceSend, SourceCancelled, SourcePerformed, SourceFinished, SourceAction};

/* --- The pointer ------------------------------------------------------------------------- */

static void PointerEnter(void *Data, struct wl_pointer *P, uint32_t Serial, struct wl_surface *S,
                         wl_fixed_t X, wl_fixed_t Y) {
    (void)Data, (void)P, (void)Serial, (void)S, (void)X, (void)Y;
}
static void PointerLeave(void *Data, struct wl_pointer *P, uint32_t Serial, struct wl_surface *S) {
    (void)Data, (void)P, (void)Serial, (void)S;
}
static void PointerMotion(void *Data, struct wl_pointer *P, uint32_t Time, wl_fixed_t X,
                          wl_fixed_t Y) {
    (void)Data, (void)P, (void)Time, (void)X, (void)Y;
}
/* The press starts the drag; the window's picture goes, so the drag moves over the others. */
static void PointerButton(void *Data, struct wl_pointer *P, uint32_t Serial, uint32_t Time,
                          uint32_t Button, uint32_t State) {
    (void)Data, (void)P, (void)Time, (void)Button;
    /* Releases and further presses are passed over, so the button's release at the drop does not
       start a second drag. */
    if (State != WL_POINTER_BUTTON_STATE_PRESSED || Dragging)
        return;
    Dragging = 1;
    struct wl_data_source *Source = wl_data_device_manager_create_data_source(Manager);
    /* The type and the actions have to be set before start_drag: the target is offered what the
       source holds, and set_actions is not allowed later. */
    wl_data_source_add_listener(Source, &SourceListener, NULL);
    wl_data_source_offer(Source, "text/uri-list");
    wl_data_source_set_actions(Source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
    /* The serial of this press ties the drag to the button being held; a compositor ignores a
       start without a matching press. The NULL is the icon: none is drawn at the pointer. */
    wl_data_device_start_drag(Device, Source, Surface, NULL, Serial);
    /* Committing a null buffer unmaps the window. It comes after start_drag, which names this
       surface as the drag's origin; the surface itself stays alive. */
    wl_surface_attach(Surface, NULL, 0, 0);
    wl_surface_commit(Surface);
    Say("dragging");
}
static void PointerAxis(void *Data, struct wl_pointer *P, uint32_t Time, uint32_t Axis,
                        wl_fixed_t Value) {
    (void)Data, (void)P, (void)Time, (void)Axis, (void)Value;
}
/* Handlers for newer pointer events stay null. That holds because Global binds the seat at version
   1, whose pointer sends just these five; a higher version there needs more handlers here. */
static const struct wl_pointer_listener PointerListener = {.enter = PointerEnter,
                                                           .leave = PointerLeave,
                                                           .motion = PointerMotion,
                                                           .button = PointerButton,
                                                           .axis = PointerAxis};

/* --- The registry ------------------------------------------------------------------------ */

static void Global(void *Data, struct wl_registry *Registry, uint32_t Name, const char *Interface,
                   uint32_t Version) {
    (void)Data;
    /* The first seat announced is kept. The data device manager counts only from version 3, which
       brought set_actions and the drop-performed and finished events; an older one leaves Manager
       null. */
    if (strcmp(Interface, wl_compositor_interface.name) == 0)
        Compositor = wl_registry_bind(Registry, Name, &wl_compositor_interface, 4);
    else if (strcmp(Interface, wl_shm_interface.name) == 0)
        Shm = wl_registry_bind(Registry, Name, &wl_shm_interface, 1);
    else if (strcmp(Interface, wl_seat_interface.name) == 0 && !Seat)
        Seat = wl_registry_bind(Registry, Name, &wl_seat_interface, 1);
    else if (strcmp(Interface, wl_data_device_manager_interface.name) == 0 && Version >= 3)
        Manager = wl_registry_bind(Registry, Name, &wl_data_device_manager_interface, 3);
    else if (strcmp(Interface, xdg_wm_base_interface.name) == 0)
        WmBase = wl_registry_bind(Registry, Name, &xdg_wm_base_interface, 1);
}
static void GlobalRemove(void *Data, struct wl_registry *Registry, uint32_t Name) {
    (void)Data, (void)Registry, (void)Name;
}
static const struct wl_registry_listener RegistryListener = {Global, GlobalRemove};

int main(int Count, char **Arguments) {
    /* Exit code 2 stands for bad arguments, no compositor or a missing global, apart from the 1 of
       a drag that did not succeed. */
    if (Count < 4) {
        fprintf(stderr, "usage: wayland_drag_source WIDTH HEIGHT URI...\n");
        return 2;
    }
    Width = atoi(Arguments[1]);
    Height = atoi(Arguments[2]);
    for (int At = 3; At < Count; ++At) {
        strncat(List, Arguments[At], sizeof List - strlen(List) - 3);
        strcat(List, "\r\n");
    }
    struct wl_display *Display = wl_display_connect(NULL);
    if (!Display) {
        fprintf(stderr, "wayland_drag_source: no compositor\n");
        return 2;
    }
    struct wl_registry *Registry = wl_display_get_registry(Display);
    wl_registry_add_listener(Registry, &RegistryListener, NULL);
    /* Returns once the compositor has announced its globals and Global has run for them, so the
       check below sees the final pointers. */
    wl_display_roundtrip(Display);
    if (!Compositor || !Shm || !Seat || !Manager || !WmBase) {
        fprintf(stderr, "wayland_drag_source: the compositor lacks a global it needs\n");
        return 2;
    }
    xdg_wm_base_add_listener(WmBase, &WmBaseListener, NULL);
    Pointer = wl_seat_get_pointer(Seat);
    wl_pointer_add_listener(Pointer, &PointerListener, NULL);
    Device = wl_data_device_manager_get_data_device(Manager, Seat);
    Surface = wl_compositor_create_surface(Compositor);
    struct xdg_surface *Xdg = xdg_wm_base_get_xdg_surface(WmBase, Surface);
    xdg_surface_add_listener(Xdg, &SurfaceListener, NULL);
    struct xdg_toplevel *Top = xdg_surface_get_toplevel(Xdg);
    xdg_toplevel_add_listener(Top, &TopListener, NULL);
    xdg_toplevel_set_title(Top, "wayland drag source");
    /* This commit carries no buffer on purpose: it asks for the first configure, and
       SurfaceConfigure then attaches the picture. */
    wl_surface_commit(Surface);

    const time_t Deadline = time(NULL) + 20;
    while (Done < 0 && time(NULL) < Deadline) {
        /* The roundtrip makes sure the compositor has handled the commit with the picture before
           "ready" is written; otherwise a test's press could come before the window is there. */
        if (Configured && !Shown) {
            wl_display_roundtrip(Display);
            Shown = 1;
            Say("ready");
        }
        /* prepare_read fails while events are still queued. They are dispatched first, or poll
           could sleep although there is work to do. */
        while (wl_display_prepare_read(Display) != 0)
            wl_display_dispatch_pending(Display);
        /* Requests made by the handlers only sit in a local buffer until flushed; the compositor
           could not answer them during the wait. */
        wl_display_flush(Display);
        struct pollfd Wait = {wl_display_get_fd(Display), POLLIN, 0};
        /* The wait is cut to 200 ms so that the deadline is checked even in silence. Each
           successful prepare_read must be matched by read_events or cancel_read, hence both
           branches. */
        if (poll(&Wait, 1, 200) > 0)
            wl_display_read_events(Display);
        else
            wl_display_cancel_read(Display);
        wl_display_dispatch_pending(Display);
    }
    wl_display_disconnect(Display);
    /* A deadline reached with Done still -1 gives 1, as a cancelled drag does. */
    return Done == 0 ? 0 : 1;
}
