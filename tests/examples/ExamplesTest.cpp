// Each example as its reader starts it: the real program on the test display, asked to save
// the first frame it shows, then that picture read back with libpng and looked at where the
// scene and the background must be.
#include "ChildProgram.h"
#include "ImageFiles.h"
#include "LitCubeForm.h"
#include "PngFile.h"
#include "XTools.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using namespace std::chrono_literals;

using TestSupport::RgbAt;
using TestSupport::TRgb;

TRgb Channels(TColor Colour) {
    return {static_cast<int>(Colour & 0xFF), static_cast<int>((Colour >> 8) & 0xFF),
            static_cast<int>((Colour >> 16) & 0xFF)};
}

// Colour times a light level between Low and High, each channel to within 3.
::testing::AssertionResult IsShadeOf(TRgb Seen, TColor Colour, double Low, double High) {
    const TRgb Full = Channels(Colour);
    const int Top = std::max({Full.R, Full.G, Full.B});
    const int SeenTop = Top == Full.R ? Seen.R : Top == Full.G ? Seen.G : Seen.B;
    const double Level = static_cast<double>(SeenTop) / Top;
    auto Near = [Level](int S, int F) { return std::abs(S - Level * F) <= 3; };
    if (Level >= Low - 0.01 && Level <= High + 0.01 && Near(Seen.R, Full.R) &&
        Near(Seen.G, Full.G) && Near(Seen.B, Full.B))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Seen << " is not " << Full << " at a level from " << Low
                                         << " to " << High << " (level " << Level << ")";
}

::testing::AssertionResult Is(TRgb Seen, TColor Colour) {
    const TRgb Want = Channels(Colour);
    if (Seen.R == Want.R && Seen.G == Want.G && Seen.B == Want.B)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Seen << " instead of " << Want;
}

// Runs a program with its output in a file; "exit code N", "signal N" or "still running"
// (then killed) after the timeout, and what it wrote.
struct TRun {
    std::string Ended, Output;
};

TRun RunProgram(const std::vector<std::string> &Command, const std::string &OutputFile,
                std::chrono::milliseconds Timeout) {
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, OutputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&Actions, 1, 2);
    std::vector<char *> Arguments;
    for (const std::string &Argument : Command)
        Arguments.push_back(const_cast<char *>(Argument.c_str()));
    Arguments.push_back(nullptr);
    pid_t Pid = 0;
    const int Failed =
        posix_spawn(&Pid, Arguments[0], &Actions, nullptr, Arguments.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Failed)
        return {"not started: " + std::string(std::strerror(Failed)), ""};
    TRun Result{"still running", ""};
    int Status = 0;
    const auto Deadline = std::chrono::steady_clock::now() + Timeout;
    for (;;) {
        if (waitpid(Pid, &Status, WNOHANG) == Pid) {
            Result.Ended = WIFEXITED(Status) ? "exit code " + std::to_string(WEXITSTATUS(Status))
                                             : "signal " + std::to_string(WTERMSIG(Status));
            break;
        }
        if (std::chrono::steady_clock::now() > Deadline) {
            kill(Pid, SIGKILL);
            waitpid(Pid, &Status, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    std::ifstream In(OutputFile);
    Result.Output.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    return Result;
}

// The picture of the textured model: twice as wide as high, four quadrants of plain colour,
// the bottom right one transparent.
constexpr TColor TopLeft = 0x0000FF, TopRight = 0x00FF00, BottomLeft = 0xFF0000;
constexpr int PictureWidth = 128, PictureHeight = 64;

void WriteQuadrantPicture(const std::string &FileName) {
    TavrixImageFiles::TBmpLayout Layout;
    Layout.Width = PictureWidth;
    Layout.Height = PictureHeight;
    Layout.BitsPerPixel = 32;
    Layout.AlphaMask = true;
    TavrixImageFiles::WriteBmp(FileName, Layout, [](int X, int Y) {
        const bool Left = X < PictureWidth / 2, Top = Y < PictureHeight / 2;
        if (!Left && !Top)
            return TavrixImageFiles::TBgra{255, 255, 255, 0};
        const TRgb C = Channels(Top ? (Left ? TopLeft : TopRight) : BottomLeft);
        return TavrixImageFiles::TBgra{static_cast<std::uint8_t>(C.B),
                                       static_cast<std::uint8_t>(C.G),
                                       static_cast<std::uint8_t>(C.R), 255};
    });
}

// How far the picture's own colours reach from (X, Y) in steps of (Dx, Dy), in pixels.
int Reach(const TestSupport::TPngPicture &Picture, int X, int Y, int Dx, int Dy, TColor Outside) {
    int Steps = 0;
    while (X >= 0 && Y >= 0 && X < Picture.Width && Y < Picture.Height &&
           !Is(RgbAt(Picture, X, Y), Outside)) {
        X += Dx;
        Y += Dy;
        ++Steps;
    }
    return Steps;
}

struct TExampleCase {
    const char *Name;
    std::string Binary;
    // The arguments, given the scratch folder.
    std::function<std::vector<std::string>(const TavrixImageFiles::TScratchDirectory &)> Arguments;
    std::function<void(const TestSupport::TPngPicture &)> Check;
};

TEST(Examples, EachSavesItsFirstShownFrameAndEndsWithExitCodeZero) {
    const TExampleCase Cases[] = {
        {"triangle", TAVRIX_EXAMPLE_TRIANGLE,
         [](const auto &Scratch) {
             return std::vector<std::string>{"--capture", Scratch.File("frame.png")};
         },
         [](const TestSupport::TPngPicture &Picture) {
             // Lit by the ambient level alone: 0.3 of its yellow.
             EXPECT_TRUE(IsShadeOf(RgbAt(Picture, Picture.Width / 2, Picture.Height / 2), 0x00C8FF,
                                   0.3, 0.3));
             EXPECT_TRUE(Is(RgbAt(Picture, 0, 0), 0x402010));
         }},
        {"lit cube", TAVRIX_EXAMPLE_LIT_CUBE,
         [](const auto &Scratch) {
             return std::vector<std::string>{"--capture", Scratch.File("frame.png")};
         },
         [](const TestSupport::TPngPicture &Picture) {
             // However it has turned, the face in the middle looks at the lamp by 55° at most:
             // ambient 0.3 and at least cos 55° of the lamp's 0.7.
             EXPECT_TRUE(IsShadeOf(RgbAt(Picture, Picture.Width / 2, Picture.Height / 2),
                                   TLitCubeForm::Palette[0], 0.7, 1.0));
             EXPECT_TRUE(Is(RgbAt(Picture, 0, 0), TLitCubeForm::Background));
             EXPECT_TRUE(Is(RgbAt(Picture, Picture.Width - 1, Picture.Height - 1),
                            TLitCubeForm::Background));
         }},
        {"textured model", TAVRIX_EXAMPLE_TEXTURED_MODEL,
         [](const auto &Scratch) {
             WriteQuadrantPicture(Scratch.File("quadrants.bmp"));
             return std::vector<std::string>{Scratch.File("quadrants.bmp"),
                                             Scratch.File("frame.png")};
         },
         [](const TestSupport::TPngPicture &Picture) {
             constexpr TColor Background = 0x303030;
             // The client area the resource asks for, whatever the desktop's frame.
             EXPECT_EQ(Picture.Width, 640);
             EXPECT_EQ(Picture.Height, 480);
             // The tile's edges, found from just above and just left of the middle, where the
             // opaque quadrants are.
             const int Cx = Picture.Width / 2, Cy = Picture.Height / 2;
             const int HalfWidth = Reach(Picture, Cx, Cy - 4, -1, 0, Background);
             const int HalfHeight = Reach(Picture, Cx - 4, Cy, 0, -1, Background);
             // The tile has the picture's shape and is framed to the window: its corners lie
             // on a circle that just fits the window's height (seen in perspective, so a
             // little inside it).
             EXPECT_NEAR(HalfWidth, 2 * HalfHeight, 3);
             const double HalfDiagonal = std::hypot(HalfWidth, HalfHeight);
             EXPECT_LE(HalfDiagonal, Picture.Height / 2 + 1);
             EXPECT_GE(HalfDiagonal, 0.9 * Picture.Height / 2);
             // The middle of each quadrant, the right way up; the transparent one shows the
             // background through the tile.
             EXPECT_TRUE(Is(RgbAt(Picture, Cx - HalfWidth / 2, Cy - HalfHeight / 2), TopLeft));
             EXPECT_TRUE(Is(RgbAt(Picture, Cx + HalfWidth / 2, Cy - HalfHeight / 2), TopRight));
             EXPECT_TRUE(Is(RgbAt(Picture, Cx - HalfWidth / 2, Cy + HalfHeight / 2), BottomLeft));
             EXPECT_TRUE(Is(RgbAt(Picture, Cx + HalfWidth / 2, Cy + HalfHeight / 2), Background));
             EXPECT_TRUE(Is(RgbAt(Picture, 0, 0), Background));
         }},
#ifdef TAVRIX_EXAMPLE_IMGUI_PANEL
        {"imgui panel", TAVRIX_EXAMPLE_IMGUI_PANEL,
         [](const auto &Scratch) {
             return std::vector<std::string>{"--capture", Scratch.File("frame.png")};
         },
         [](const TestSupport::TPngPicture &Picture) {
             constexpr TColor Background = 0x302018;
             // The panel's window at the top left, the cube in the middle, the background in the
             // bottom right corner.
             EXPECT_FALSE(Is(RgbAt(Picture, 30, 60), Background)) << "no panel";
             EXPECT_FALSE(Is(RgbAt(Picture, Picture.Width / 2, Picture.Height / 2), Background));
             EXPECT_TRUE(Is(RgbAt(Picture, Picture.Width - 1, Picture.Height - 1), Background));
         }},
#endif
    };
    for (const TExampleCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TavrixImageFiles::TScratchDirectory Scratch;
        std::vector<std::string> Command{Case.Binary};
        for (const std::string &Argument : Case.Arguments(Scratch))
            Command.push_back(Argument);
        const TRun Result = RunProgram(Command, Scratch.File("output.txt"), 20s);
        EXPECT_EQ(Result.Ended, "exit code 0") << Result.Output;
        const TestSupport::TPngPicture Picture = TestSupport::ReadPng(Scratch.File("frame.png"));
        ASSERT_GT(Picture.Width, 100) << "no picture saved\n" << Result.Output;
        ASSERT_GT(Picture.Height, 100);
        Case.Check(Picture);
    }
}

TEST(Examples, ALitCubeThatCannotSaveItsFrameSaysWhyAndEndsWithExitCodeOne) {
    const TavrixImageFiles::TScratchDirectory Scratch;
    const TRun Result =
        RunProgram({TAVRIX_EXAMPLE_LIT_CUBE, "--capture", "/nonexistent-folder/f.png"},
                   Scratch.File("output.txt"), 20s);
    EXPECT_EQ(Result.Ended, "exit code 1");
    EXPECT_NE(Result.Output.find("lit_cube: Cannot write /nonexistent-folder/f.png"),
              std::string::npos)
        << Result.Output;
}

TEST(Examples, ATexturedModelGivenNoPictureSaysWhyAndEndsWithExitCodeOneWithoutABox) {
    const TavrixImageFiles::TScratchDirectory Scratch;
    std::ofstream(Scratch.File("notes.png")) << "not a picture";
    const TRun Result = RunProgram(
        {TAVRIX_EXAMPLE_TEXTURED_MODEL, Scratch.File("notes.png"), Scratch.File("frame.png")},
        Scratch.File("output.txt"), 20s);
    EXPECT_EQ(Result.Ended, "exit code 1");
    EXPECT_NE(Result.Output.find("textured_model: "), std::string::npos) << Result.Output;
    EXPECT_NE(Result.Output.find(Scratch.File("notes.png")), std::string::npos) << Result.Output;
}

// The README's main as written, around a form whose AfterConstruction throws a
// std::runtime_error (readme_main_viewer): its box stays on the display until it is answered,
// and then the program ends with 0.
TEST(Examples, TheReadmesMainShowsAStdExceptionFromAfterConstructionUntilItIsAnswered) {
    TestSupport::TChildProgram Viewer({TAVRIX_README_MAIN_VIEWER}, {"WAYLAND_DISPLAY"}, {});
    const auto Boxes = [] { return XTools::VisibleWindowsNamed("readme_main_viewer"); };
    std::vector<unsigned long> Shown;
    for (const auto Deadline = std::chrono::steady_clock::now() + 15s;
         (Shown = Boxes()).empty() && std::chrono::steady_clock::now() < Deadline;)
        std::this_thread::sleep_for(50ms);
    ASSERT_EQ(Shown.size(), 1u) << "no box; the viewer " << Viewer.WaitForExit(0ms) << "\n"
                                << Viewer.Output();
    std::this_thread::sleep_for(500ms); // a box closed by a quit message would be gone by now
    EXPECT_EQ(Viewer.WaitForExit(0ms), "still running") << Viewer.Output();
    EXPECT_EQ(Boxes(), Shown);
    EXPECT_TRUE(
        XTools::Run("xdotool windowactivate --sync " + std::to_string(Shown[0]) + " key Return")
            .Succeeded);
    EXPECT_EQ(Viewer.WaitForExit(10s), "exit code 0") << Viewer.Output();
}

} // namespace
