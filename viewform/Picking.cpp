// Picking: the object under a pixel by OpenGL's selection mode, the scene point under it by the
// depth of the view drawn into the back buffer. Both passes draw the camera and the scene only
// (no room, no axes, nothing on top of the scene) and swap nothing.
#include "AtExit.h"
#include "NumberText.h"
#include "Tavrix.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using TavrixViewForm::TAtExit;

constexpr const char *PickRefusal = "Cannot pick";

// The name stack's entry before DrawScene loads its own: hits that carry it were drawn without
// a name.
constexpr GLuint NoName = 0xFFFFFFFFu;

// Selection buffers grow to this many words (16 MiB) at most for a scene of many hits.
constexpr size_t MaxSelectWords = size_t{1} << 22;

// The name of the nearest hit in a selection buffer of Hits records, or -1.
int NearestName(const std::vector<GLuint> &Buffer, GLint Hits) {
    GLuint Nearest = 0xFFFFFFFFu, Name = NoName;
    size_t At = 0;
    for (GLint Hit = 0; Hit < Hits && At + 3 <= Buffer.size(); ++Hit) {
        const GLuint Names = Buffer[At], Near = Buffer[At + 1];
        if (At + 3 + Names > Buffer.size())
            break;
        if (Hit == 0 || Near < Nearest) {
            Nearest = Near;
            Name = Names > 0 ? Buffer[At + 3 + Names - 1] : NoName; // the innermost name
        }
        At += 3 + Names;
    }
    return static_cast<int>(Name);
}

} // namespace

void TTavrix::SetPickRegion(int Width, int Height) {
    if (!(Width >= 1 && Width <= 100 && Height >= 1 && Height <= 100))
        throw Exception("SetPickRegion: " + TavrixViewForm::NumberText(Width) + " x " +
                        TavrixViewForm::NumberText(Height) +
                        " logical pixels is not within 1 to 100 each");
    FPickWidth = Width;
    FPickHeight = Height;
}

int TTavrix::PickName(int X, int Y) {
    RequireOwnContext(PickRefusal);
    if (DrawableWidth() <= 0 || DrawableHeight() <= 0)
        return -1;
    GLint Viewport[4] = {};
    GLfloat Modelview[16] = {}, Projection[16] = {};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    glGetFloatv(GL_MODELVIEW_MATRIX, Modelview);
    glGetFloatv(GL_PROJECTION_MATRIX, Projection);
    // Every attribute, the current colour, texturing and the matrix mode among them; the
    // matrices by value, since DrawScene may leave its own pushes.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    const TAtExit Restore{[&] {
        glRenderMode(GL_RENDER);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(Projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(Modelview);
        glPopAttrib();
    }};
    // The logical pixel's centre in the drawable's window coordinates (y upwards).
    const double Scale = ScaleFactor();
    const double CentreX = (X + 0.5) * Scale, CentreY = DrawableHeight() - (Y + 0.5) * Scale;
    std::vector<GLuint> Buffer(4096);
    for (;;) {
        glSelectBuffer(static_cast<GLsizei>(Buffer.size()), Buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glPushName(NoName); // so that glLoadName works without a push of the scene's own
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPickMatrix(CentreX, CentreY, FPickWidth * Scale, FPickHeight * Scale, Viewport);
        glMultMatrixf(Projection);
        glMatrixMode(GL_MODELVIEW);
        DrawView(false);
        const GLint Hits = glRenderMode(GL_RENDER);
        if (Hits >= 0)
            return NearestName(Buffer, Hits);
        // Overflowed: the hits are lost, so the pass runs again with more room.
        if (Buffer.size() >= MaxSelectWords)
            return -1;
        Buffer.assign(Buffer.size() * 4, 0);
    }
}

bool TTavrix::PickPoint(int X, int Y, std::array<double, 3> &Point) {
    std::array<double, 3> Eye{};
    return PickPoint(X, Y, Point, Eye);
}

// After a swap the depth buffer is undefined on EGL and not promised by WGL: the depth is read
// from a pass of its own, drawn into the back buffer with the colour masked off.
bool TTavrix::PickPoint(int X, int Y, std::array<double, 3> &Point, std::array<double, 3> &Eye) {
    RequireOwnContext(PickRefusal);
    const int Width = DrawableWidth(), Height = DrawableHeight();
    // The device pixel under the logical one's centre, counted from the top, then as OpenGL
    // counts rows.
    const double Scale = ScaleFactor();
    const double Column = std::floor((X + 0.5) * Scale);
    const double Row = Height - 1 - std::floor((Y + 0.5) * Scale);
    if (X < 0 || Y < 0 || X >= ClientWidth() || Y >= ClientHeight() || Column < 0 ||
        Column >= Width || Row < 0 || Row >= Height)
        return false;
    GLint Viewport[4] = {};
    GLdouble Projection[16] = {}, Scene[16] = {};
    GLfloat Modelview[16] = {};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, Projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, Modelview);
    GLfloat Depth = 1;
    {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        const TAtExit Restore{[&] {
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(Modelview);
            glPopClientAttrib();
            glPopAttrib();
        }};
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_TRUE);
        glClear(GL_DEPTH_BUFFER_BIT);
        DrawView(false, Scene);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadPixels(static_cast<GLint>(Column), static_cast<GLint>(Row), 1, 1, GL_DEPTH_COMPONENT,
                     GL_FLOAT, &Depth);
    }
    if (!(Depth < 1)) // the far plane: nothing was drawn there
        return false;
    const double WindowX = Column + 0.5, WindowY = Row + 0.5;
    const GLdouble Identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    return gluUnProject(WindowX, WindowY, Depth, Scene, Projection, Viewport, &Point[0], &Point[1],
                        &Point[2]) == GL_TRUE &&
           gluUnProject(WindowX, WindowY, Depth, Identity, Projection, Viewport, &Eye[0], &Eye[1],
                        &Eye[2]) == GL_TRUE;
}

// The eye looks at the scene centre down its z axis: making the point the centre brings it to
// the middle of the view, and its distance from the eye stays.
void TTavrix::CentreOn(int X, int Y) {
    std::array<double, 3> Point{}, Eye{};
    if (!PickPoint(X, Y, Point, Eye))
        return;
    FSceneCentre = Point;
    FShiftX = FShiftY = FDeltaX = FDeltaY = 0;
    FDistance = static_cast<float>(
        std::clamp(std::sqrt(Eye[0] * Eye[0] + Eye[1] * Eye[1] + Eye[2] * Eye[2]),
                   double{FMinDistanceLimit}, double{FMaxDistanceLimit}));
    if (FShowInfo)
        ShowCameraInfo();
    RenderFrame();
}

// The point's eye coordinates move by the change of distance along z; a shift in the screen's
// plane of x and y times that change over the depth keeps x/z and y/z, and so its pixel.
void TTavrix::KeepUnderPointer(const std::array<double, 3> &Eye, float DistanceBefore) {
    if (!(Eye[2] < 0))
        return;
    const double Factor = (static_cast<double>(DistanceBefore) - FDistance) / Eye[2];
    FShiftX = static_cast<float>(FShiftX + Eye[0] * Factor);
    FShiftY = static_cast<float>(FShiftY + Eye[1] * Factor);
}
