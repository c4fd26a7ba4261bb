// Preloaded into a program under test (LD_PRELOAD) so that its start-up and its frames can be
// timed from outside, with the program's binary untouched: the demo and the freeglut baseline
// are timed by the same code. It wraps the calls that mark the phases of a start-up, and the
// buffer swaps of SDL2, freeglut and GLX: a toolkit's calls (SDL2 linked with the program,
// freeglut) and, for a program on Xlib and GLX itself, those of Xlib and GLX. Only the
// outermost wrapped call of a thread marks: the Xlib and GLX calls that SDL_Init,
// glutCreateWindow or glutSwapBuffers make inside are part of their phase. A library that
// resolves its GLX functions through its own dlopen handle (SDL does) is not seen there.
//
//   TAVRIX_STAMP_LOG    file that gets one line "label nanoseconds" (CLOCK_MONOTONIC) per mark
//   TAVRIX_STAMP_SHM    file of a TFrameCounters, shared with the timing process: the swaps and
//                       a histogram of the intervals between them
//   TAVRIX_STAMP_EXIT   "1": end the process right after its first swap on a shown window
//   TAVRIX_STAMP_LIBS   file that gets the shared objects loaded when main is about to run
//   TAVRIX_STAMP_COMPILES "1": a mark "compile" for each module LLVM optimises (llvmpipe's
//                       shaders that Mesa's shader cache did not hold), so that each frame's
//                       compiles can be counted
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

#include <GL/glx.h>
#include <X11/Xlib.h>

static int LogFile = -1;
static int ExitAfterShown;
static int MarkCompiles;
static int ShownSeen;
static int PixelFormatChosen;
// How deep the thread is in wrapped calls: only the outermost one marks or counts a swap.
static __thread int CallDepth;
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
    const char *Compiles = getenv("TAVRIX_STAMP_COMPILES");
    MarkCompiles = Compiles && strcmp(Compiles, "1") == 0;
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

struct TSearch {
    const char *Name;
    void *Function;
};

// Looks for the function in one loaded object (its handle's scope), not in this library.
static int SearchObject(struct dl_phdr_info *Info, size_t Size, void *Data) {
    (void)Size;
    struct TSearch *Search = Data;
    if (!Info->dlpi_name || !*Info->dlpi_name || strstr(Info->dlpi_name, "frame_stamp"))
        return 0;
    void *Handle = dlopen(Info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD);
    if (!Handle)
        return 0;
    Search->Function = dlsym(Handle, Search->Name);
    dlclose(Handle);
    return Search->Function != NULL;
}

// The real function of a library the program has loaded: the next definition after this
// library, or, for a library opened privately (RTLD_LOCAL, out of RTLD_NEXT's reach), its own.
static void *Underlying(const char *Name) {
    struct TSearch Search = {Name, dlsym(RTLD_NEXT, Name)};
    if (!Search.Function)
        dl_iterate_phdr(SearchObject, &Search);
    return Search.Function;
}

static void *Next(const char *Name) {
    void *Function = Underlying(Name);
    if (!Function) {
        fprintf(stderr, "frame stamp: %s not found\n", Name);
        _exit(90);
    }
    return Function;
}

// GLX windows made with glXCreateWindow, and the X windows they draw into: the server is asked
// about the X window.
enum { GlxWindowsKept = 16 };
static struct {
    GLXWindow Glx;
    Window X;
} GlxWindows[GlxWindowsKept];

static Window XWindowOf(GLXDrawable Drawable) {
    for (int At = 0; At < GlxWindowsKept; ++At)
        if (GlxWindows[At].Glx == Drawable)
            return GlxWindows[At].X;
    return Drawable;
}

static int IgnoreXError(Display *Server, XErrorEvent *Error) {
    (void)Server;
    (void)Error;
    return 0;
}

// Whether the X window that Drawable draws into is viewable, and its size. A drawable the server
// does not know as a window (a pixmap) counts as hidden, its error kept from the program.
static int DrawableViewable(Display *Server, GLXDrawable Drawable, int *Width, int *Height) {
    Status (*Attributes)(Display *, Window, XWindowAttributes *) =
        (Status(*)(Display *, Window, XWindowAttributes *))Underlying("XGetWindowAttributes");
    XErrorHandler (*SetHandler)(XErrorHandler) =
        (XErrorHandler(*)(XErrorHandler))Underlying("XSetErrorHandler");
    int (*Sync)(Display *, Bool) = (int (*)(Display *, Bool))Underlying("XSync");
    if (!Server || !Drawable || !Attributes || !SetHandler || !Sync)
        return 0;
    Sync(Server, False); // the program's own errors reach its own handler
    const XErrorHandler Previous = SetHandler(IgnoreXError);
    XWindowAttributes Shown;
    const Status Known = Attributes(Server, XWindowOf(Drawable), &Shown);
    SetHandler(Previous);
    if (!Known)
        return 0;
    *Width = Shown.width;
    *Height = Shown.height;
    return Shown.map_state == IsViewable;
}

static int CurrentWindowViewable(int *Width, int *Height) {
    Display *(*CurrentDisplay)(void) = (Display * (*)(void)) Underlying("glXGetCurrentDisplay");
    GLXDrawable (*CurrentDrawable)(void) =
        (GLXDrawable(*)(void))Underlying("glXGetCurrentDrawable");
    if (!CurrentDisplay || !CurrentDrawable)
        return 0;
    return DrawableViewable(CurrentDisplay(), CurrentDrawable(), Width, Height);
}

// Counts a swap that has just returned; Viewable tells whether it was on a shown window.
static void AfterSwap(int (*Viewable)(int *, int *, void *), void *Data) {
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
    if (!Viewable(&Width, &Height, Data)) {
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

static int CurrentViewable(int *Width, int *Height, void *Data) {
    (void)Data;
    return CurrentWindowViewable(Width, Height);
}

// Marks Label with "<" before and ">" after the outermost wrapped call, until the first shown
// frame; Enter says whether this call is the outermost.
static int Enter(const char *Label) {
    if (CallDepth++ || ShownSeen)
        return 0;
    char Before[48];
    snprintf(Before, sizeof Before, "%s<", Label);
    Mark(Before);
    return 1;
}

static void Leave(int Outermost, const char *Label) {
    --CallDepth;
    if (!Outermost)
        return;
    char After[48];
    snprintf(After, sizeof After, "%s>", Label);
    Mark(After);
}

// A swap made inside a toolkit's swap call, which counts it, is not counted again.
#define SWAP(Call, Viewable, Data)                                                                 \
    do {                                                                                           \
        const int Outermost = CallDepth++ == 0;                                                    \
        Call;                                                                                      \
        --CallDepth;                                                                               \
        if (Outermost)                                                                             \
            AfterSwap(Viewable, Data);                                                             \
    } while (0)

// SDL2, when the program is linked with it

int SDL_InitSubSystem(uint32_t Flags) {
    static int (*Real)(uint32_t);
    if (!Real)
        Real = Next("SDL_InitSubSystem");
    const int Outermost = Enter("video-init");
    const int Result = Real(Flags);
    Leave(Outermost, "video-init");
    return Result;
}

int SDL_Init(uint32_t Flags) {
    static int (*Real)(uint32_t);
    if (!Real)
        Real = Next("SDL_Init");
    const int Outermost = Enter("video-init");
    const int Result = Real(Flags);
    Leave(Outermost, "video-init");
    return Result;
}

void *SDL_CreateWindow(const char *Title, int X, int Y, int W, int H, uint32_t Flags) {
    static void *(*Real)(const char *, int, int, int, int, uint32_t);
    if (!Real)
        Real = Next("SDL_CreateWindow");
    const char *Label = (Flags & 0x2u) != 0 ? "gl-window" : "window"; // SDL_WINDOW_OPENGL
    const int Outermost = Enter(Label);
    void *Window = Real(Title, X, Y, W, H, Flags);
    Leave(Outermost, Label);
    return Window;
}

void *SDL_GL_CreateContext(void *Window) {
    static void *(*Real)(void *);
    if (!Real)
        Real = Next("SDL_GL_CreateContext");
    const int Outermost = Enter("context");
    void *Context = Real(Window);
    Leave(Outermost, "context");
    return Context;
}

void SDL_ShowWindow(void *Window) {
    static void (*Real)(void *);
    if (!Real)
        Real = Next("SDL_ShowWindow");
    const int Outermost = Enter("show");
    Real(Window);
    Leave(Outermost, "show");
}

void SDL_GL_SwapWindow(void *Window) {
    static void (*Real)(void *);
    if (!Real)
        Real = Next("SDL_GL_SwapWindow");
    SWAP(Real(Window), CurrentViewable, NULL);
}

// freeglut

void glutInit(int *Argc, char **Argv) {
    static void (*Real)(int *, char **);
    if (!Real)
        Real = Next("glutInit");
    const int Outermost = Enter("glut-init");
    Real(Argc, Argv);
    Leave(Outermost, "glut-init");
}

int glutCreateWindow(const char *Title) {
    static int (*Real)(const char *);
    if (!Real)
        Real = Next("glutCreateWindow");
    const int Outermost = Enter("glut-window");
    const int Window = Real(Title);
    Leave(Outermost, "glut-window");
    return Window;
}

void glutSwapBuffers(void) {
    static void (*Real)(void);
    if (!Real)
        Real = Next("glutSwapBuffers");
    SWAP(Real(), CurrentViewable, NULL);
}

// Xlib and GLX, called by the program itself: the connection, the hidden window, the pixel
// format (the first GLX call, which loads the driver), the GL window with its visual, the
// context, making it current, the show, and the swaps.

Display *XOpenDisplay(const char *Name) {
    static Display *(*Real)(const char *);
    if (!Real)
        Real = Next("XOpenDisplay");
    const int Outermost = Enter("x-open");
    Display *Server = Real(Name);
    Leave(Outermost, "x-open");
    return Server;
}

// A window made before the pixel format is chosen is the hidden one without GL; after it, the
// GL window with the chosen visual.
Window XCreateWindow(Display *Server, Window Parent, int X, int Y, unsigned Width, unsigned Height,
                     unsigned Border, int ColourDepth, unsigned Class, Visual *Kind,
                     unsigned long Mask, XSetWindowAttributes *Attributes) {
    static Window (*Real)(Display *, Window, int, int, unsigned, unsigned, unsigned, int, unsigned,
                          Visual *, unsigned long, XSetWindowAttributes *);
    if (!Real)
        Real = Next("XCreateWindow");
    const char *Label = PixelFormatChosen ? "glx-window" : "x-window";
    const int Outermost = Enter(Label);
    const Window Made = Real(Server, Parent, X, Y, Width, Height, Border, ColourDepth, Class, Kind,
                             Mask, Attributes);
    Leave(Outermost, Label);
    return Made;
}

GLXFBConfig *glXChooseFBConfig(Display *Server, int Screen, const int *Wanted, int *Count) {
    static GLXFBConfig *(*Real)(Display *, int, const int *, int *);
    if (!Real)
        Real = Next("glXChooseFBConfig");
    const int Outermost = Enter("fbconfig");
    GLXFBConfig *Configs = Real(Server, Screen, Wanted, Count);
    Leave(Outermost, "fbconfig");
    if (Outermost)
        PixelFormatChosen = 1;
    return Configs;
}

GLXContext glXCreateNewContext(Display *Server, GLXFBConfig Config, int Type, GLXContext Share,
                               Bool Direct) {
    static GLXContext (*Real)(Display *, GLXFBConfig, int, GLXContext, Bool);
    if (!Real)
        Real = Next("glXCreateNewContext");
    const int Outermost = Enter("glx-context");
    const GLXContext Context = Real(Server, Config, Type, Share, Direct);
    Leave(Outermost, "glx-context");
    return Context;
}

// Only the first call, which binds the context for the first time, marks: toolkits make their
// context current again before every redraw (freeglut does).
Bool glXMakeContextCurrent(Display *Server, GLXDrawable Draw, GLXDrawable Read,
                           GLXContext Context) {
    static Bool (*Real)(Display *, GLXDrawable, GLXDrawable, GLXContext);
    static int Marked;
    if (!Real)
        Real = Next("glXMakeContextCurrent");
    if (Marked)
        return Real(Server, Draw, Read, Context);
    Marked = 1;
    const int Outermost = Enter("make-current");
    const Bool Made = Real(Server, Draw, Read, Context);
    Leave(Outermost, "make-current");
    return Made;
}

// Kept so that a swap on the GLX window is asked about its X window.
GLXWindow glXCreateWindow(Display *Server, GLXFBConfig Config, Window Into, const int *List) {
    static GLXWindow (*Real)(Display *, GLXFBConfig, Window, const int *);
    if (!Real)
        Real = Next("glXCreateWindow");
    const GLXWindow Made = Real(Server, Config, Into, List);
    for (int At = 0; Made && At < GlxWindowsKept; ++At)
        if (!GlxWindows[At].Glx) {
            GlxWindows[At].Glx = Made;
            GlxWindows[At].X = Into;
            break;
        }
    return Made;
}

int XMapWindow(Display *Server, Window Shown) {
    static int (*Real)(Display *, Window);
    if (!Real)
        Real = Next("XMapWindow");
    const int Outermost = Enter("map");
    const int Result = Real(Server, Shown);
    Leave(Outermost, "map");
    return Result;
}

struct TSwapTarget {
    Display *Server;
    GLXDrawable Drawable;
};

static int TargetViewable(int *Width, int *Height, void *Data) {
    const struct TSwapTarget *Target = Data;
    return DrawableViewable(Target->Server, Target->Drawable, Width, Height);
}

void glXSwapBuffers(Display *Server, GLXDrawable Drawable) {
    static void (*Real)(Display *, GLXDrawable);
    if (!Real)
        Real = Next("glXSwapBuffers");
    struct TSwapTarget Target = {Server, Drawable};
    SWAP(Real(Server, Drawable), TargetViewable, &Target);
}

// llvmpipe's shader compiles: each module is optimised by one run of the pass builder's
// passes (LLVM 13 and later), or of a legacy pass manager.

typedef struct LLVMOpaquePassManager *LLVMPassManagerRef;
typedef struct LLVMOpaqueModule *LLVMModuleRef;
typedef struct LLVMOpaqueTargetMachine *LLVMTargetMachineRef;
typedef struct LLVMOpaquePassBuilderOptions *LLVMPassBuilderOptionsRef;
typedef struct LLVMOpaqueError *LLVMErrorRef;

LLVMErrorRef LLVMRunPasses(LLVMModuleRef Module, const char *Passes, LLVMTargetMachineRef Target,
                           LLVMPassBuilderOptionsRef Options) {
    static LLVMErrorRef (*Real)(LLVMModuleRef, const char *, LLVMTargetMachineRef,
                                LLVMPassBuilderOptionsRef);
    if (!Real)
        Real = Next("LLVMRunPasses");
    if (MarkCompiles)
        Mark("compile");
    return Real(Module, Passes, Target, Options);
}

int LLVMRunPassManager(LLVMPassManagerRef Passes, LLVMModuleRef Module) {
    static int (*Real)(LLVMPassManagerRef, LLVMModuleRef);
    if (!Real)
        Real = Next("LLVMRunPassManager");
    if (MarkCompiles)
        Mark("compile");
    return Real(Passes, Module);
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
    const int Outermost = Enter("mipmaps");
    const int Result = Real(Target, Components, Width, Height, Format, Type, Data);
    Leave(Outermost, "mipmaps");
    return Result;
}
