// A viewer as a Tavrix user writes it: a form derived from TTavrix that turns a triangle. It
// closes itself once it has shown a few frames, then prints how many it showed and two pixels
// of the last one (read back before its swap): the centre, on the triangle, and a corner.
#include "Tavrix.h"
#include "TavrixTesting.h"

#include <GL/gl.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr int FramesToShow = 10;

std::uint32_t BackBufferPixel(int X, int Y) {
    std::uint8_t Rgba[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(X, Y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Rgba);
    return static_cast<std::uint32_t>(Rgba[0] << 16 | Rgba[1] << 8 | Rgba[2]);
}

} // namespace

class TTriangleForm : public TTavrix {
public:
    using TTavrix::TTavrix;

    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        SetKolorTla(0x402010);
        StartFreeRotation(5, 2, 0.1f);
        // Ticks only come from the running message loop: ending here proves that it ran.
        auto *Closer = new TTimer(this);
        Closer->SetInterval(10);
        Closer->SetOnTimer([this](TObject *) {
            if (FramesShown >= FramesToShow)
                Close();
        });
    }

    void DrawScene() override {
        if (Visible())
            ++FramesShown;
        glColor3ub(255, 200, 0);
        glBegin(GL_TRIANGLES);
        glVertex3f(-1, -1, 0);
        glVertex3f(1, -1, 0);
        glVertex3f(0, 1, 0);
        glEnd();
    }

    int FramesShown = 0;
    std::uint32_t Centre = 0, Corner = 0;
};

TTriangleForm *TriangleForm;

int main() {
    try {
        Application->Initialize();
        Application->CreateForm(&TriangleForm);
        TavrixTesting::SetBeforeSwap([] {
            TriangleForm->Centre =
                BackBufferPixel(TriangleForm->ClientWidth() / 2, TriangleForm->ClientHeight() / 2);
            TriangleForm->Corner = BackBufferPixel(0, 0);
        });
        Application->Run();
        std::printf("frames shown: %d, centre %06x, corner %06x\n", TriangleForm->FramesShown,
                    TriangleForm->Centre, TriangleForm->Corner);
    } catch (Exception &E) {
        Application->ShowException(&E);
        return 1;
    }
    return 0;
}
