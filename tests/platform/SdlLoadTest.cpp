// SDL is loaded when its backend starts the video, not with the program: a child program
// (sdl_load_probe) on SDL's offscreen driver and on the X server, and with SDL unloadable.
#include "XTools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string Probe = TAVRIX_SDL_LOAD_PROBE;
// SDL's offscreen driver without a display. Its programs draw through EGL: in the sanitized
// build they take Mesa's EGL ahead of them (CMakeLists.txt says why).
const std::string Offscreen =
    "-u DISPLAY SDL_VIDEODRIVER=offscreen "
    "LD_PRELOAD=\"${TAVRIX_EGL_PRELOAD:+$TAVRIX_EGL_PRELOAD:}${LD_PRELOAD:-}\"";

// The probe's standard output and error together; the probe must end with exit code 0.
std::string RunProbe(const std::string &Environment) {
    const XTools::TCommandResult Result = XTools::Run("env " + Environment + " " + Probe + " 2>&1");
    EXPECT_TRUE(Result.Succeeded) << Environment << ":\n" << Result.Output;
    return Result.Output;
}

bool Contains(const std::string &Text, const std::string &Part) {
    return Text.find(Part) != std::string::npos;
}

struct TDriverCase {
    const char *Why;
    std::string Environment;
};

TEST(SdlLoadTest, SdlIsLoadedWhenTheVideoStartsAndTheFormDrawsItsPictureThen) {
    const TDriverCase Cases[] = {
        {"SDL's offscreen driver, no display", Offscreen},
        {"SDL's X11 driver", "TAVRIX_BACKEND=sdl2"},
    };
    for (const TDriverCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        const std::string Output = RunProbe(Case.Environment);
        // Nothing of SDL before the video; releasing a context then is refused, not a crash.
        EXPECT_TRUE(Contains(Output, "at start: none\n"
                                     "no context before the video: 0, wglMakeCurrent: the video "
                                     "has not started\n"
                                     "initialized\n"
                                     "drawn: yes\n"
                                     "after start: libSDL2-2.0.so.0"))
            << Output;
    }
}

struct TUnloadableCase {
    const char *Why;
    const char *Library; // put in SDL2's place: a file's contents, or a library to copy
    bool Copy;
    std::string Words; // what the cause says of the file
};

// The program is told why, as where no display is reachable, and its boxes still reach the user.
TEST(SdlLoadTest, WhereSdlCannotBeLoadedInitializeThrowsTheCauseAndBoxesReachStandardError) {
    char Folder[] = "/tmp/tavrix-sdl-library-XXXXXX";
    ASSERT_NE(mkdtemp(Folder), nullptr);
    const std::string Placed = std::string(Folder) + "/libSDL2-2.0.so.0";
    const TUnloadableCase Cases[] = {
        {"a file that is no library", "not a library", false, Placed + ": "}, // the loader's words
        // An SDL too old for the layer lacks some of its calls.
        {"a library without SDL's calls", TAVRIX_NOT_SDL, true, Placed + " has no SDL_"},
    };
    for (const TUnloadableCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        if (Case.Copy) {
            ASSERT_TRUE(XTools::Run(std::string("cp ") + Case.Library + " " + Placed).Succeeded);
        } else {
            FILE *File = std::fopen(Placed.c_str(), "w");
            ASSERT_NE(File, nullptr);
            std::fputs(Case.Library, File);
            std::fclose(File);
        }
        const std::string Output = RunProbe(Offscreen + " LD_LIBRARY_PATH=" + Folder);
        const std::string Cause =
            "No display is reachable (video driver offscreen: SDL2 cannot be loaded: ";
        EXPECT_TRUE(Contains(Output, "at start: none\n")) << Output;
        EXPECT_TRUE(Contains(Output, "exception: " + Cause)) << Output;
        EXPECT_TRUE(Contains(Output, "cause: " + Cause)) << Output;
        EXPECT_TRUE(Contains(Output, Cause + Case.Words)) << Output;
        EXPECT_TRUE(Contains(Output, "sdl_load_probe: Brak SDL\nreturned\n")) << Output;
        EXPECT_FALSE(Contains(Output, "initialized")) << Output;
        std::remove(Placed.c_str());
    }
    rmdir(Folder);
}

} // namespace
