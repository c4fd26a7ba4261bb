// The scene point under a pixel: on the sphere of the scene and on the ray through the pixel,
// with the scene centre, a shift and turns, and at a scale of 2; false off the scene.
#include "LitSphereForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <array>
#include <cmath>
#include <string>

using TestSupport::Frames;

namespace {

using TPoint = std::array<double, 3>;

double Length(const TPoint &A) {
    return std::sqrt(A[0] * A[0] + A[1] * A[1] + A[2] * A[2]);
}
TPoint Minus(const TPoint &A, const TPoint &B) {
    return {A[0] - B[0], A[1] - B[1], A[2] - B[2]};
}

// The form's view of its scene after a frame: scene points to client pixels and client pixels
// to rays, by the matrices the frame used.
struct TView {
    GLdouble Scene[16], Projection[16];
    GLint Viewport[4];
    double Scale;

    explicit TView(TLitSphereForm &Form) : Scale(Form.ScaleFactor()) {
        Form.RenderFrame();
        std::copy(Form.SceneMatrix, Form.SceneMatrix + 16, Scene);
        glGetDoublev(GL_PROJECTION_MATRIX, Projection);
        glGetIntegerv(GL_VIEWPORT, Viewport);
    }
    // The client point (logical, fractional) where the scene point shows.
    std::array<double, 2> Client(const TPoint &P) const {
        double X = 0, Y = 0, Z = 0;
        gluProject(P[0], P[1], P[2], Scene, Projection, Viewport, &X, &Y, &Z);
        return {X / Scale, (Viewport[3] - Y) / Scale};
    }
    // How far the point lies from the ray through the client pixel's centre.
    double FromRay(int X, int Y, const TPoint &P) const {
        const double Wx = (X + 0.5) * Scale, Wy = Viewport[3] - (Y + 0.5) * Scale;
        TPoint Near, Far;
        gluUnProject(Wx, Wy, 0, Scene, Projection, Viewport, &Near[0], &Near[1], &Near[2]);
        gluUnProject(Wx, Wy, 1, Scene, Projection, Viewport, &Far[0], &Far[1], &Far[2]);
        const TPoint Ray = Minus(Far, Near), ToPoint = Minus(P, Near);
        const TPoint Cross = {Ray[1] * ToPoint[2] - Ray[2] * ToPoint[1],
                              Ray[2] * ToPoint[0] - Ray[0] * ToPoint[2],
                              Ray[0] * ToPoint[1] - Ray[1] * ToPoint[0]};
        return Length(Cross) / Length(Ray);
    }
};

// Pixels as fractions of the sphere's radius on the screen from its centre's pixel: inside
// gives a point, outside none.
struct TPixelCase {
    double Right, Down;
    bool OnTheSphere;
};
const TPixelCase PixelCases[] = {{0, 0, true},      {0.5, 0.3, true}, {-0.7, 0.2, true},
                                 {0.1, -0.9, true}, {0.93, 0, true},  {-0.4, -0.6, true},
                                 {1.3, 0, false},   {0, -1.4, false}, {-1.2, 1.1, false}};

// Every case of the table on the form as it stands: on the sphere within Tolerance and on the
// ray through the pixel, or no point.
void ExpectPointsOnTheSphere(TLitSphereForm &Form, double Tolerance) {
    const TView View(Form);
    const TPoint Centre = {Form.Centre[0], Form.Centre[1], Form.Centre[2]};
    const auto Middle = View.Client(Centre);
    // The eye's x axis in scene coordinates: the modelview's first row.
    const TPoint Side = {Centre[0] + Form.Radius * View.Scene[0],
                         Centre[1] + Form.Radius * View.Scene[4],
                         Centre[2] + Form.Radius * View.Scene[8]};
    const double Radius = std::fabs(View.Client(Side)[0] - Middle[0]);
    ASSERT_GT(Radius, 20) << "the sphere is too small on the screen";
    Frames().Reset();
    for (const auto &Case : PixelCases) {
        const int X = static_cast<int>(std::floor(Middle[0] + Case.Right * Radius));
        const int Y = static_cast<int>(std::floor(Middle[1] + Case.Down * Radius));
        SCOPED_TRACE(testing::Message() << "pixel " << X << ", " << Y);
        TPoint Point = {7, 7, 7};
        ASSERT_EQ(Form.PickPoint(X, Y, Point), Case.OnTheSphere);
        if (!Case.OnTheSphere)
            continue;
        EXPECT_NEAR(Length(Minus(Point, Centre)), Form.Radius, Tolerance);
        EXPECT_LT(View.FromRay(X, Y, Point), Tolerance);
    }
    TPoint Point;
    for (const auto &Outside :
         {std::pair{-1, 10}, {Form.ClientWidth(), 10}, {10, -1}, {10, Form.ClientHeight()}})
        EXPECT_FALSE(Form.PickPoint(Outside.first, Outside.second, Point))
            << Outside.first << ", " << Outside.second;
    EXPECT_EQ(Frames().Count, 0) << "a pick was shown";
}

// The facets of gluSphere lie within a few thousandths of the sphere; the depth buffer's steps
// and half a pixel on the screen add about as much.
constexpr double Tolerance = 0.02;

TEST(PickPoint, GivesPointsOnTheSphereAndOnTheRayThroughThePixel) {
    const auto Form = TestSupport::MakeForm<TLitSphereForm>();
    Form->FitToRadius(3);
    ExpectPointsOnTheSphere(*Form, Tolerance);
}

TEST(PickPoint, UndoesTheSceneCentreTheShiftAndTheTurns) {
    const auto Form = TestSupport::MakeForm<TLitSphereForm>();
    Form->Centre[0] = 1;
    Form->Centre[1] = 0.5;
    Form->Centre[2] = -0.5;
    Form->FitToBounds(1, 0.5, -0.5, 3);
    Form->FShiftX = 0.7f;
    Form->FShiftY = -0.4f;
    Form->FPhi = 30;
    Form->FTheta = 20;
    ExpectPointsOnTheSphere(*Form, Tolerance);
    // Off the centre, the view still finds the sphere's near side.
    Form->SetSceneCentre(0, 0, 0);
    ExpectPointsOnTheSphere(*Form, Tolerance);
}

TEST(PickPoint, LeavesTheModelviewAndTheBackBuffersColourAlone) {
    const auto Form = TestSupport::MakeForm<TLitSphereForm>();
    Form->RenderFrame();
    glTranslatef(1, 2, 3);
    GLfloat Before[16], After[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, Before);
    TPoint Point;
    ASSERT_TRUE(Form->PickPoint(Form->ClientWidth() / 2, Form->ClientHeight() / 2, Point));
    glGetFloatv(GL_MODELVIEW_MATRIX, After);
    EXPECT_TRUE(std::equal(Before, Before + 16, After));
    GLboolean Mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, Mask);
    EXPECT_TRUE(Mask[0] && Mask[1] && Mask[2] && Mask[3]);
}

#ifndef _WIN32
// Xft.dpi 192 on the test display: device pixels twice the logical ones.
TEST(PickPoint, AtScale2IsRightInLogicalPixels) {
    ASSERT_EQ(TestSupport::Shell("echo 'Xft.dpi: 192' | xrdb -merge"), 0)
        << "xrdb (x11-xserver-utils) is needed";
    const auto Form = TestSupport::MakeForm<TLitSphereForm>();
    TestSupport::Shell("echo 'Xft.dpi: 96' | xrdb -merge");
    ASSERT_DOUBLE_EQ(Form->ScaleFactor(), 2);
    ASSERT_EQ(Form->DrawableWidth(), 2 * Form->ClientWidth());
    Form->FitToRadius(3);
    Form->FShiftX = -0.5f;
    ExpectPointsOnTheSphere(*Form, Tolerance);
}
#endif

} // namespace
