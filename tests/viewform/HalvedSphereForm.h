// A view form whose scene is a sphere far from the origin, unlit on the black background: the
// half on the +x side of its centre red, the other half blue, so that a turn about the
// sphere's own centre shows in the colours while the disc stays where it is.
#pragma once

#include "Tavrix.h"
#include "TavrixTesting.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

class THalvedSphereForm : public TTavrix {
public:
    using TTavrix::TTavrix;

    static constexpr std::array<double, 3> Centre{1000.0, -2000.0, 500.0};
    double Radius = 50;

    using TTavrix::FShowAxes;

    void DrawScene() override {
        glDisable(GL_LIGHTING);
        glEnable(GL_CLIP_PLANE0);
        for (const double Side : {1.0, -1.0}) {
            // Keeps Side · (x - centre x) >= 0, in the scene's coordinates.
            const GLdouble Plane[4] = {Side, 0, 0, -Side * Centre[0]};
            glClipPlane(GL_CLIP_PLANE0, Plane);
            glColor3ub(Side > 0 ? 255 : 0, 0, Side > 0 ? 0 : 255);
            glPushMatrix();
            glTranslated(Centre[0], Centre[1], Centre[2]);
            GLUquadric *Sphere = gluNewQuadric();
            gluSphere(Sphere, Radius, 96, 48);
            gluDeleteQuadric(Sphere);
            glPopMatrix();
        }
        glDisable(GL_CLIP_PLANE0);
        glEnable(GL_LIGHTING);
    }
};

// The rows and columns that hold a pixel other than black in a frame, and the counts of the
// red and the blue pixels.
struct TDiscBounds {
    int Top = -1, Bottom = -1, Left = -1, Right = -1;
    int Red = 0, Blue = 0;
};

inline TDiscBounds DiscBounds(const TFrameCapture &Frame) {
    TDiscBounds B;
    for (int Y = 0; Y < Frame.Height; ++Y)
        for (int X = 0; X < Frame.Width; ++X) {
            const std::uint8_t *Pixel = &Frame.Rgba[(static_cast<size_t>(Y) * Frame.Width + X) * 4];
            const bool Red = Pixel[0] >= 128, Blue = Pixel[2] >= 128;
            if (!Red && !Blue)
                continue;
            B.Red += Red;
            B.Blue += Blue;
            if (B.Top < 0)
                B.Top = Y;
            B.Bottom = Y;
            B.Left = B.Left < 0 ? X : std::min(B.Left, X);
            B.Right = std::max(B.Right, X);
        }
    return B;
}

// The colour of a frame's pixel, 0x00BBGGRR.
inline TColor PixelOf(const TFrameCapture &Frame, int X, int Y) {
    const std::uint8_t *Pixel = &Frame.Rgba[(static_cast<size_t>(Y) * Frame.Width + X) * 4];
    return static_cast<TColor>(Pixel[0] | Pixel[1] << 8 | Pixel[2] << 16);
}
