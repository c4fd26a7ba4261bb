// The ImGui panel example with the mesh library, as its reader uses it on the test display: a
// small OBJ dropped from a real XDND source (the tests' own) takes the cube's place in the
// frame S saves; a dropped file that is no mesh leaves the scene and says why.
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

// A box of side 2 in one yellow material, a colour neither the cube nor the panel has.
const char *const BoxObj = "mtllib box.mtl\n"
                           "v -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                           "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\n"
                           "usemtl yellow\n"
                           "f 1 2 3 4\nf 6 5 8 7\nf 2 6 7 3\nf 5 1 4 8\nf 4 3 7 8\nf 5 6 2 1\n";
const char *const BoxMtl = "newmtl yellow\nKd 0.9 0.9 0.1\n";

struct TScratch {
    TScratch() { EXPECT_NE(mkdtemp(Folder), nullptr); }
    ~TScratch() { std::system(("rm -rf " + std::string(Folder)).c_str()); }
    std::string File(const std::string &Name) const { return std::string(Folder) + "/" + Name; }
    char Folder[32] = "/tmp/tavrix-panel-drop-XXXXXX";
};

// The file's URI: its path with the spaces escaped.
std::string Uri(const std::string &Path) {
    std::string Result = "file://";
    for (const char C : Path)
        Result += C == ' ' ? std::string("%20") : std::string(1, C);
    return Result;
}

// The pixels of the yellow box, lit from any side.
int YellowPixels(const TestSupport::TPngPicture &Picture) {
    int Count = 0;
    for (int Y = 0; Y < Picture.Height; ++Y)
        for (int X = 0; X < Picture.Width; ++X) {
            const TestSupport::TRgb Pixel = TestSupport::RgbAt(Picture, X, Y);
            Count +=
                Pixel.R > 100 && Pixel.G > 100 && Pixel.B < 70 && std::abs(Pixel.R - Pixel.G) < 30;
        }
    return Count;
}

class PanelDropTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::remove("imgui_panel.png");
        std::ofstream(Scratch.File("yellow box.obj")) << BoxObj;
        std::ofstream(Scratch.File("box.mtl")) << BoxMtl;
        std::ofstream(Scratch.File("notes.obj")) << "\x89PNG not a mesh\n";
        const auto Ready = [&] {
            std::istringstream(
                XTools::SearchWindows("--onlyvisible --pid " + std::to_string(Panel.Pid()))
                    .Output) >>
                Window;
            return !Window.empty() && XTools::Geometry(std::stoul(Window)).Mapped &&
                   XTools::FrameExtents(std::stoul(Window)).Top > 0;
        };
        for (int Try = 0; Try < 1000 && !Ready() && !Panel.Ended(); ++Try)
            std::this_thread::sleep_for(10ms);
        ASSERT_TRUE(Ready()) << "no window\n" << Panel.Output();
        ASSERT_TRUE(XTools::Activate(std::stoul(Window)));
    }

    // The frame S saves in the example's working folder (this test's), once it reads whole.
    TestSupport::TPngPicture SavedWithS() {
        EXPECT_TRUE(XTools::Run("xdotool windowactivate --sync " + Window + " key s").Succeeded);
        TestSupport::TPngPicture Picture;
        for (int Try = 0; Try < 1000 && Picture.Width == 0; ++Try) {
            std::this_thread::sleep_for(10ms);
            Picture = TestSupport::ReadPng("imgui_panel.png");
        }
        std::remove("imgui_panel.png");
        return Picture;
    }

    // Drops the file at the middle of the window's client area; what the source said.
    std::string Drop(const std::string &Path) {
        const XTools::TGeometry Client = XTools::Geometry(std::stoul(Window));
        TestSupport::TChildProgram Source({TAVRIX_XDND_SOURCE,
                                           std::to_string(Client.X + Client.Width / 2),
                                           std::to_string(Client.Y + Client.Height / 2), Uri(Path)},
                                          {}, {});
        EXPECT_EQ(Source.WaitForExit(15s), "exit code 0") << Source.Output();
        return Source.Output();
    }

    TScratch Scratch;
    TestSupport::TChildProgram Panel{{TAVRIX_EXAMPLE_IMGUI_PANEL}, {"WAYLAND_DISPLAY"}, {}};
    std::string Window;
};

TEST_F(PanelDropTest, ADroppedMeshTakesTheCubesPlaceAndAFileThatIsNoneSaysWhy) {
    EXPECT_EQ(YellowPixels(SavedWithS()), 0) << Panel.Output();
    Drop(Scratch.File("yellow box.obj"));
    const TestSupport::TPngPicture WithBox = SavedWithS();
    ASSERT_GT(WithBox.Width, 0) << Panel.Output();
    EXPECT_GT(YellowPixels(WithBox), 2000) << Panel.Output();

    Drop(Scratch.File("notes.obj"));
    EXPECT_GT(YellowPixels(SavedWithS()), 2000) << "the box stays";
    const std::string Said = Panel.Output();
    EXPECT_NE(Said.find("imgui_panel: "), std::string::npos) << Said;
    EXPECT_NE(Said.find(Scratch.File("notes.obj")), std::string::npos) << Said;
    EXPECT_NE(Said.find("no format"), std::string::npos) << Said;

    ASSERT_TRUE(XTools::Run("xdotool windowactivate --sync " + Window + " key Escape").Succeeded);
    EXPECT_EQ(Panel.WaitForExit(10s), "exit code 0") << Panel.Output();
}

} // namespace
