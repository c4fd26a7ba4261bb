// The camera and its projection: the field of view, the clip planes, the distance limits,
// FitToRadius and the camera as a record, seen in the projection matrix and in the pixels.
#include "Tavrix.h"
#include "TestSupport.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <tuple>

using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

constexpr double Pi = 3.14159265358979323846;

// A white sphere of Radius about the origin, unlit on the black background; or, while PointZ
// is set, only a point on the z axis.
class TSphereForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    // Lighting goes off for the drawing so that the shape comes out pure white whatever the lights
    // and the angle, which lets LitBounds tell it from the background by one threshold. It is
    // switched on again because the form keeps it enabled as part of its render state.
    void DrawScene() override {
        glDisable(GL_LIGHTING);
        glColor3ub(255, 255, 255);
        if (PointZ) {
            // With an even client width the axis falls between two pixels, 199 and 200 of 400. A
            // point three pixels wide still covers the one MiddleLit reads.
            glPointSize(3);
            glBegin(GL_POINTS);
            glVertex3f(0, 0, *PointZ);
            glEnd();
        } else {
            GLUquadric *Sphere = gluNewQuadric();
            gluSphere(Sphere, Radius, 128, 64);
            gluDeleteQuadric(Sphere);
        }
        glEnable(GL_LIGHTING);
    }
    double Radius = 1;
    std::optional<float> PointZ;
};

using TMatrix = std::array<GLfloat, 16>;

// Reads the current context, so the form's context must be current. The array is column-major:
// M[0] and M[5] scale x and y, M[10] and M[14] carry the depth terms.
TMatrix ProjectionMatrix() {
    TMatrix M{};
    glGetFloatv(GL_PROJECTION_MATRIX, M.data());
    return M;
}

// Packs a camera into a tuple, which has the == that EXPECT_EQ needs. The comparison is exact,
// without a tolerance, and a field left out here is not compared by any test that uses this.
auto Fields(const TCamera &C) {
    return std::make_tuple(C.Phi, C.Theta, C.Distance, C.ShiftX, C.ShiftY, C.SpeedPhi, C.SpeedTheta,
                           C.Damping, C.Spinning);
}

// The rows and columns that hold a lit pixel in the newest frame of the log.
struct TBounds {
    // -1 stands for "no lit pixel yet", and all four stay -1 when the frame is black.
    int Top = -1, Bottom = -1, Left = -1, Right = -1;
};

// Scans the whole frame in stored row order, so the first lit row becomes Top and the last one
// Bottom. The pixels are there only if capture was on when the frame was drawn.
TBounds LitBounds() {
    const TestSupport::TFrames &Log = Frames();
    TBounds B;
    for (int Y = 0; Y < Log.Height; ++Y)
        for (int X = 0; X < Log.Width; ++X) {
            const size_t At = (static_cast<size_t>(Y) * Log.Width + X) * 4;
            // The red byte alone decides: the shape is white and the background black, so 128
            // parts them halfway.
            if (Log.Rgba[At] < 128)
                continue;
            if (B.Top < 0)
                B.Top = Y;
            B.Bottom = Y;
            // The -1 has to be replaced before min is used, or Left would stay at -1 for good.
            // Right needs no such test, since max rises above -1 by itself.
            B.Left = B.Left < 0 ? X : std::min(B.Left, X);
            B.Right = std::max(B.Right, X);
        }
    return B;
}

// Gives each test a new form with a 400 by 300 client area, an empty frame log and capture
// switched on.
class Camera : public ::testing::Test {
protected:
    void SetUp() override {
        Form = MakeForm<TSphereForm>();
        Resize(400, 300);
        // Emptied after the form is made and sized, so that the frame counts in the tests start at
        // 0 and cover only their own calls.
        Frames().Reset();
        Frames().Capture = true;
    }
    // The log outlives the fixture, so capture is switched off for the tests that follow.
    void TearDown() override { Frames().Capture = false; }

    // Sets the client size the form will be told, then sends WM_SIZE by hand, which makes the form
    // rebuild its projection for the new shape. The order matters: the handler must already find
    // the new size.
    void Resize(int Width, int Height) {
        TavrixTesting::OverrideClientSize(*Form, Width, Height);
        Form->Perform(WM_SIZE, SIZE_RESTORED,
                      MAKELPARAM(static_cast<WORD>(Width), static_cast<WORD>(Height)));
    }
    // Draws a frame and tells whether the middle of it is lit.
    bool MiddleLit() {
        Form->RenderFrame();
        // The background is black, so any colour other than 0 means that something was drawn
        // there.
        return Frames().PixelAt(Frames().Width / 2, Frames().Height / 2) != 0;
    }
    // Changes a copy of the present camera, so the angles, shifts and spin stay as they are.
    // SetCamera throws when the distance is outside the limits in force.
    void SetDistance(float Distance) {
        TCamera View = Form->Camera();
        View.Distance = Distance;
        Form->SetCamera(View);
    }

    TestSupport::TFormPtr<TSphereForm> Form;
};

TEST_F(Camera, TheDefaultsGiveTheLiteralFrustumOfOldAcrossResizes) {
    // The old frustum reached 0.1 to each side at a near plane of 0.3, so the full horizontal
    // angle is 2 * atan(1/3), about 36.87 degrees.
    EXPECT_NEAR(Form->FieldOfView(), 2 * std::atan(0.1 / 0.3) * 180 / Pi, 1e-12);
    EXPECT_EQ(Form->FieldOfView(), TTavrix::DefaultFieldOfView);
    EXPECT_EQ(Form->NearPlane(), 0.3);
    EXPECT_EQ(Form->FarPlane(), 100.0);
    EXPECT_EQ(Form->MinDistanceLimit(), 1e-30f);
    EXPECT_EQ(Form->MaxDistanceLimit(), 1e30f);
    // The second size is upright with an uneven ratio, 517 / 333, so rounding in the aspect would
    // show in the exact comparison below.
    for (const auto &[Width, Height] : {std::pair{400, 300}, std::pair{333, 517}}) {
        SCOPED_TRACE(std::to_string(Width) + "x" + std::to_string(Height));
        Resize(Width, Height);
        const TMatrix Shown = ProjectionMatrix();
        // Divided in double and rounded to float once. The matrices are compared without
        // tolerance, so another order of rounding could make them differ in the last bit.
        const float Aspect = static_cast<float>(static_cast<double>(Height) / Width);
        glMatrixMode(GL_PROJECTION);
        // The literal frustum is built on a pushed copy, and popping it gives the form its own
        // projection back. glFrustum multiplies the current matrix, hence the identity first.
        glPushMatrix();
        glLoadIdentity();
        glFrustum(-0.1, 0.1, -0.1 * Aspect, 0.1 * Aspect, 0.3, 100.0);
        const TMatrix Literal = ProjectionMatrix();
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        EXPECT_EQ(Shown, Literal);
    }
}

TEST_F(Camera, TheProjectionFollowsTheAngleThePlanesAndTheWindowsShape) {
    Form->SetFieldOfView(90);
    EXPECT_EQ(Frames().Count, 1);
    TMatrix M = ProjectionMatrix();
    EXPECT_NEAR(M[0], 1.0f, 1e-6); // 1 / tan(45°)
    // The angle is measured across the width, so the vertical scale is the horizontal one times
    // width / height: 1 * 400 / 300.
    EXPECT_NEAR(M[5], 4 / 3.0f, 1e-6);
    EXPECT_NEAR(M[10], -100.3f / 99.7f, 1e-6); // the planes of old stay
    Form->SetClipPlanes(1, 1000);
    EXPECT_EQ(Frames().Count, 2);
    M = ProjectionMatrix();
    EXPECT_NEAR(M[0], 1.0f, 1e-6); // the angle stays
    EXPECT_NEAR(M[10], -1001.0f / 999.0f, 1e-6);
    // For planes n and f, M[10] is -(f + n) / (f - n) and M[14] is -2fn / (f - n); with 1 and 1000
    // that gives -1001 / 999 and -2000 / 999.
    EXPECT_NEAR(M[14], -2000.0f / 999.0f, 1e-6);
    Resize(300, 400);
    M = ProjectionMatrix();
    EXPECT_NEAR(M[0], 1.0f, 1e-6);
    // Only the vertical scale follows the new shape: 300 / 400 = 0.75.
    EXPECT_NEAR(M[5], 0.75f, 1e-6);
    EXPECT_EQ(Form->FieldOfView(), 90.0);
    EXPECT_EQ(Form->NearPlane(), 1.0);
    EXPECT_EQ(Form->FarPlane(), 1000.0);
}

TEST_F(Camera, AWiderFieldOfViewShowsTheSphereSmaller) {
    Form->RenderFrame();
    const TBounds Default = LitBounds();
    // The setter draws a frame itself, so LitBounds already sees the wider view without a call to
    // RenderFrame.
    Form->SetFieldOfView(60);
    const TBounds Wide = LitBounds();
    const int DefaultWidth = Default.Right - Default.Left + 1;
    const int WideWidth = Wide.Right - Wide.Left + 1;
    // A black frame would give a width of -1 - -1 + 1 = 1 and a meaningless ratio. Above 40
    // pixels, one pixel of rounding is less than 0.025 of the width, within the tolerance of 0.03.
    ASSERT_GT(DefaultWidth, 40);
    // The picture shrinks with the tangent of the half-angle: (1/3) / tan(30°) ≈ 0.58.
    EXPECT_NEAR(static_cast<double>(WideWidth) / DefaultWidth, (1 / 3.0) / std::tan(Pi / 6), 0.03);
}

TEST_F(Camera, AFarPlaneOfAThousandKeepsTheSphereInViewAtADistanceOf150) {
    Form->Radius = 5;
    // Shows first that the sphere is visible at the starting distance, so that the dark middle
    // below can only come from the change of distance.
    ASSERT_TRUE(MiddleLit());
    SetDistance(150);
    EXPECT_FALSE(MiddleLit()); // beyond the far plane of old
    // At a distance of 150 the sphere of radius 5 lies between 145 and 155 from the camera, past a
    // far plane of 100 but well before 1000.
    Form->SetClipPlanes(0.3, 1000);
    EXPECT_TRUE(MiddleLit());
}

struct TFitCase {
    int Width, Height;
};

TEST_F(Camera, FitToRadiusFramesTheSphereOnTheShorterSideWithoutCuttingIt) {
    for (const TFitCase Case : {TFitCase{400, 300}, TFitCase{240, 360}}) {
        SCOPED_TRACE(std::to_string(Case.Width) + "x" + std::to_string(Case.Height));
        // Both cases start from planes that are too short for the fitted view, whose far side lies
        // beyond 200. The fit must therefore move the far plane, and the first case's planes must
        // not help the second.
        Form->SetClipPlanes(0.3, 100);
        // The shifts are not zero, so that their clearing shows, and the angles, speeds, damping
        // and spin are unusual, so that their keeping shows.
        Form->SetCamera({30, 20, 10, 3, -2, 5, 1, 0.25f, true});
        Resize(Case.Width, Case.Height);
        Form->Radius = 50;
        // The loop at the end of the previous case leaves a point set, which would be drawn in
        // place of the sphere.
        Form->PointZ.reset();
        Frames().Reset();
        Form->FitToRadius(50);
        EXPECT_EQ(Frames().Count, 1);

        const TCamera Fitted = Form->Camera();
        // The distance is compared with itself here, because its value is checked separately
        // below. What this line proves is that the shifts become 0 and the rest stays.
        EXPECT_EQ(Fields(Fitted), Fields({30, 20, Fitted.Distance, 0, 0, 5, 1, 0.25f, true}));
        const int Shorter = std::min(Case.Width, Case.Height);
        // The field of view spans the width, so its half-angle tangent is scaled to the shorter
        // side. At 400 by 300 that is 1/3 * 300 / 400 = 0.25, about 14.04 degrees; at 240 by 360
        // the width is the shorter side and the tangent stays 1/3.
        const double HalfAngle = std::atan(std::tan(Form->FieldOfView() * Pi / 360) * Shorter /
                                           static_cast<double>(Case.Width));
        // The view's edge touches the sphere as a tangent, so the sine applies: 50 / sin(14.04°)
        // is about 206.2. With the tangent in its place the camera would stand too near and cut
        // the outline.
        EXPECT_NEAR(Fitted.Distance, 50 / std::sin(HalfAngle), 1e-4);

        // The sphere spans the shorter side to a pixel and is round across the longer one.
        const TBounds B = LitBounds();
        const bool Wide = Case.Width > Case.Height;
        // "Across" runs over the shorter side, rows in the wide window and columns in the tall
        // one; "along" runs over the longer side.
        const int AcrossStart = Wide ? B.Top : B.Left, AcrossEnd = Wide ? B.Bottom : B.Right;
        const int AlongStart = Wide ? B.Left : B.Top, AlongEnd = Wide ? B.Right : B.Bottom;
        EXPECT_LE(AcrossStart, 1);
        EXPECT_GE(AcrossEnd, Shorter - 2);
        // A centred sphere projects to a circle, so its extent along the longer side equals the
        // shorter side as well.
        EXPECT_NEAR(AlongEnd - AlongStart + 1, Shorter, 2);
        EXPECT_NEAR((AlongStart + AlongEnd) / 2.0, std::max(Case.Width, Case.Height) / 2.0, 2);

        // Turned to face the axis, its nearest and farthest points lie within the clip planes.
        Form->SetCamera({0, 0, Fitted.Distance, 0, 0, 0, 0, 0.25f, false});
        // A single point is drawn because the near side of the sphere would hide the far one. At
        // the fitted distance of about 206.2 the two points lie some 156.2 and 256.2 from the
        // camera.
        for (const float Z : {50.0f, -50.0f}) {
            Form->PointZ = Z;
            EXPECT_TRUE(MiddleLit()) << "the point at z = " << Z << " is cut";
        }
    }
}

TEST_F(Camera, TheDistanceLimitsStopTheWheelAndHoldTheDistance) {
    Form->SetDistanceLimits(5, 20);
    // A frame is drawn even though the distance of 10 already fits the new limits.
    EXPECT_EQ(Frames().Count, 1);
    EXPECT_EQ(Form->Camera().Distance, 10.0f);
    for (int Step = 0; Step < 10; ++Step)
        Form->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(200, 150));
    // Turning the wheel forward moves the camera away, and ten notches are enough to reach the
    // maximum and stop there.
    EXPECT_EQ(Form->Camera().Distance, 20.0f);
    for (int Step = 0; Step < 30; ++Step)
        Form->Perform(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
                      MAKELPARAM(200, 150));
    EXPECT_EQ(Form->Camera().Distance, 5.0f);
    // One frame for the limits and one for each of the 10 + 30 wheel messages, those that arrive
    // at a limit included.
    EXPECT_EQ(Frames().Count, 41);
    // Limits that leave the distance outside move it to the nearer one.
    Form->SetDistanceLimits(7.5f, 7.5f);
    // Equal limits are accepted and pin the distance, here raising it from 5 to 7.5.
    EXPECT_EQ(Form->Camera().Distance, 7.5f);
    EXPECT_EQ(Form->MinDistanceLimit(), 7.5f);
    EXPECT_EQ(Form->MaxDistanceLimit(), 7.5f);
}

// Before prepares the form and must succeed; Call is the one that must throw. A null Before means
// that no preparation is needed.
struct TRefusedCase {
    const char *Name;
    std::function<void(TSphereForm &)> Call;
    std::function<void(TSphereForm &)> Before = nullptr;
};

TEST_F(Camera, BadValuesAreRefusedWithNothingChangedAndNoFrame) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    constexpr float NaNf = std::numeric_limits<float>::quiet_NaN();
    constexpr float Inff = std::numeric_limits<float>::infinity();
    // Returns a callable, so the same helper serves as the refused call and as the preparation of
    // another case. The bounds are captured by copy because they must outlive this call.
    const auto Limits = [](float Min, float Max) {
        return [=](TSphereForm &F) { F.SetDistanceLimits(Min, Max); };
    };
    // Starts from the form's valid camera and alters one field, so that the refusal can be put
    // down to that field alone.
    const auto Viewed = [](std::function<void(TCamera &)> Change) {
        return [=](TSphereForm &F) {
            TCamera View = F.Camera();
            Change(View);
            F.SetCamera(View);
        };
    };
    // The radius cases fail through the distance they lead to, about 4.12 times the radius at 400
    // by 300: 1e30 ends above the widest maximum, 1e-32 below the widest minimum, and 50 needs
    // about 206 where the case allows 20.
    const TRefusedCase Cases[] = {
        {"angle 0", [](TSphereForm &F) { F.SetFieldOfView(0); }},
        {"angle below 0", [](TSphereForm &F) { F.SetFieldOfView(-30); }},
        {"angle 180", [](TSphereForm &F) { F.SetFieldOfView(180); }},
        {"angle past 180", [](TSphereForm &F) { F.SetFieldOfView(270); }},
        {"angle NaN", [=](TSphereForm &F) { F.SetFieldOfView(NaN); }},
        {"angle infinite", [=](TSphereForm &F) { F.SetFieldOfView(Inf); }},
        {"near 0", [](TSphereForm &F) { F.SetClipPlanes(0, 100); }},
        {"near below 0", [](TSphereForm &F) { F.SetClipPlanes(-1, 100); }},
        {"far at near", [](TSphereForm &F) { F.SetClipPlanes(2, 2); }},
        {"far before near", [](TSphereForm &F) { F.SetClipPlanes(2, 1); }},
        {"near NaN", [=](TSphereForm &F) { F.SetClipPlanes(NaN, 100); }},
        {"far NaN", [=](TSphereForm &F) { F.SetClipPlanes(0.3, NaN); }},
        {"far infinite", [=](TSphereForm &F) { F.SetClipPlanes(0.3, Inf); }},
        {"both infinite", [=](TSphereForm &F) { F.SetClipPlanes(Inf, Inf); }},
        {"minimum 0", Limits(0, 20)},
        {"minimum below 0", Limits(-1, 20)},
        {"minimum past the widest", Limits(1e-31f, 20)},
        {"maximum past the widest", Limits(1, 1e31f)},
        {"minimum above maximum", Limits(20, 5)},
        {"minimum NaN", Limits(NaNf, 20)},
        {"maximum NaN", Limits(1, NaNf)},
        {"maximum infinite", Limits(1, Inff)},
        {"radius 0", [](TSphereForm &F) { F.FitToRadius(0); }},
        {"radius below 0", [](TSphereForm &F) { F.FitToRadius(-50); }},
        {"radius NaN", [=](TSphereForm &F) { F.FitToRadius(NaN); }},
        {"radius infinite", [=](TSphereForm &F) { F.FitToRadius(Inf); }},
        {"radius needing more than the widest limit", [](TSphereForm &F) { F.FitToRadius(1e30); }},
        {"radius needing less than the widest limit", [](TSphereForm &F) { F.FitToRadius(1e-32); }},
        {"radius needing more than the limit set", [](TSphereForm &F) { F.FitToRadius(50); },
         Limits(1, 20)},
        {"camera distance 0", Viewed([](TCamera &C) { C.Distance = 0; })},
        {"camera distance past the widest", Viewed([](TCamera &C) { C.Distance = 1e31f; })},
        {"camera distance past the limit set", Viewed([](TCamera &C) { C.Distance = 30; }),
         Limits(5, 20)},
        {"camera distance before the limit set", Viewed([](TCamera &C) { C.Distance = 4; }),
         Limits(5, 20)},
        {"camera angle NaN", Viewed([=](TCamera &C) { C.Phi = NaNf; })},
        {"camera shift infinite", Viewed([=](TCamera &C) { C.ShiftY = -Inff; })},
        {"camera damping NaN", Viewed([=](TCamera &C) { C.Damping = NaNf; })},
        {"view state distance past the limit set",
         [](TSphereForm &F) {
             F.ApplyViewState("phi=0 theta=0 distance=30 shiftx=0 shifty=0 speedphi=0 "
                              "speedtheta=0 damping=0.3 spinning=0");
         },
         Limits(5, 20)},
    };
    for (const TRefusedCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Form.reset(); // first: its destruction releases the current context
        Form = MakeForm<TSphereForm>();
        Resize(400, 300);
        // These values differ from a new camera's, so a call that reset or partly wrote the camera
        // before throwing would be noticed.
        Form->SetCamera({30, 20, 10, 1, 2, 3, 4, 0.5f, true});
        if (Case.Before)
            Case.Before(*Form);
        // The state is recorded after Before has run, so the limits a case sets up for itself do
        // not count as a change.
        const TMatrix Projection = ProjectionMatrix();
        const TCamera View = Form->Camera();
        const auto Settings =
            std::make_tuple(Form->FieldOfView(), Form->NearPlane(), Form->FarPlane(),
                            Form->MinDistanceLimit(), Form->MaxDistanceLimit());
        Frames().Reset();
        EXPECT_THROW(Case.Call(*Form), Exception);
        EXPECT_EQ(Frames().Count, 0);
        EXPECT_EQ(Fields(Form->Camera()), Fields(View));
        EXPECT_EQ(std::make_tuple(Form->FieldOfView(), Form->NearPlane(), Form->FarPlane(),
                                  Form->MinDistanceLimit(), Form->MaxDistanceLimit()),
                  Settings);
        EXPECT_EQ(ProjectionMatrix(), Projection);
        Resize(400, 300); // a rebuilt projection is still the one before
        EXPECT_EQ(ProjectionMatrix(), Projection);
    }
}

TEST_F(Camera, ACameraComesBackExactlyAlsoThroughTheViewStateText) {
    // Thirds, tiny and negative values are chosen because they test the text form: each number
    // must be written with enough digits to read back as the same float, as 12.3456789f does from
    // 12.345679.
    const TCamera Set = {0.1f, 1 / 3.0f, 12.3456789f, -0.7f, 1e-7f, 7.25f, -3.1f, 0.05f, true};
    Form->SetCamera(Set);
    EXPECT_EQ(Frames().Count, 1);
    EXPECT_EQ(Fields(Form->Camera()), Fields(Set));
    EXPECT_EQ(Form->ViewState(), "phi=0.1 theta=0.33333334 distance=12.345679 shiftx=-0.7 "
                                 "shifty=1e-07 speedphi=7.25 speedtheta=-3.1 damping=0.05 "
                                 "spinning=1");
    auto Other = MakeForm<TSphereForm>();
    Other->ApplyViewState(Form->ViewState());
    EXPECT_EQ(Fields(Other->Camera()), Fields(Set));

    // A still camera stops the spin; a new form's camera is the record's defaults.
    Form->SetCamera(TCamera{});
    EXPECT_EQ(Fields(Form->Camera()), Fields(MakeForm<TSphereForm>()->Camera()));
}

TEST_F(Camera, ADragInProgressIsPartOfTheCameraAndSettingItEndsTheDeltas) {
    Form->Perform(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 100));
    Form->Perform(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(175, 25)); // one unit right, one up
    Form->Perform(WM_RBUTTONUP, 0, MAKELPARAM(175, 25));
    Form->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    Form->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 90));
    const TCamera Shown = Form->Camera();
    // The left drag went 50 pixels right and 10 up, which turns by 0.2 degrees a pixel to 10 and
    // -2, and the pixels themselves appear as the speeds 50 and -10. The spin has not begun
    // because the button is still down.
    EXPECT_EQ(Fields(Shown), Fields({10, -2, 10, 1, 1, 50, -10, 0.3f, false}));
    Form->SetCamera(Shown);
    Form->Perform(WM_LBUTTONUP, 0, MAKELPARAM(150, 90)); // commits no delta a second time
    // The angles handed to SetCamera already contain the drag. Had its delta stayed pending, the
    // release would have added it again and given 20.
    EXPECT_EQ(Form->Camera().Phi, 10.0f);
    EXPECT_EQ(Form->Camera().Theta, 358.0f); // wrapped by the release
}

} // namespace
