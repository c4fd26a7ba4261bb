// The scene centre: framing a sphere far from the origin, what the centre moves (the scene and
// its axes, not the room) and the centre in the camera record and the view state text.
#include "HalvedSphereForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <tuple>

using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

constexpr auto Centre = THalvedSphereForm::Centre;

TestSupport::TFormPtr<THalvedSphereForm> SizedForm(int Width, int Height) {
    auto Form = MakeForm<THalvedSphereForm>();
    TavrixTesting::OverrideClientSize(*Form, Width, Height);
    Form->Perform(WM_SIZE, SIZE_RESTORED,
                  MAKELPARAM(static_cast<WORD>(Width), static_cast<WORD>(Height)));
    return Form;
}

struct TSize {
    int Width, Height;
};

TEST(SceneCentre, FitToBoundsFramesASphereFarFromTheOriginOnTheShorterSideAboutItsCentre) {
    for (const TSize Size : {TSize{400, 300}, TSize{240, 360}}) {
        SCOPED_TRACE(std::to_string(Size.Width) + "x" + std::to_string(Size.Height));
        // The reference first: making a context current again gives it its real window's
        // viewport, which the overridden client size does not have.
        auto Reference = SizedForm(Size.Width, Size.Height);
        Reference->FitToRadius(Reference->Radius);
        auto Form = SizedForm(Size.Width, Size.Height);
        Form->SetCamera({30, 20, 10, 3, -2, 5, 1, 0.25f, true});
        Frames().Reset();
        Form->FitToBounds(Centre[0], Centre[1], Centre[2], Form->Radius);
        EXPECT_EQ(Frames().Count, 1);
        EXPECT_EQ(Form->SceneCentre(), Centre);

        // The angles and the spin stay, the shift goes, and the distance and the planes are
        // those FitToRadius gives a sphere of the same radius about the origin.
        const TCamera Fitted = Form->Camera();
        EXPECT_EQ(std::make_tuple(Fitted.Phi, Fitted.Theta, Fitted.ShiftX, Fitted.ShiftY,
                                  Fitted.SpeedPhi, Fitted.Spinning),
                  std::make_tuple(30.0f, 20.0f, 0.0f, 0.0f, 5.0f, true));
        EXPECT_EQ(Fitted.Distance, Reference->Camera().Distance);
        EXPECT_EQ(Form->NearPlane(), Reference->NearPlane());
        EXPECT_EQ(Form->FarPlane(), Reference->FarPlane());

        // Seen straight on, the disc spans the shorter side, centred across the longer one,
        // the blue half on the left and the red on the right.
        TCamera Straight = Fitted;
        Straight.Phi = Straight.Theta = 0;
        Straight.Spinning = false;
        Form->SetCamera(Straight);
        const TFrameCapture Frame = Form->CaptureFrame();
        const TDiscBounds B = DiscBounds(Frame);
        const int Shorter = std::min(Size.Width, Size.Height);
        const bool Wide = Size.Width > Size.Height;
        ASSERT_GE(B.Top, 0) << "nothing drawn";
        EXPECT_LE(Wide ? B.Top : B.Left, 1);
        EXPECT_GE(Wide ? B.Bottom : B.Right, Shorter - 2);
        EXPECT_NEAR(Wide ? (B.Left + B.Right) / 2.0 : (B.Top + B.Bottom) / 2.0,
                    std::max(Size.Width, Size.Height) / 2.0, 2);
        const int Quarter = Shorter / 4;
        EXPECT_EQ(PixelOf(Frame, Size.Width / 2 - Quarter, Size.Height / 2), 0xFF0000u);
        EXPECT_EQ(PixelOf(Frame, Size.Width / 2 + Quarter, Size.Height / 2), 0x0000FFu);

        // FitToRadius frames about the origin again.
        Form->FitToRadius(Form->Radius);
        EXPECT_EQ(Form->SceneCentre(), (std::array<double, 3>{}));
    }
}

TEST(SceneCentre, TheCentreMovesTheSceneAndItsAxesButNotTheRoom) {
    auto Form = SizedForm(400, 300);
    Form->Radius = 1;
    Form->SetNieruchomyPokoj(true);
    Form->SetNieruchomyPokoj_Kolor(0x00FF00);
    const TFrameCapture Room = Form->CaptureFrame();
    Form->SetSceneCentre(Centre[0], Centre[1], Centre[2]);
    const TFrameCapture WithSphere = Form->CaptureFrame();
    const TDiscBounds B = DiscBounds(WithSphere);
    ASSERT_GT(B.Red + B.Blue, 1000) << "the sphere is not in view";
    // Every pixel the sphere leaves is the room's, as it was without the centre.
    int Differing = 0;
    for (size_t At = 0; At < Room.Rgba.size(); At += 4)
        if (WithSphere.Rgba[At] < 128 && WithSphere.Rgba[At + 2] < 128)
            Differing += WithSphere.Rgba[At + 1] != Room.Rgba[At + 1];
    EXPECT_EQ(Differing, 0);
    // Back at the origin, the frame is the one before, to the byte.
    Form->SetSceneCentre(0, 0, 0);
    EXPECT_EQ(Form->CaptureFrame().Rgba, Room.Rgba);

    // The scene's axes go with the scene: the y axis of a centre 0.8 to the right of the
    // origin stands 0.8 left of the middle (at the default frustum, 48 pixels).
    Form->SetNieruchomyPokoj(false);
    Form->FShowAxes = true;
    const auto AxisSeenAt = [&](int X, int Y) {
        const TFrameCapture Frame = Form->CaptureFrame();
        for (int Dy = -2; Dy <= 2; ++Dy)
            for (int Dx = -2; Dx <= 2; ++Dx)
                if (PixelOf(Frame, X + Dx, Y + Dy) != 0)
                    return true;
        return false;
    };
    EXPECT_FALSE(AxisSeenAt(152, 120));
    Form->SetSceneCentre(0.8, 0, 0);
    EXPECT_TRUE(AxisSeenAt(152, 120));
}

TEST(SceneCentre, TheViewStateKeepsTheCentreAndATextWithoutOneLoadsAtTheOrigin) {
    auto Form = SizedForm(400, 300);
    const std::string Plain = "phi=30 theta=0 distance=10 shiftx=0 shifty=0 speedphi=0 "
                              "speedtheta=0 damping=0.3 spinning=0";
    Form->ApplyViewState(Plain);
    EXPECT_EQ(Form->ViewState(), Plain); // no centre keys about the origin

    TCamera Set = Form->Camera();
    Set.Centre = {1e6 + 0.25, -3.5, 1 / 3.0};
    Form->SetCamera(Set);
    EXPECT_EQ(Form->SceneCentre(), Set.Centre);
    EXPECT_EQ(Form->ViewState(),
              Plain + " centrex=1000000.25 centrey=-3.5 centrez=0.3333333333333333");
    auto Other = SizedForm(400, 300);
    Other->ApplyViewState(Form->ViewState());
    EXPECT_EQ(Other->SceneCentre(), Set.Centre);
    EXPECT_EQ(Other->ViewState(), Form->ViewState());

    // A text written before views had a centre brings the centre back to the origin.
    Other->ApplyViewState(Plain);
    EXPECT_EQ(Other->SceneCentre(), (std::array<double, 3>{}));
}

struct TRefusedCase {
    const char *Name;
    std::function<void(THalvedSphereForm &)> Call;
    const char *Message;
};

TEST(SceneCentre, BadCentresAreRefusedWithNothingChangedAndNoFrame) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const std::string State = "phi=0 theta=0 distance=10 shiftx=0 shifty=0 speedphi=0 "
                              "speedtheta=0 damping=0.3 spinning=0";
    const auto Applied = [](const std::string &Text) {
        return [=](THalvedSphereForm &F) { F.ApplyViewState(Text); };
    };
    const TRefusedCase Cases[] = {
        {"centre NaN", [=](THalvedSphereForm &F) { F.SetSceneCentre(1, NaN, 2); },
         "SetSceneCentre: the centre 1, nan, 2 is not finite"},
        {"fitted centre infinite", [=](THalvedSphereForm &F) { F.FitToBounds(0, 0, -Inf, 1); },
         "FitToBounds: the centre 0, 0, -inf is not finite"},
        {"fitted radius 0", [](THalvedSphereForm &F) { F.FitToBounds(1, 2, 3, 0); },
         "FitToBounds: the radius 0 is not finite and above 0"},
        {"camera centre infinite",
         [=](THalvedSphereForm &F) {
             TCamera View = F.Camera();
             View.Centre[2] = Inf;
             F.SetCamera(View);
         },
         "Not a camera: Centre inf is not finite"},
        {"view state with a part of the centre", Applied(State + " centrex=1 centrez=2"),
         "Not a view state: \"centrey\" is missing"},
        {"view state centre not finite", Applied(State + " centrex=1 centrey=inf centrez=2"),
         "Not a view state: \"inf\" is no finite number for centrey"},
        {"view state centre twice", Applied(State + " centrex=1 centrey=1 centrez=2 centrex=1"),
         "Not a view state: \"centrex\" given twice"},
    };
    for (const TRefusedCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        auto Form = SizedForm(400, 300);
        Form->SetSceneCentre(5, 6, 7);
        const AnsiString Before = Form->ViewState();
        Frames().Reset();
        try {
            Case.Call(*Form);
            ADD_FAILURE() << "not refused";
        } catch (const Exception &E) {
            EXPECT_EQ(E.Message(), Case.Message);
        }
        EXPECT_EQ(Frames().Count, 0);
        EXPECT_EQ(Form->ViewState(), Before);
    }
}

} // namespace
