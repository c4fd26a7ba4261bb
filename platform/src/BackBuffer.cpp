// The pixels of the frame being drawn, read from the back buffer before the swap: after the
// swap software GL reads zeros from the front buffer. A single-buffered surface (SDL's offscreen
// driver) draws into its front buffer, and that is read. The alpha read is replaced by 255.
#include "TavrixGraphics.h"

#include <GL/gl.h>

#include <algorithm>

namespace Tavrix {
inline namespace Names {

void ReadBackBuffer(int &Width, int &Height, std::vector<std::uint8_t> &Rgba) {
    GLint Viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    Width = Viewport[2];
    Height = Viewport[3];
    const size_t RowBytes = static_cast<size_t>(Width) * 4;
    Rgba.assign(RowBytes * Height, 0);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    GLboolean DoubleBuffered = GL_TRUE;
    glGetBooleanv(GL_DOUBLEBUFFER, &DoubleBuffered);
    glReadBuffer(DoubleBuffered ? GL_BACK : GL_FRONT);
    glReadPixels(Viewport[0], Viewport[1], Width, Height, GL_RGBA, GL_UNSIGNED_BYTE, Rgba.data());
    glPopAttrib();
    glPopClientAttrib();
    // OpenGL reads the bottom row first.
    for (int Top = 0, Bottom = Height - 1; Top < Bottom; ++Top, --Bottom)
        std::swap_ranges(Rgba.begin() + Top * RowBytes, Rgba.begin() + (Top + 1) * RowBytes,
                         Rgba.begin() + Bottom * RowBytes);
    // A frame on the screen is opaque, whatever a buffer with alpha bits holds there (the clear
    // colour's alpha is 0, and a system may give alpha bits that were not asked for).
    for (size_t Alpha = 3; Alpha < Rgba.size(); Alpha += 4)
        Rgba[Alpha] = 255;
}

} // namespace Names
} // namespace Tavrix
