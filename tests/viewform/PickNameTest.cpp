// The object under a pixel, by OpenGL's selection mode: the nearest named object's name, -1 on
// the background (the room and the axes included), nothing shown and the GL state as before.
#include "TestSupport.h"

#include "Tavrix.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>

using TestSupport::Frames;

namespace {

// Three squares about the view's axis, one behind another, each larger than the one in front:
// 1 at z = 1 (±0.3), 2 at z = 0 (±0.8), 3 at z = -1 (±1.5), named with glLoadName alone.
class TThreeSquaresForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    void DrawScene() override {
        glGetDoublev(GL_MODELVIEW_MATRIX, SceneMatrix);
        const struct {
            GLuint Name;
            float Z, Half;
        } Squares[] = {{1, 1, 0.3f}, {2, 0, 0.8f}, {3, -1, 1.5f}};
        for (const auto &Square : Squares) {
            glLoadName(Square.Name);
            glColor3ub(static_cast<GLubyte>(80 * Square.Name), 200, 50);
            glBegin(GL_QUADS);
            glVertex3f(-Square.Half, -Square.Half, Square.Z);
            glVertex3f(Square.Half, -Square.Half, Square.Z);
            glVertex3f(Square.Half, Square.Half, Square.Z);
            glVertex3f(-Square.Half, Square.Half, Square.Z);
            glEnd();
        }
    }
    // The client pixel (logical) that shows the scene point.
    std::pair<int, int> ClientPixel(double X, double Y, double Z) const {
        GLdouble Projection[16];
        GLint Viewport[4];
        glGetDoublev(GL_PROJECTION_MATRIX, Projection);
        glGetIntegerv(GL_VIEWPORT, Viewport);
        double Wx = 0, Wy = 0, Wz = 0;
        gluProject(X, Y, Z, SceneMatrix, Projection, Viewport, &Wx, &Wy, &Wz);
        const double Scale = ScaleFactor();
        return {static_cast<int>(std::floor(Wx / Scale)),
                static_cast<int>(std::floor((Viewport[3] - Wy) / Scale))};
    }
    GLdouble SceneMatrix[16] = {};
    using TTavrix::FNieruchomyPokoj;
    using TTavrix::FShowAxes;
};

class PickName : public ::testing::Test {
protected:
    void SetUp() override {
        Form = TestSupport::MakeForm<TThreeSquaresForm>();
        Form->FNieruchomyPokoj = true; // the room behind, and the axes: never picked
        Form->FShowAxes = true;
        Form->RenderFrame();
    }
    int At(double X, double Y, double Z) {
        const auto Pixel = Form->ClientPixel(X, Y, Z);
        return Form->PickName(Pixel.first, Pixel.second);
    }
    TestSupport::TFormPtr<TThreeSquaresForm> Form;
};

struct TPickCase {
    double X, Y, Z;
    int Name;
};

TEST_F(PickName, EachPixelGivesTheNearestObjectsNameAndTheBackgroundMinusOne) {
    const TPickCase Cases[] = {
        {0, 0, 1, 1},     {0.2, -0.2, 1, 1},   {0.6, 0, 0, 2},   {-0.5, 0.7, 0, 2},
        {1.2, 0, -1, 3},  {-1.4, -1.4, -1, 3}, {2.4, 0, -1, -1}, // the room's wall there
        {0, 1.9, -1, -1},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.X << ", " << Case.Y << ", " << Case.Z);
        EXPECT_EQ(At(Case.X, Case.Y, Case.Z), Case.Name);
    }
}

TEST_F(PickName, TheRegionReachesAnObjectAFewPixelsAwayAndIsSettable) {
    EXPECT_EQ(Form->PickWidth(), 5);
    EXPECT_EQ(Form->PickHeight(), 5);
    // Two logical pixels right of the front square's edge.
    const auto Edge = Form->ClientPixel(0.3, 0, 1);
    EXPECT_EQ(Form->PickName(Edge.first + 2, Edge.second), 1);
    Form->SetPickRegion(1, 1);
    EXPECT_EQ(Form->PickName(Edge.first + 2, Edge.second), 2);
    for (const auto &Size : {std::pair{0, 5}, {5, 0}, {101, 5}, {-1, -1}})
        EXPECT_THROW(Form->SetPickRegion(Size.first, Size.second), Exception);
    EXPECT_EQ(Form->PickWidth(), 1);
}

TEST_F(PickName, ShowsNothingAndLeavesTheGlStateAsTheLastFrameLeftIt) {
    GLfloat Modelview[16], Projection[16];
    GLint Viewport[4];
    glTranslatef(1, 2, 3); // a modelview of its own, as a SetupLights could meet it
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    glEnable(GL_TEXTURE_2D); // the scene's own switch, which the pass turns off after it
    glGetFloatv(GL_MODELVIEW_MATRIX, Modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, Projection);
    glGetIntegerv(GL_VIEWPORT, Viewport);
    Frames().Reset();
    EXPECT_EQ(At(0, 0, 1), 1);
    EXPECT_EQ(Frames().Count, 0);
    GLfloat After[16], ColourAfter[4];
    GLint Mode = 0, ViewportAfter[4];
    glGetFloatv(GL_MODELVIEW_MATRIX, After);
    EXPECT_TRUE(std::equal(Modelview, Modelview + 16, After));
    glGetFloatv(GL_PROJECTION_MATRIX, After);
    EXPECT_TRUE(std::equal(Projection, Projection + 16, After));
    glGetIntegerv(GL_VIEWPORT, ViewportAfter);
    EXPECT_TRUE(std::equal(Viewport, Viewport + 4, ViewportAfter));
    glGetFloatv(GL_CURRENT_COLOR, ColourAfter);
    EXPECT_FLOAT_EQ(ColourAfter[0], 0.25f);
    EXPECT_FLOAT_EQ(ColourAfter[2], 0.75f);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_MATRIX_MODE, &Mode);
    EXPECT_EQ(Mode, GL_MODELVIEW);
    GLint RenderMode = 0;
    glGetIntegerv(GL_RENDER_MODE, &RenderMode);
    EXPECT_EQ(RenderMode, GL_RENDER);
    glDisable(GL_TEXTURE_2D);
}

} // namespace
