// Preloaded into a program under test (LD_PRELOAD) so that its start-up and its frames can be
// timed from outside, with the program's binary untouched: the demo and the freeglut baseline
// are timed by the same code. It wraps the calls that mark the phases of a start-up, and the
// buffer swaps of SDL2 and freeglut.
//
//   TAVRIX_STAMP_LOG    file that gets one line "label nanoseconds" (CLOCK_MONOTONIC) per mark
//   TAVRIX_STAMP_SHM    file of a TFrameCounters, shared with the timing process: the swaps and
//                       a histogram of the intervals between them
//   TAVRIX_STAMP_EXIT   "1": end the process right after its first swap on a shown window
//   TAVRIX_STAMP_LIBS   file that gets the shared objects loaded when main is about to run
//
// A swap counts as shown when the X window it draws into is viewable (asked of the server, the
// same question for both toolkits), so frames drawn while the window is still hidden are told
// apart from the first frame a user sees.
#define _GNU_SOURCE
#include "FrameStamp.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <X11/Xlib.h>

static int LogFile = -1;
static int ExitAfterShown;
static int ShownSeen;
static pid_t OwnPid;
static struct TFrameCounters *Counters;
static uint64_t LastSwap;

static uint64_t Now(void) {
    struct timespec T;
    clock_gettime(CLOCK_MONOTONIC, &T);
    return (uint64_t)T.tv_sec * 1000000000u + (uint64_t)T.tv_nsec;
}

static void Mark(const char *Label) {
    // A child the program forks (SDL's D-Bus autolaunch) must not write into the log.
    if (LogFile < 0 || getpid() != OwnPid)
        return;
    char Line[96];
    const int Length = snprintf(Line, sizeof Line, "%s %llu\n", Label, (unsigned long long)Now());
    if (Length > 0 && write(LogFile, Line, (size_t)Length) < 0)
        LogFile = -1;
}

struct TLibraryList {
    FILE *File;
    int Count;
};

// Counts the shared objects (not the program, the vdso or this library) and lists them.
static int NoteLibrary(struct dl_phdr_info *Info, size_t Size, void *Data) {
    (void)Size;
    struct TLibraryList *List = Data;
    const char *Name = Info->dlpi_name;
    if (!Name || !*Name || strstr(Name, "linux-vdso") || strstr(Name, "frame_stamp"))
        return 0;
    ++List->Count;
    if (List->File)
        fprintf(List->File, "%s\n", Name);
    return 0;
}

__attribute__((constructor)) static void StartStamps(void) {
    OwnPid = getpid();
    const char *Log = getenv("TAVRIX_STAMP_LOG");
    if (Log && *Log)
        LogFile = open(Log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const char *Shm = getenv("TAVRIX_STAMP_SHM");
    if (Shm && *Shm) {
        const int File = open(Shm, O_RDWR | O_CLOEXEC);
        if (File >= 0) {
            void *Map = mmap(NULL, sizeof *Counters, PROT_READ | PROT_WRITE, MAP_SHARED, File, 0);
            if (Map != MAP_FAILED)
                Counters = Map;
            close(File);
        }
    }
    const char *Exit = getenv("TAVRIX_STAMP_EXIT");
    ExitAfterShown = Exit && strcmp(Exit, "1") == 0;
    const char *Libraries = getenv("TAVRIX_STAMP_LIBS");
    struct TLibraryList List = {Libraries && *Libraries ? fopen(Libraries, "we") : NULL, 0};
    dl_iterate_phdr(NoteLibrary, &List);
    if (List.File)
        fclose(List.File);
    // Programs the process starts are not measured.
    unsetenv("LD_PRELOAD");
    char Label[32];
    snprintf(Label, sizeof Label, "main:%d", List.Count);
    Mark(Label);
}

static void *Next(const char *Name) {
    void *Function = dlsym(RTLD_NEXT, Name);
    if (!Function) {
        fprintf(stderr, "frame stamp: %s not found\n", Name);
        _exit(90);
    }
    return Function;
}

// Finds a function of a library the program has loaded, also one SDL opened privately.
static void *Loaded(const char *const *Libraries, const char *Name) {
    void *Function = dlsym(RTLD_DEFAULT, Name);
    for (; !Function && *Libraries; ++Libraries) {
        void *Handle = dlopen(*Libraries, RTLD_LAZY | RTLD_NOLOAD);
        if (Handle)
            Function = dlsym(Handle, Name);
    }
    return Function;
}

static int CurrentWindowViewable(int *Width, int *Height) {
    static const char *const Gl[] = {"libGLX.so.0", "libGL.so.1", NULL};
    static const char *const X11[] = {"libX11.so.6", NULL};
    Display *(*CurrentDisplay)(void) = (Display * (*)(void)) Loaded(Gl, "glXGetCurrentDisplay");
    Window (*CurrentDrawable)(void) = (Window(*)(void))Loaded(Gl, "glXGetCurrentDrawable");
    Status (*Attributes)(Display *, Window, XWindowAttributes *) =
        (Status(*)(Display *, Window, XWindowAttributes *))Loaded(X11, "XGetWindowAttributes");
    if (!CurrentDisplay || !CurrentDrawable || !Attributes)
        return 0;
    Display *Server = CurrentDisplay();
    const Window Drawable = CurrentDrawable();
    XWindowAttributes Shown;
    if (!Server || !Drawable || !Attributes(Server, Drawable, &Shown))
        return 0;
    *Width = Shown.width;
    *Height = Shown.height;
    return Shown.map_state == IsViewable;
}

static void AfterSwap(void) {
    const uint64_t At = Now();
    if (Counters) {
        if (LastSwap) {
            uint64_t Bin = (At - LastSwap) / FRAME_STAMP_BIN_NS;
            if (Bin >= FRAME_STAMP_BINS)
                Bin = FRAME_STAMP_BINS - 1;
            __atomic_fetch_add(&Counters->Intervals[Bin], 1, __ATOMIC_RELAXED);
        }
        __atomic_fetch_add(&Counters->Swaps, 1, __ATOMIC_RELAXED);
    }
    LastSwap = At;
    if (ShownSeen)
        return;
    int Width = 0, Height = 0;
    if (!CurrentWindowViewable(&Width, &Height)) {
        Mark("hidden-swap");
        return;
    }
    ShownSeen = 1;
    char Label[48];
    snprintf(Label, sizeof Label, "shown-swap:%dx%d", Width, Height);
    Mark(Label);
    if (ExitAfterShown)
        _exit(0);
}

// SDL2

int SDL_InitSubSystem(uint32_t Flags) {
    static int (*Real)(uint32_t);
    if (!Real)
        Real = Next("SDL_InitSubSystem");
    Mark("video-init<");
    const int Result = Real(Flags);
    Mark("video-init>");
    return Result;
}

int SDL_Init(uint32_t Flags) {
    static int (*Real)(uint32_t);
    if (!Real)
        Real = Next("SDL_Init");
    Mark("video-init<");
    const int Result = Real(Flags);
    Mark("video-init>");
    return Result;
}

void *SDL_CreateWindow(const char *Title, int X, int Y, int W, int H, uint32_t Flags) {
    static void *(*Real)(const char *, int, int, int, int, uint32_t);
    if (!Real)
        Real = Next("SDL_CreateWindow");
    const int OpenGL = (Flags & 0x2u) != 0; // SDL_WINDOW_OPENGL
    Mark(OpenGL ? "gl-window<" : "window<");
    void *Window = Real(Title, X, Y, W, H, Flags);
    Mark(OpenGL ? "gl-window>" : "window>");
    return Window;
}

void *SDL_GL_CreateContext(void *Window) {
    static void *(*Real)(void *);
    if (!Real)
        Real = Next("SDL_GL_CreateContext");
    Mark("context<");
    void *Context = Real(Window);
    Mark("context>");
    return Context;
}

void SDL_ShowWindow(void *Window) {
    static void (*Real)(void *);
    if (!Real)
        Real = Next("SDL_ShowWindow");
    Mark("show<");
    Real(Window);
    Mark("show>");
}

void SDL_GL_SwapWindow(void *Window) {
    static void (*Real)(void *);
    if (!Real)
        Real = Next("SDL_GL_SwapWindow");
    Real(Window);
    AfterSwap();
}

// freeglut

void glutInit(int *Argc, char **Argv) {
    static void (*Real)(int *, char **);
    if (!Real)
        Real = Next("glutInit");
    Mark("glut-init<");
    Real(Argc, Argv);
    Mark("glut-init>");
}

int glutCreateWindow(const char *Title) {
    static int (*Real)(const char *);
    if (!Real)
        Real = Next("glutCreateWindow");
    Mark("glut-window<");
    const int Window = Real(Title);
    Mark("glut-window>");
    return Window;
}

void glutSwapBuffers(void) {
    static void (*Real)(void);
    if (!Real)
        Real = Next("glutSwapBuffers");
    Real();
    AfterSwap();
}

// The texture: the JPEG decode from the decoder's creation to its release, and the mipmaps.

void jpeg_CreateDecompress(void *Info, int Version, size_t Size) {
    static void (*Real)(void *, int, size_t);
    if (!Real)
        Real = Next("jpeg_CreateDecompress");
    Mark("jpeg<");
    Real(Info, Version, Size);
}

void jpeg_destroy_decompress(void *Info) {
    static void (*Real)(void *);
    if (!Real)
        Real = Next("jpeg_destroy_decompress");
    Real(Info);
    Mark("jpeg>");
}

int gluBuild2DMipmaps(unsigned Target, int Components, int Width, int Height, unsigned Format,
                      unsigned Type, const void *Data) {
    static int (*Real)(unsigned, int, int, int, unsigned, unsigned, const void *);
    if (!Real)
        Real = Next("gluBuild2DMipmaps");
    Mark("mipmaps<");
    const int Result = Real(Target, Components, Width, Height, Format, Type, Data);
    Mark("mipmaps>");
    return Result;
}
