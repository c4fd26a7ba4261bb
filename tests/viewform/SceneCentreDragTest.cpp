// A real left drag (xdotool, through the X server) turns a view framed with FitToBounds about
// the framed sphere's own centre: the disc stays where it is and shows its other half.
#include "FormResource.h"
#include "HalvedSphereForm.h"
#include "TestSupport.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>

namespace {

class TShownSphereForm : public THalvedSphereForm {
public:
    using THalvedSphereForm::THalvedSphereForm;
    static const TFormResource &FormResource() {
        static const TFormResource Resource = TestSupport::ClientResource(60, 60, 600, 400, "Kula");
        return Resource;
    }
};

// Long enough for a loaded 2-core machine; only a failing test waits this long.
constexpr std::chrono::seconds Timeout{8};

TEST(SceneCentreDrag, ARealLeftDragTurnsTheViewAboutTheFramedSphere) {
    auto Form = TestSupport::MakeForm<TShownSphereForm>();
    Form->SetSwobodneObroty(false); // the release commits the turn and starts none
    Form->Show();
    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    ASSERT_NE(Window, 0u);
    ASSERT_TRUE(TavrixTesting::RunUntil(
        [&] {
            const XTools::TGeometry G = XTools::Geometry(Window);
            return G.Mapped && G.Width == 600 && G.Height == 400 && Form->ClientWidth() == 600 &&
                   Form->ClientHeight() == 400;
        },
        Timeout))
        << "the window never showed at its client size";
    ASSERT_TRUE(XTools::Activate(Window));
    const auto &C = THalvedSphereForm::Centre;
    Form->FitToBounds(C[0], C[1], C[2], Form->Radius);

    const TFrameCapture Before = Form->CaptureFrame();
    const TDiscBounds B0 = DiscBounds(Before);
    EXPECT_EQ(PixelOf(Before, 300 - 100, 200), 0xFF0000u); // blue on the left
    EXPECT_EQ(PixelOf(Before, 300 + 100, 200), 0x0000FFu); // red on the right

    // 450 pixels right: a fifth of a degree each, a quarter turn about the vertical axis.
    const std::string At = "mousemove --window " + XTools::Id(Window) + " ";
    ASSERT_EQ(TestSupport::Shell("xdotool " + At + "60 200 mousedown 1 " + At + "300 200 " + At +
                                 "510 200 mouseup 1 >/dev/null 2>&1 &"),
              0);
    ASSERT_TRUE(TavrixTesting::RunUntil([&] { return Form->Camera().Phi == 90; }, Timeout))
        << "phi " << Form->Camera().Phi;

    // The disc has not moved; the blue half, turned from the left, now faces the eye.
    const TFrameCapture After = Form->CaptureFrame();
    const TDiscBounds B1 = DiscBounds(After);
    for (const auto &[Then, Now] : {std::pair{B0.Top, B1.Top}, std::pair{B0.Bottom, B1.Bottom},
                                    std::pair{B0.Left, B1.Left}, std::pair{B0.Right, B1.Right}})
        EXPECT_NEAR(Now, Then, 2);
    EXPECT_LE(B1.Top, 1);
    EXPECT_GE(B1.Bottom, 398);
    EXPECT_EQ(PixelOf(After, 300, 200), 0xFF0000u);
    EXPECT_LT(B1.Red, B1.Blue / 100) << "the red half still shows";
}

} // namespace
