// What touches the whole process runs in a child (platform_probe): start-up without a display,
// the choice between Wayland and X11, an explicit offscreen driver, the user's locale (numbers,
// titles), boxes with no display, a display without GLX, a window destroyed in a race with the X
// server, and the main form whose closing ends the message loop.
#include "XTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <sys/wait.h>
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

struct TNoDisplayCase {
    const char *Why;
    const char *Environment;
    const char *Tried; // a pattern of the drivers tried, as the notice names each with its cause
};

TEST(ChildProcessTest, WithoutAReachableDisplayInitializeThrowsAndNoWindowIsMade) {
    const TNoDisplayCase Cases[] = {
        {"DISPLAY unset", "-u DISPLAY", "\\(video driver x11: "},
        // SDL would take this as its driver; the program does not.
        {"DISPLAY unset, SDL_VIDEODRIVER=offscreen", "-u DISPLAY SDL_VIDEODRIVER=offscreen",
         "\\(video driver x11: "},
        {"no server at DISPLAY", "DISPLAY=:9999", "\\(video driver x11: "},
        {"no compositor at WAYLAND_DISPLAY, DISPLAY unset",
         "-u DISPLAY WAYLAND_DISPLAY=tavrix-no-compositor", "\\(video driver wayland: "},
        // XWayland's X server is the fallback of a Wayland session; here both are away.
        {"neither at WAYLAND_DISPLAY nor at DISPLAY",
         "DISPLAY=:9999 WAYLAND_DISPLAY=tavrix-no-compositor",
         "\\(video driver wayland: .*; video driver x11: "},
        // Asked for by name, Wayland it is, whatever else is reachable.
        {"SDL_VIDEODRIVER=wayland, no compositor",
         "SDL_VIDEODRIVER=wayland WAYLAND_DISPLAY=tavrix-no-compositor",
         "\\(video driver wayland: [^;]*\\)\n"},
    };
    for (const TNoDisplayCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        const std::string Output = RunProbe(Case.Environment, "initialize");
        EXPECT_TRUE(std::regex_search(
            Output, std::regex(std::string("exception: No display is reachable ") + Case.Tried)))
            << Output;
        EXPECT_TRUE(Contains(Output, "cause: No display is reachable")) << Output;
        EXPECT_TRUE(Contains(Output, "no window")) << Output;
        EXPECT_FALSE(Contains(Output, "initialized")) << Output;
    }
}

TEST(ChildProcessTest, AWaylandSessionWithoutItsCompositorRunsOnX11WhenDisplayIsSet) {
    const char *const Environments[] = {
        "WAYLAND_DISPLAY=tavrix-no-compositor",
        "-u WAYLAND_DISPLAY XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR=/nonexistent",
        // Asked for by name, X11 wins over the session.
        "SDL_VIDEODRIVER=x11 WAYLAND_DISPLAY=tavrix-no-compositor",
    };
    for (const char *Environment : Environments) {
        SCOPED_TRACE(Environment);
        const std::string Output = RunProbe(Environment, "initialize");
        EXPECT_TRUE(Contains(Output, "initialized\nX11 window: yes\n")) << Output;
    }
}

TEST(ChildProcessTest, OffscreenDriverChosenByTheProgramRunsWithoutADisplay) {
    const std::string Output = RunProbe("-u DISPLAY", "offscreen");
    EXPECT_TRUE(Contains(Output, "shown, X11 window 0")) << Output;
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
