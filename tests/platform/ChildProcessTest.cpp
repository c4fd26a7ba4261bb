// What touches the whole process runs in a child (platform_probe): start-up without a display,
// the choice between Wayland and X11, an explicit offscreen driver, the user's locale (numbers,
// titles), boxes with no display, on the offscreen driver or without their font libraries, a
// display without GLX, a window destroyed in a race with the X server, the main form whose
// closing ends the message loop, and a form shown, maximised and restored on X11 and on Wayland
// (under a nested weston).
#include "NestedWeston.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string Probe = TAVRIX_PLATFORM_PROBE;

// The probe's standard output and error together.
std::string RunProbe(const std::string &Environment, const std::string &Mode) {
    const XTools::TCommandResult Result =
        XTools::Run("env " + Environment + " " + Probe + " " + Mode + " 2>&1");
    EXPECT_TRUE(Result.Succeeded) << Mode << " in " << Environment << ":\n" << Result.Output;
    return Result.Output;
}

bool Contains(const std::string &Text, const std::string &Part) {
    return Text.find(Part) != std::string::npos;
}

bool LocaleInstalled(const std::string &Name) {
    return XTools::Run("locale -a | grep -qix '" + Name + "'").Succeeded;
}

// The drivers that the probe's failure notice names, in order, one a word: "x11", "wayland x11".
std::string DriversTried(const std::string &Output) {
    const std::string Notice = "exception: No display is reachable (";
    const size_t Start = Output.find(Notice);
    if (Start == std::string::npos)
        return "";
    const std::string Line = Output.substr(Start, Output.find('\n', Start) - Start);
    const std::string Named = "video driver ";
    std::string Drivers;
    for (size_t At = Line.find(Named); At != std::string::npos; At = Line.find(Named, At)) {
        At += Named.size();
        Drivers += (Drivers.empty() ? "" : " ") + Line.substr(At, Line.find(':', At) - At);
    }
    return Drivers;
}

struct TNoDisplayCase {
    const char *Why;
    const char *Environment;
    const char *Tried; // the drivers that the notice names, each with its cause
};

TEST(ChildProcessTest, WithoutAReachableDisplayInitializeThrowsAndNoWindowIsMade) {
    const TNoDisplayCase Cases[] = {
        // SDL would quietly take its offscreen driver here; the program does not.
        {"DISPLAY unset", "-u DISPLAY", "x11"},
        // Only the first driver of the list counts, as SDL reads it.
        {"DISPLAY unset, SDL_VIDEODRIVER=x11,offscreen", "-u DISPLAY SDL_VIDEODRIVER=x11,offscreen",
         "x11"},
        {"no server at DISPLAY", "DISPLAY=:9999", "x11"},
        {"no compositor at WAYLAND_DISPLAY, DISPLAY unset",
         "-u DISPLAY WAYLAND_DISPLAY=tavrix-no-compositor", "wayland"},
        // XWayland's X server is the fallback of a Wayland session; here both are away.
        {"neither at WAYLAND_DISPLAY nor at DISPLAY",
         "DISPLAY=:9999 WAYLAND_DISPLAY=tavrix-no-compositor", "wayland x11"},
        // Asked for by name, Wayland it is, whatever else is reachable.
        {"SDL_VIDEODRIVER=wayland, no compositor",
         "SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=tavrix-no-compositor", "wayland"},
    };
    for (const TNoDisplayCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        const std::string Output = RunProbe(Case.Environment, "initialize");
        EXPECT_EQ(DriversTried(Output), Case.Tried) << Output;
        EXPECT_TRUE(Contains(Output, "cause: No display is reachable")) << Output;
        EXPECT_TRUE(Contains(Output, "no window")) << Output;
        EXPECT_FALSE(Contains(Output, "initialized")) << Output;
    }
}

TEST(ChildProcessTest, AWaylandSessionWithoutItsCompositorRunsOnX11WhenDisplayIsSet) {
    const char *const Environments[] = {
        "WAYLAND_DISPLAY=tavrix-no-compositor",
        "-u WAYLAND_DISPLAY XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR=/nonexistent",
        // Asked for by name, X11 wins over the session: in any case, first of a list, as SDL
        // reads the variable.
        "SDL_VIDEODRIVER=x11 WAYLAND_DISPLAY=tavrix-no-compositor",
        "SDL_VIDEODRIVER=X11 WAYLAND_DISPLAY=tavrix-no-compositor",
        "SDL_VIDEODRIVER=x11,wayland WAYLAND_DISPLAY=tavrix-no-compositor",
    };
    for (const char *Environment : Environments) {
        SCOPED_TRACE(Environment);
        const std::string Output = RunProbe(Environment, "initialize");
        EXPECT_TRUE(Contains(Output, "initialized\nX11 window: yes\n")) << Output;
    }
}

// SDL's Wayland driver starts without EGL: a compositor whose EGL cannot be loaded gives way
// to X11 at start, instead of failing at the first window.
TEST(ChildProcessTest, ACompositorWithoutUsableOpenGLGivesWayToX11) {
    if (!TestSupport::TNestedWeston::Installed())
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it)";
    TestSupport::TNestedWeston Weston;
    ASSERT_TRUE(Weston.WaitUntilListening()) << "weston made no socket";
    std::string Environment = "SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so.1";
    for (const std::string &Variable : Weston.ProgramEnvironment())
        Environment += " '" + Variable + "'";
    const std::string Output = RunProbe(Environment, "initialize");
    EXPECT_TRUE(Contains(Output, "initialized\nX11 window: yes\n")) << Output;
}

// A form that draws on WM_PAINT alone is painted when shown, maximised and restored: on X11,
// and on Wayland, where SDL reports no expose. There the compositor's reports of the program's
// own maximise and restore (some of them sent before it saw the request) raise no system
// command either. (SDL's X11 driver may report such a change late on a loaded machine.)
TEST(ChildProcessTest, ShownMaximisedAndRestoredTheFormIsPaintedAndOnWaylandGetsNoSystemCommand) {
    // libdecor may add its notices on standard error.
    const std::string Painted = "shown, painted\nmaximised, painted\nrestored, painted\n";
    const std::string OnX11 = RunProbe("", "maximise");
    EXPECT_TRUE(Contains(OnX11, Painted)) << "on X11:\n" << OnX11;
    if (!TestSupport::TNestedWeston::Installed())
        GTEST_SKIP() << "weston is not installed (tools/install-deps.sh test installs it): "
                        "the Wayland half did not run";
    TestSupport::TNestedWeston Weston;
    ASSERT_TRUE(Weston.WaitUntilListening()) << "weston made no socket";
    const std::string OnWayland = RunProbe(Weston.EnvArguments(), "maximise");
    EXPECT_TRUE(Contains(OnWayland, Painted + "system commands: 0\n")) << "on Wayland:\n"
                                                                       << OnWayland;
}

TEST(ChildProcessTest, OffscreenDriverChosenByTheProgramRunsWithoutADisplay) {
    const std::string Output = RunProbe("-u DISPLAY", "offscreen");
    EXPECT_TRUE(Contains(Output, "shown, X11 window 0")) << Output;
}

// The user's explicit request, in any case, for a run without a display (batch rendering).
TEST(ChildProcessTest, OffscreenDriverNamedBySdlVideodriverRunsWithoutADisplay) {
    for (const char *Environment :
         {"-u DISPLAY SDL_VIDEODRIVER=offscreen", "-u DISPLAY SDL_VIDEODRIVER=Offscreen,x11",
          "SDL_VIDEODRIVER=offscreen"}) {
        SCOPED_TRACE(Environment);
        const std::string Output = RunProbe(Environment, "initialize");
        EXPECT_TRUE(Contains(Output, "initialized\nX11 window: no\n")) << Output;
    }
}

// The offscreen driver's boxes would wait for ever for input that never comes.
TEST(ChildProcessTest, BoxesOnTheOffscreenDriverReachStandardErrorAndReturn) {
    const std::string Output = RunProbe("-u DISPLAY SDL_VIDEODRIVER=offscreen", "offscreen-boxes");
    EXPECT_TRUE(Contains(Output, "platform_probe: Dwa wiersze tekstu\n")) << Output;
    EXPECT_TRUE(Contains(Output, "platform_probe: Zły plik\n")) << Output;
    EXPECT_TRUE(Contains(Output, "returned\n")) << Output;
}

TEST(ChildProcessTest, BoxAnsweredAtOnceNeedsNoDisplay) {
    const std::string Output = RunProbe("-u DISPLAY", "answered-box");
    EXPECT_EQ(Output, "asked 1\n");
}

TEST(ChildProcessTest, BoxesWithNoDisplayReachStandardError) {
    const std::string Output = RunProbe("-u DISPLAY", "unanswered-box");
    EXPECT_TRUE(Contains(Output, "platform_probe: Brak ekranu\n")) << Output;
    EXPECT_TRUE(Contains(Output, "Zły plik\n")) << Output;
    EXPECT_TRUE(Contains(Output, "returned\n")) << Output;
}

struct TFontCase {
    const char *Why;
    const char *Backend; // TAVRIX_BACKEND for the run: the box's backend on X11
    const char *Broken;  // a library the box loads, put before the real one
    bool NoCalls;        // put there as a library without its calls, else as an empty file
    const char *Text;
    const char *Words; // what the cause says after the file's name
};

// Whether the build has the backend (TAVRIX_BACKEND's name for it).
bool Built(const std::string &Backend) {
#ifdef TAVRIX_BACKEND_X11
    if (Backend == "x11")
        return true;
#endif
#ifdef TAVRIX_BACKEND_SDL2
    if (Backend == "sdl2")
        return true;
#endif
    return false;
}

// Without its font a box draws no text: its title and text reach standard error instead. Each
// backend's box on X11 loads its own libraries.
TEST(ChildProcessTest, BoxesLoadTheirFontWhenTheyOpenAndWithoutItGiveTheirTextOnStandardError) {
    char Folder[] = "/tmp/tavrix-font-libraries-XXXXXX";
    ASSERT_NE(mkdtemp(Folder), nullptr);
    const std::string Line = "Czcionka: Zażółć gęślą jaźń\n";
    const TFontCase Cases[] = {
        {"the libraries installed", "x11", "", false, "text: drawn\n", ""},
        // The loader's own words name the file and what is wrong with it.
        {"Xft unloadable", "x11", "libXft.so.2", false, "text: none\n", ": "},
        {"fontconfig unloadable", "x11", "libfontconfig.so.1", false, "text: none\n", ": "},
        {"Xft without its calls", "x11", "libXft.so.2", true, "text: none\n", " has no Xft"},
        {"the libraries installed, SDL2", "sdl2", "", false, "text: drawn\n", ""},
        {"SDL2_ttf unloadable", "sdl2", "libSDL2_ttf-2.0.so.0", false, "text: none\n", ": "},
        {"SDL2_ttf without its calls", "sdl2", "libSDL2_ttf-2.0.so.0", true, "text: none\n",
         " has no TTF_"},
        // SDL2_ttf does not need fontconfig: the boxes load it themselves.
        {"fontconfig without its calls", "sdl2", "libfontconfig.so.1", true, "text: none\n",
         " has no Fc"},
    };
    for (const TFontCase &Case : Cases) {
        if (!Built(Case.Backend))
            continue;
        SCOPED_TRACE(Case.Why);
        const std::string Broken = std::string(Folder) + "/" + Case.Broken;
        if (Case.NoCalls)
            ASSERT_TRUE(XTools::Run(std::string("cp ") + TAVRIX_NOT_SDL + " " + Broken).Succeeded);
        else if (*Case.Broken)
            std::fclose(std::fopen(Broken.c_str(), "w"));
        const std::string Output =
            RunProbe(std::string("TAVRIX_BACKEND=") + Case.Backend + " LD_LIBRARY_PATH=" + Folder,
                     "box-font");
        EXPECT_TRUE(Contains(Output, "opened\n")) << Output;
        EXPECT_TRUE(Contains(Output, Case.Text)) << Output;
        EXPECT_EQ(Contains(Output, Line), *Case.Broken != 0) << Output;
        if (*Case.Broken) {
            EXPECT_TRUE(Contains(Output, "cause: Message box font: " + Broken + Case.Words))
                << Output;
            std::remove(Broken.c_str());
        } else {
            EXPECT_TRUE(Contains(Output, "cause: \n")) << Output;
        }
    }
    rmdir(Folder);
}

struct TLocaleCase {
    const char *Locale;
    const char *Separator;
    const char *Number;
};

TEST(ChildProcessTest, InitializeTakesTheDecimalSeparatorFromTheUsersLocale) {
    if (!LocaleInstalled("pl_PL.utf8"))
        GTEST_SKIP() << "the pl_PL.UTF-8 locale is not generated (tools/install-deps.sh test)";
    const TLocaleCase Cases[] = {{"pl_PL.UTF-8", ",", "12,5"}, {"C", ".", "12.5"}};
    for (const TLocaleCase &Case : Cases) {
        SCOPED_TRACE(Case.Locale);
        const std::string Output = RunProbe(std::string("LC_ALL=") + Case.Locale, "format");
        EXPECT_EQ(Output, std::string("before: .\nseparator: ") + Case.Separator +
                              "\nnumber: " + Case.Number + "\n");
    }
}

TEST(ChildProcessTest, TitleReachesTheWindowManagerAsUtf8InAnyLocale) {
    std::vector<std::string> Locales = {"C", "C.UTF-8"};
    if (LocaleInstalled("pl_PL.utf8"))
        Locales.push_back("pl_PL.UTF-8");
    for (const std::string &Locale : Locales) {
        SCOPED_TRACE(Locale);
        EXPECT_EQ(RunProbe("LC_ALL=" + Locale, "title"),
                  "title: Próba – sonda\ntitle: Zmiana – tytuł\n");
    }
}

TEST(ChildProcessTest, XdotoolFindsFormsAndBoxesByTheirTitlesInAnyLocale) {
    std::vector<std::string> Locales = {"C", "C.UTF-8"};
    if (LocaleInstalled("pl_PL.utf8"))
        Locales.push_back("pl_PL.UTF-8");
    for (const std::string &Locale : Locales) {
        SCOPED_TRACE(Locale);
        EXPECT_EQ(RunProbe("LC_ALL=" + Locale, "named"),
                  "hidden: found\nshown: found\nchanged: found\nascii: found\nopengl: found\n"
                  "box: found\n");
    }
}

struct TGlxCase {
    const char *Why;
    const char *Runner; // puts the probe on its display
    const char *Chosen;
    const char *Cause; // the start of the cause's line
};

TEST(ChildProcessTest, ChoosePixelFormatFailsWithoutGlxAndKeepsSdlsCause) {
    const TGlxCase Cases[] = {
        {"the test display", "", "chosen: 1\n", "cause: \n"},
        {"a display without GLX", "xvfb-run -a -s '-screen 0 1280x1024x24 -extension GLX'",
         "chosen: 0\n", "cause: ChoosePixelFormat: GLX"}, // SDL's words: "GLX is not supported"
    };
    for (const TGlxCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        const XTools::TCommandResult Result =
            XTools::Run(std::string(Case.Runner) + " " + Probe + " pixel-format 2>&1");
        EXPECT_TRUE(Result.Succeeded) << Result.Output;
        EXPECT_EQ(Result.Output.rfind(std::string(Case.Chosen) + Case.Cause, 0), 0u)
            << Result.Output;
    }
}

TEST(ChildProcessTest, FormDestroyedJustAfterAnEventWokeTheLoopDoesNotEndTheProgram) {
    const std::string Output =
        RunProbe("", std::string("destroy-after-wakeup ") + TAVRIX_GRAB_SERVER);
    EXPECT_EQ(Output, "woken\ndone\n");
}

TEST(ChildProcessTest, CreateFormMakesTheFirstFormMainAndClosingItEndsTheLoop) {
    FILE *Child = popen((Probe + " main-form 2>&1").c_str(), "r");
    ASSERT_NE(Child, nullptr);
    std::string Output;
    char Line[512];
    while (std::fgets(Line, sizeof Line, Child)) {
        Output += Line;
        unsigned long Window = 0;
        if (std::sscanf(Line, "window %lu", &Window) == 1) {
            EXPECT_TRUE(XTools::Run("wmctrl -i -c " + XTools::Id(Window)).Succeeded);
        }
    }
    const int Status = pclose(Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << Output;
    EXPECT_TRUE(Contains(Output, "first is main: yes\nsecond made: yes\n")) << Output;
    EXPECT_TRUE(Contains(Output, "WM_CLOSE\nloop ended\n")) << Output;
    EXPECT_FALSE(Contains(Output, "deadline")) << Output;
}

} // namespace
