// Viewers run with no display, as a batch job runs them: the guide's recipe compiled as written
// (guide_recipe_viewer), both ways the guide asks for SDL's offscreen driver, and the README's
// viewer with the user's SDL_VIDEODRIVER. Each must end by itself with exit code 0 and leave a
// PNG that libpng reads, showing what it drew; one that does not end itself ends on SIGTERM.
// And the README's main around a form that throws, which must show why and end with 0.
#include "ChildProgram.h"
#include "PngFile.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Whatever could lead the program to a display.
const std::vector<std::string> DisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                                                   "SDL_VIDEODRIVER"};

// The environment's additions for a run on the offscreen driver: in the sanitized build, Mesa's
// EGL ahead of the program besides (CMakeLists.txt says why).
std::vector<std::string> Offscreen(std::vector<std::string> Set) {
    if (const char *Preload = std::getenv("TAVRIX_EGL_PRELOAD")) {
        const char *Own = std::getenv("LD_PRELOAD");
        Set.push_back(std::string("LD_PRELOAD=") + Preload + ":" + (Own ? Own : ""));
    }
    return Set;
}

using TestSupport::RgbAt;
using TestSupport::TRgb;

struct THeadlessCase {
    const char *Why;
    std::string Program;
    std::vector<std::string> Options; // before the file
    std::vector<std::string> Set;     // the environment's additions
    TRgb Centre;                      // the triangle's colour in the middle of the frame
};

TEST(Headless, AViewerRunWithNoDisplaySavesItsFrameAndEndsWithExitCodeZero) {
    const THeadlessCase Cases[] = {
        {"the guide's recipe, SDL_VIDEODRIVER=offscreen",
         TAVRIX_GUIDE_RECIPE_VIEWER,
         {},
         {"SDL_VIDEODRIVER=offscreen"},
         {255, 200, 0}},
        {"the guide's recipe, --headless",
         TAVRIX_GUIDE_RECIPE_VIEWER,
         {"--headless"},
         {},
         {255, 200, 0}},
        // Lit by the ambient level alone: 0.3 of its yellow.
        {"the README's viewer, SDL_VIDEODRIVER=offscreen",
         TAVRIX_EXAMPLE_TRIANGLE,
         {"--capture"},
         {"SDL_VIDEODRIVER=offscreen"},
         {77, 60, 0}},
        {"the README's viewer, TAVRIX_BACKEND=null",
         TAVRIX_EXAMPLE_TRIANGLE,
         {"--capture"},
         {"TAVRIX_BACKEND=null"},
         {77, 60, 0}},
    };
    for (const THeadlessCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        char Folder[] = "/tmp/tavrix-headless-XXXXXX";
        ASSERT_NE(mkdtemp(Folder), nullptr);
        const std::string File = std::string(Folder) + "/frame.png";
        std::vector<std::string> Command{Case.Program};
        Command.insert(Command.end(), Case.Options.begin(), Case.Options.end());
        Command.push_back(File);
        TestSupport::TChildProgram Viewer(Command, DisplayVariables, Offscreen(Case.Set));
        EXPECT_EQ(Viewer.WaitForExit(20s), "exit code 0") << Viewer.Output();
        const TestSupport::TPngPicture Picture = TestSupport::ReadPng(File);
        std::remove(File.c_str());
        rmdir(Folder);
        ASSERT_GT(Picture.Width, 100) << "no picture saved\n" << Viewer.Output();
        ASSERT_GT(Picture.Height, 100);
        EXPECT_EQ(RgbAt(Picture, 0, 0), (TRgb{0x10, 0x20, 0x40}));
        const TRgb Centre = RgbAt(Picture, Picture.Width / 2, Picture.Height / 2);
        EXPECT_NEAR(Centre.R, Case.Centre.R, 2);
        EXPECT_NEAR(Centre.G, Case.Centre.G, 2);
        EXPECT_EQ(Centre.B, Case.Centre.B);
    }
}

// The README's main as written, with a form whose AfterConstruction throws a
// std::runtime_error: its catch shows the message (on the offscreen driver, the box's line on
// standard error) and the program ends with 0, not in std::terminate.
TEST(Headless, TheReadmesMainShowsAStdExceptionFromAfterConstructionAndEndsWithZero) {
    TestSupport::TChildProgram Viewer({TAVRIX_README_MAIN_VIEWER}, DisplayVariables,
                                      Offscreen({"SDL_VIDEODRIVER=offscreen"}));
    EXPECT_EQ(Viewer.WaitForExit(20s), "exit code 0") << Viewer.Output();
    EXPECT_NE(Viewer.Output().find("readme_main_viewer: Nie można wczytać sceny: scena.obj\n"),
              std::string::npos)
        << Viewer.Output();
}

// On the headless backend the box's line reaches standard error too, and the box is answered.
TEST(Headless, OnTheNullBackendTheReadmesMainWritesItsBoxAsOneLineAndEndsWithZero) {
    TestSupport::TChildProgram Viewer({TAVRIX_README_MAIN_VIEWER}, DisplayVariables,
                                      Offscreen({"TAVRIX_BACKEND=null"}));
    EXPECT_EQ(Viewer.WaitForExit(20s), "exit code 0") << Viewer.Output();
    EXPECT_NE(Viewer.Output().find("readme_main_viewer: Nie można wczytać sceny: scena.obj\n"),
              std::string::npos)
        << Viewer.Output();
}

// A viewer on the headless backend draws through libEGL and maps nothing of SDL's.
TEST(Headless, AViewerOnTheNullBackendMapsLibEglAndNoLibSdl2) {
    TestSupport::TChildProgram Viewer({TAVRIX_EXCEPTION_VIEWER}, DisplayVariables,
                                      Offscreen({"TAVRIX_BACKEND=null"}));
    std::this_thread::sleep_for(500ms); // started, shown and idle
    ASSERT_EQ(Viewer.WaitForExit(0ms), "still running") << Viewer.Output();
    std::ifstream Maps("/proc/" + std::to_string(Viewer.Pid()) + "/maps");
    std::string Mapped((std::istreambuf_iterator<char>(Maps)), std::istreambuf_iterator<char>());
    kill(Viewer.Pid(), SIGKILL);
    Viewer.WaitForExit(5s);
    EXPECT_NE(Mapped.find("/libEGL"), std::string::npos) << Mapped;
    EXPECT_EQ(Mapped.find("/libSDL2"), std::string::npos) << Mapped;
}

// A viewer that waits without a window to wait on (no timer runs, no input can come) still
// answers a signal's request to end, at once.
TEST(Headless, AnIdleViewerWithNoDisplayEndsOnSigtermWithExitCodeZero) {
    for (const char *Asked : {"SDL_VIDEODRIVER=offscreen", "TAVRIX_BACKEND=null"}) {
        SCOPED_TRACE(Asked);
        TestSupport::TChildProgram Viewer({TAVRIX_EXCEPTION_VIEWER}, DisplayVariables,
                                          Offscreen({Asked}));
        std::this_thread::sleep_for(500ms); // started, shown and idle
        ASSERT_EQ(Viewer.WaitForExit(0ms), "still running") << Viewer.Output();
        kill(Viewer.Pid(), SIGTERM);
        EXPECT_EQ(Viewer.WaitForExit(5s), "exit code 0") << Viewer.Output();
    }
}

} // namespace
