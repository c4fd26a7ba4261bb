// The mesh viewer as its reader starts it: on the model the build writes, its frame saved on
// the test display and on the headless backend; turned with a real drag and saved with S; and
// given a file it cannot read.
#include "ChildProgram.h"
#include "PngFile.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Whatever could lead the program to a display, for the headless run.
const std::vector<std::string> DisplayVariables = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE",
                                                   "SDL_VIDEODRIVER"};

using TestSupport::RgbAt;
using TestSupport::TRgb;

constexpr TRgb Background{0x20, 0x28, 0x30};

// The middle of the rows and columns that are not the background.
struct TMiddle {
    double X = -1, Y = -1;
};

TMiddle ModelMiddle(const TestSupport::TPngPicture &Picture) {
    int Left = Picture.Width, Right = -1, Top = Picture.Height, Bottom = -1;
    for (int Y = 0; Y < Picture.Height; ++Y)
        for (int X = 0; X < Picture.Width; ++X)
            if (!(RgbAt(Picture, X, Y) == Background)) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y);
            }
    return Right < 0 ? TMiddle{} : TMiddle{(Left + Right) / 2.0, (Top + Bottom) / 2.0};
}

// The model's own frame: 640 x 480, the box in the middle, its front face (amber, 0.9 0.6 0.2)
// turned 30° and 20° from the lamp, lit at 0.3 + 0.7 cos 30° cos 20° (0.87).
void ExpectTheModelsFrame(const TestSupport::TPngPicture &Picture) {
    ASSERT_EQ(Picture.Width, 640);
    ASSERT_EQ(Picture.Height, 480);
    EXPECT_EQ(RgbAt(Picture, 0, 0), Background);
    EXPECT_EQ(RgbAt(Picture, 639, 479), Background);
    const TRgb Centre = RgbAt(Picture, 320, 240);
    EXPECT_NEAR(Centre.R, 200, 6);
    EXPECT_NEAR(Centre.G, 133, 6);
    EXPECT_NEAR(Centre.B, 44, 6);
}

// A scratch folder of the test's own.
struct TScratch {
    TScratch() { EXPECT_NE(mkdtemp(Folder), nullptr); }
    ~TScratch() { std::system(("rm -rf " + std::string(Folder)).c_str()); }
    std::string File(const std::string &Name) const { return std::string(Folder) + "/" + Name; }
    char Folder[32] = "/tmp/tavrix-mesh-viewer-XXXXXX";
};

struct TRunCase {
    const char *Why;
    std::vector<std::string> Unset, Set;
};

TEST(MeshViewer, WithNoMeshNamedSavesAFrameOfTheModelTheBuildWrites) {
    const TRunCase Cases[] = {
        {"on the test display", {"WAYLAND_DISPLAY"}, {}},
        {"on the headless backend", DisplayVariables, {"TAVRIX_BACKEND=null"}},
    };
    for (const TRunCase &Case : Cases) {
        SCOPED_TRACE(Case.Why);
        const TScratch Scratch;
        TestSupport::TChildProgram Viewer(
            {TAVRIX_EXAMPLE_MESH_VIEWER, "--capture", Scratch.File("frame.png")}, Case.Unset,
            Case.Set);
        EXPECT_EQ(Viewer.WaitForExit(20s), "exit code 0") << Viewer.Output();
        ExpectTheModelsFrame(TestSupport::ReadPng(Scratch.File("frame.png")));
    }
}

TEST(MeshViewer, AFileItCannotReadIsNamedWithTheReasonAndEndsWithExitCodeOne) {
    const TScratch Scratch;
    std::ofstream(Scratch.File("notes.obj")) << "\x89PNG not a mesh\n";
    const struct {
        std::string File, Reason;
    } Cases[] = {
        {Scratch.File("missing.obj"), "does not exist"},
        {Scratch.File("notes.obj"), "no format"},
        {Scratch.Folder, "is not a regular file"},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.File);
        TestSupport::TChildProgram Viewer(
            {TAVRIX_EXAMPLE_MESH_VIEWER, Case.File, "--capture", Scratch.File("frame.png")},
            DisplayVariables, {"TAVRIX_BACKEND=null"});
        EXPECT_EQ(Viewer.WaitForExit(20s), "exit code 1") << Viewer.Output();
        const std::string Output = Viewer.Output();
        EXPECT_NE(Output.find("mesh_viewer: "), std::string::npos) << Output;
        EXPECT_NE(Output.find(Case.File), std::string::npos) << Output;
        EXPECT_NE(Output.find(Case.Reason), std::string::npos) << Output;
        EXPECT_FALSE(std::ifstream(Scratch.File("frame.png")).good());
    }
}

// The picture S saved in the viewer's working folder (this test's), once it reads whole.
TestSupport::TPngPicture SavedWithS() {
    TestSupport::TPngPicture Picture;
    for (int Try = 0; Try < 1000 && Picture.Width == 0; ++Try) {
        std::this_thread::sleep_for(10ms);
        Picture = TestSupport::ReadPng("mesh_viewer.png");
    }
    std::remove("mesh_viewer.png");
    return Picture;
}

TEST(MeshViewer, ARealDragTurnsTheModelAboutItsOwnCentreAndSSavesTheFrame) {
    std::remove("mesh_viewer.png");
    TestSupport::TChildProgram Viewer({TAVRIX_EXAMPLE_MESH_VIEWER}, {"WAYLAND_DISPLAY"}, {});
    // Its window, once the window manager has framed it and the form has fitted its client
    // area (the pointer's moves are placed by the window's position of the moment).
    std::string Window;
    const auto Ready = [&] {
        std::istringstream(
            XTools::SearchWindows("--onlyvisible --pid " + std::to_string(Viewer.Pid())).Output) >>
            Window;
        if (Window.empty())
            return false;
        const XTools::TGeometry Client = XTools::Geometry(std::stoul(Window));
        return Client.Mapped && Client.Width == 640 && Client.Height == 480 &&
               XTools::FrameExtents(std::stoul(Window)).Top > 0;
    };
    for (int Try = 0; Try < 1000 && !Ready() && !Viewer.Ended(); ++Try)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(Ready()) << "no window\n" << Viewer.Output();
    ASSERT_TRUE(XTools::Activate(std::stoul(Window)));
    const std::string Xdotool = "xdotool windowactivate --sync " + Window + " ";
    ASSERT_TRUE(XTools::Run(Xdotool + "key s").Succeeded);
    const TestSupport::TPngPicture Before = SavedWithS();
    ExpectTheModelsFrame(Before);

    // A sixth of a turn to the right (300 pixels, a fifth of a degree each), its last step of
    // one pixel leaving almost no spin after the release; then S.
    const std::string Move = "mousemove --window " + Window + " ";
    ASSERT_TRUE(XTools::Run(Xdotool + Move + "100 240 mousedown 1 " + Move + "250 240 " + Move +
                            "399 240 " + Move + "400 240 mouseup 1 key s")
                    .Succeeded);
    const TestSupport::TPngPicture After = SavedWithS();
    ASSERT_EQ(After.Width, 640) << Viewer.Output();
    // The left side (teal, 0.2 0.7 0.7) has come to face the lamp head on (turned by 90°
    // about the vertical after its tilt of 20° about its own normal), and the box stays where
    // it was: in the middle.
    const TRgb Centre = RgbAt(After, 320, 240);
    EXPECT_NEAR(Centre.R, 51, 6) << Viewer.Output();
    EXPECT_NEAR(Centre.G, 178, 6);
    EXPECT_NEAR(Centre.B, 178, 6);
    const TMiddle Then = ModelMiddle(Before), Now = ModelMiddle(After);
    EXPECT_NEAR(Then.X, 320, 25);
    EXPECT_NEAR(Now.X, 320, 25);
    EXPECT_NEAR(Now.Y, Then.Y, 25);
    ASSERT_TRUE(XTools::Run(Xdotool + "key Escape").Succeeded);
    EXPECT_EQ(Viewer.WaitForExit(10s), "exit code 0") << Viewer.Output();
}

} // namespace
