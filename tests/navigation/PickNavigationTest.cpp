// Navigation about the picked point, driven by real input (xdotool) on a shown form: a double
// click centres the point under it, a wheel step keeps the point under the pointer; both off by
// default, and then nothing of it happens.
#include "LitSphereForm.h"
#include "TestSupport.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <chrono>
#include <cmath>
#include <string>

using namespace std::chrono_literals;

namespace {

using TPoint = std::array<double, 3>;

// Sends real pointer input to a shown sphere form and checks the camera it leaves behind. SetUp
// records where the client area lies on the screen and Input adds that origin to client pixels, so
// the window must stay put during a test. The tests send clicks, wait with RunUntil for the camera
// to react, let things settle, then compare. Shown and EyeDistance read the matrix of the last
// frame, so one must be drawn before a point is measured.
class PickNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        Form = TestSupport::MakeForm<TLitSphereForm>();
        Form->Centre[0] = 0.8; // the sphere right of the origin and nearer
        Form->Centre[2] = 1;
        Form->Radius = 1.5;
        Form->Show();
        Window = TavrixTesting::NativeWindowId(*Form);
        ASSERT_TRUE(TavrixTesting::RunUntil([&] { return XTools::Geometry(Window).Mapped; }, 4s));
        // The condition never holds, so this spends the whole 300 ms and its false result is
        // expected. The geometry is read afterwards because a window manager may still move a
        // window just mapped.
        TavrixTesting::RunUntil([] { return false; }, 300ms);
        Client = XTools::Geometry(Window);
    }
    // Real input at the client pixel (logical: the display's scale is 1).
    void Input(int X, int Y, const std::string &Action) {
        // Move and action go in one command, so the click follows the move. A failed assertion
        // here leaves only Input; the calling test goes on.
        ASSERT_EQ(TestSupport::Shell("xdotool mousemove " + std::to_string(Client.X + X) + " " +
                                     std::to_string(Client.Y + Y) + " " + Action),
                  0);
    }
    // Where the scene point shows now (client pixels, fractional), by the newest frame.
    std::array<double, 2> Shown(const TPoint &P) {
        GLdouble Projection[16];
        GLint Viewport[4];
        glGetDoublev(GL_PROJECTION_MATRIX, Projection);
        glGetIntegerv(GL_VIEWPORT, Viewport);
        double X = 0, Y = 0, Z = 0;
        gluProject(P[0], P[1], P[2], Form->SceneMatrix, Projection, Viewport, &X, &Y, &Z);
        // gluProject counts y from the bottom, client pixels from the top: in a viewport 480 high,
        // 215 becomes 265.
        return {X, Viewport[3] - Y};
    }
    // The eye's distance from the scene point, by the newest frame.
    double EyeDistance(const TPoint &P) const {
        const GLdouble *M = Form->SceneMatrix;
        double Squares = 0;
        for (int Row = 0; Row < 3; ++Row) {
            // The matrix is column-major, with the translation in elements 12 to 14. The eye is
            // the origin of eye space, so the length of this vector is the distance: unrotated and
            // moved by -10 in z, the point (0, 0, 1) gives (0, 0, -9), hence 9.
            const double E = M[Row] * P[0] + M[4 + Row] * P[1] + M[8 + Row] * P[2] + M[12 + Row];
            Squares += E * E;
        }
        return std::sqrt(Squares);
    }
    void Settle() {
        // Always waits the full time, so that a late, unwanted effect of the input shows before
        // the checks.
        TavrixTesting::RunUntil([] { return false; }, 150ms);
    }

    TestSupport::TFormPtr<TLitSphereForm> Form;
    unsigned long Window = 0;
    XTools::TGeometry Client;
};

TEST_F(PickNavigation, ADoubleClickBringsThePickedPointToTheMiddleAtItsDistance) {
    Form->SetCentreOnDoubleClick(true);
    // Starting values that make the last checks tell something: the shift must be cleared, the
    // angle kept.
    Form->FShiftY = 0.3f;
    Form->FPhi = 20;
    const int X = Form->ClientWidth() / 2 + 60, Y = Form->ClientHeight() / 2 - 25;
    Form->RenderFrame();
    TPoint Picked;
    ASSERT_TRUE(Form->PickPoint(X, Y, Picked));
    // Measured before the click, which changes the matrix that EyeDistance reads.
    const double Distance = EyeDistance(Picked);
    Input(X, Y, "click --repeat 2 --delay 60 1");
    ASSERT_TRUE(
        TavrixTesting::RunUntil([&] { return Form->SceneCentre() != std::array<double, 3>{}; }, 3s))
        << "the double click centred nothing";
    Settle();
    for (int Axis = 0; Axis < 3; ++Axis)
        EXPECT_NEAR(Form->SceneCentre()[Axis], Picked[Axis], 1e-3);
    const auto Where = Shown(Picked);
    EXPECT_NEAR(Where[0], Form->ClientWidth() / 2.0, 1);
    EXPECT_NEAR(Where[1], Form->ClientHeight() / 2.0, 1);
    const TCamera Camera = Form->Camera();
    EXPECT_NEAR(Camera.Distance, Distance, 1e-3 * Distance);
    EXPECT_EQ(Camera.ShiftX, 0.0f);
    EXPECT_EQ(Camera.ShiftY, 0.0f);
    EXPECT_EQ(Camera.Phi, 20.0f) << "the second press started a drag";
}

TEST_F(PickNavigation, ADoubleClickOnTheBackgroundOrWithThePropertyOffOnlyStopsTheSpin) {
    struct TCase {
        bool Centring;
        int X, Y;
    } Cases[] = {{true, 10, 10}, {false, Form->ClientWidth() / 2 + 60, Form->ClientHeight() / 2}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Centring ? "on the background" : "property off");
        Form->SetCentreOnDoubleClick(Case.Centring);
        // The spin gives the wait below something to see: its end proves that the click arrived,
        // while the values checked afterwards would look right even without one.
        Form->StartFreeRotation(1, 0, 0);
        Input(Case.X, Case.Y, "click --repeat 2 --delay 60 1");
        ASSERT_TRUE(TavrixTesting::RunUntil([&] { return !Form->Camera().Spinning; }, 3s));
        Settle();
        EXPECT_EQ(Form->SceneCentre(), (std::array<double, 3>{}));
        EXPECT_EQ(Form->Camera().Distance, 10.0f);
        EXPECT_EQ(Form->Camera().ShiftX, 0.0f);
        Input(Case.X, Case.Y, "sleep 0.6"); // no third click of a series
    }
}

TEST_F(PickNavigation, UnderZoomToCursorThePointUnderThePointerStaysWithinAPixel) {
    Form->SetZoomToCursor(true);
    const int X = Form->ClientWidth() / 2 + 70, Y = Form->ClientHeight() / 2 + 30;
    Input(X, Y, "");
    Settle();
    Form->RenderFrame();
    TPoint Picked;
    ASSERT_TRUE(Form->PickPoint(X, Y, Picked));
    // Taken once, before both directions, so drift from the first adds to that of the second.
    const auto Before = Shown(Picked);
    for (const char *Button : {"4", "5"}) { // farther, then nearer
        SCOPED_TRACE(Button);
        const float Distance = Form->Camera().Distance;
        Input(X, Y, std::string("click --repeat 3 --delay 40 ") + Button);
        // At 1.1 a step, going farther passes the threshold after two steps (1.21); Settle leaves
        // time for the third (1.331).
        ASSERT_TRUE(TavrixTesting::RunUntil(
            [&] { return std::fabs(Form->Camera().Distance / Distance - 1) > 0.2; }, 3s));
        Settle();
        const auto After = Shown(Picked);
        EXPECT_NEAR(After[0], Before[0], 1);
        EXPECT_NEAR(After[1], Before[1], 1);
        EXPECT_NE(Form->Camera().ShiftX, 0.0f);
    }
}

TEST_F(PickNavigation, OverTheBackgroundOrWithZoomToCursorOffAStepIsThePlainZoom) {
    struct TCase {
        bool ToCursor;
        int X, Y;
    } Cases[] = {{true, 10, 10}, {false, Form->ClientWidth() / 2 + 70, Form->ClientHeight() / 2}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.ToCursor ? "over the background" : "property off");
        Form->SetZoomToCursor(Case.ToCursor);
        // Read anew because the second case starts where the first ended: from 10, one step gives
        // 11, the next 12.1.
        const float Distance = Form->Camera().Distance;
        Input(Case.X, Case.Y, "click 4");
        ASSERT_TRUE(
            TavrixTesting::RunUntil([&] { return Form->Camera().Distance != Distance; }, 3s));
        EXPECT_FLOAT_EQ(Form->Camera().Distance, Distance * 1.1f);
        EXPECT_EQ(Form->Camera().ShiftX, 0.0f);
        EXPECT_EQ(Form->Camera().ShiftY, 0.0f);
    }
}

} // namespace
