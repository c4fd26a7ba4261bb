// The demo on SDL's Wayland driver under a weston of output scale 2, nested in a test display
// large enough for it (tools/with-xvfb.sh --screen): the surface has device pixels, sizes and
// mouse travel stay logical. Weston's X window shows the surface's pixels as they are.
#include "NestedWeston.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using TestSupport::TNestedWeston;

namespace {

constexpr int Scale = 2;
std::string GDesktopWindow;

// Weston on the test display, and the program on SDL's Wayland driver under it; the X tools
// stay on the test display. Set up before the application is initialised.
class TWestonEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char *Display = std::getenv("DISPLAY");
        ASSERT_NE(Display, nullptr) << "run on a test display (tools/with-xvfb.sh --screen)";
        ASSERT_TRUE(TNestedWeston::Installed()) << "weston (tools/install-deps.sh test)";
        FWeston = std::make_unique<TNestedWeston>(Scale);
        ASSERT_TRUE(FWeston->WaitUntilListening()) << "weston made no socket";
        for (int Try = 0; Try < 100 && GDesktopWindow.empty(); ++Try) {
            std::istringstream Ids(
                XTools::Run(
                    "xdotool search --onlyvisible --class '^Weston Compositor$' 2>/dev/null")
                    .Output);
            Ids >> GDesktopWindow;
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(GDesktopWindow.empty()) << "no window of weston's on the test display";
        // The sanitized build's suppressions and preload came with the process (CMakeLists.txt).
        setenv("WAYLAND_DISPLAY", FWeston->Socket().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "wayland", 1);
    }
    void TearDown() override { FWeston.reset(); }

private:
    std::unique_ptr<TNestedWeston> FWeston;
};

const auto *const GWeston = ::testing::AddGlobalTestEnvironment(new TWestonEnvironment);

// A screenshot of weston's X window, and where the window lies on the display.
struct TShot : XTools::TScreenshot {
    int X = 0, Y = 0;
    bool Black(int PixelX, int PixelY) const {
        const size_t At = (static_cast<size_t>(PixelY) * Width + PixelX) * 3;
        return Rgb[At] == 0 && Rgb[At + 1] == 0 && Rgb[At + 2] == 0;
    }
};

TShot DesktopShot() {
    const unsigned long Window = std::stoul(GDesktopWindow);
    TShot Shot;
    static_cast<XTools::TScreenshot &>(Shot) = XTools::Screenshot(Window);
    const XTools::TGeometry Place = XTools::Geometry(Window);
    Shot.X = Place.X;
    Shot.Y = Place.Y;
    return Shot;
}

// The demo's frame on the desktop: the box of the rows and columns mostly of its black.
struct TRect {
    int X = 0, Y = 0, Width = 0, Height = 0;
};

TRect BlackFrame(const TShot &Shot) {
    std::vector<int> Rows(Shot.Height), Columns(Shot.Width);
    for (int Y = 0; Y < Shot.Height; ++Y)
        for (int X = 0; X < Shot.Width; ++X)
            if (Shot.Black(X, Y)) {
                ++Rows[Y];
                ++Columns[X];
            }
    const auto Mostly = [](const std::vector<int> &Counts, int Least) {
        const auto First = std::find_if(Counts.begin(), Counts.end(),
                                        [Least](int Count) { return Count >= Least; });
        const auto Last = std::find_if(Counts.rbegin(), Counts.rend(),
                                       [Least](int Count) { return Count >= Least; });
        return std::make_pair(static_cast<int>(First - Counts.begin()),
                              static_cast<int>(Counts.rend() - Last) - 1);
    };
    const auto [Top, Bottom] = Mostly(Rows, 600);
    const auto [Left, Right] = Mostly(Columns, 300);
    if (Bottom < Top || Right < Left)
        return {};
    return {Left, Top, Right - Left + 1, Bottom - Top + 1};
}

// One demo form for the suite, whose scale has come before the first test.
class DemoOnScaledWayland : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Form = NewForm<TForm1>(nullptr);
        Form->Show();
        // The output's scale comes once the surface is on the output.
        TavrixTesting::RunUntil([] { return Form->ScaleFactor() == Scale; }, 5s);
        Form->StartFreeRotation(0, 0, 0); // holds the sphere still
        TavrixTesting::RunUntil([] { return false; }, 300ms);
    }
    static void TearDownTestSuite() {
        delete Form;
        TavrixTesting::ClearQuitMessage();
    }

    static TForm1 *Form;
};

TForm1 *DemoOnScaledWayland::Form = nullptr;

TEST_F(DemoOnScaledWayland, ItsSurfaceAndItsCaptureHaveTheDevicePixels) {
    EXPECT_EQ(Form->ScaleFactor(), Scale);
    EXPECT_EQ(Form->ClientWidth(), 870);
    EXPECT_EQ(Form->ClientHeight(), 500);
    EXPECT_EQ(Form->DrawableWidth(), 1740);
    EXPECT_EQ(Form->DrawableHeight(), 1000);
    const TFrameCapture Capture = Form->CaptureFrame();
    EXPECT_EQ(Capture.Width, 1740);
    EXPECT_EQ(Capture.Height, 1000);
}

// A surface of 870 x 500 that weston doubled would show the sphere's rim in steps of 2 x 2
// device pixels: every pair of rows would end where the other does.
TEST_F(DemoOnScaledWayland, OnTheDesktopItCovers1740x1000AndTheRimStepsByOneDevicePixel) {
    TShot Shot;
    TRect Frame;
    TavrixTesting::RunUntil(
        [&] {
            Shot = DesktopShot();
            Frame = BlackFrame(Shot);
            return Frame.Width == 1740 && Frame.Height == 1000;
        },
        5s);
    ASSERT_EQ(Frame.Width, 1740);
    ASSERT_EQ(Frame.Height, 1000);
    // The sphere's left edge on each row between a quarter and a half of the frame's height,
    // from the frame's middle outwards.
    std::vector<int> Edges;
    for (int Y = Frame.Y + Frame.Height / 4; Y < Frame.Y + Frame.Height / 2; ++Y) {
        int X = Frame.X + Frame.Width / 2;
        while (X > Frame.X && !Shot.Black(X - 1, Y))
            --X;
        Edges.push_back(X - Frame.X);
    }
    // Doubled, every edge has the parity of the block grid and every row shares its edge with
    // the row above or the one below.
    int OddEdges = 0, RowsOfTheirOwn = 0;
    for (size_t Row = 0; Row < Edges.size(); ++Row) {
        OddEdges += Edges[Row] % 2;
        if (Row > 0 && Row + 1 < Edges.size() && Edges[Row] != Edges[Row - 1] &&
            Edges[Row] != Edges[Row + 1])
            ++RowsOfTheirOwn;
    }
    EXPECT_GT(OddEdges, 0) << "the rim lies on even device pixels only";
    EXPECT_LT(OddEdges, static_cast<int>(Edges.size())) << "the rim lies on odd device pixels only";
    EXPECT_GT(RowsOfTheirOwn, 0) << "the rim steps in pairs of rows";
}

TEST_F(DemoOnScaledWayland, ADragOf50LogicalPixelsTurnsBy10Degrees) {
    const TShot Shot = DesktopShot();
    const TRect Frame = BlackFrame(Shot);
    ASSERT_GT(Frame.Width, 0) << "the demo's frame is not on the desktop";
    const int X = Shot.X + Frame.X + Frame.Width / 2, Y = Shot.Y + Frame.Y + Frame.Height / 2;
    const auto Move = [](int ToX, int ToY) {
        return "mousemove " + std::to_string(ToX) + " " + std::to_string(ToY);
    };
    // The pointer enters weston's window from outside, waits, then presses (see the notes on
    // weston's pointer).
    XTools::Run("xdotool " + Move(0, 0) + " " + Move(X, Y) + " sleep 0.2 mousedown 1");
    TavrixTesting::RunUntil([] { return false; }, 200ms);
    const float Start = Form->Camera().Phi;
    XTools::Run("xdotool " + Move(X + 50 * Scale, Y));
    TavrixTesting::RunUntil([&] { return Form->Camera().Phi != Start; }, 2s);
    EXPECT_NEAR(Form->Camera().Phi - Start, 10.0, 1e-3);
    XTools::Run("xdotool mouseup 1");
    TavrixTesting::RunUntil([] { return false; }, 100ms);
}

} // namespace
