// A captured frame is opaque in every pixel, whatever alpha bits the system gave the pixel
// format (under Wine and on Wayland it has some, and the clear colour's alpha is 0 there), and
// its PNG file is 8-bit RGB that reads back as the capture. Portable: the same on X11 (both
// paths), on SDL's Wayland driver (OnNestedWeston.cpp) and on Windows.
#include "PngFile.h"
#include "ProbeForm.h"
#include "TestSupport.h"

#include "Tavrix.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

// A green background and a red quad right of the centre, in the ambient light.
class TQuadForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    void AfterConstruction() override {
        TTavrix::AfterConstruction();
        SetKolorTla(0x00FF00);
    }
    void DrawScene() override { DrawRedQuadRightOfCentre(); }
};

TEST(OpaqueCapture, EveryPixelHasAlpha255AndThePngIsRgbThatReadsBackAsTheCapture) {
    auto Form = TestSupport::MakeForm<TQuadForm>();
    Form->Show();
    TavrixTesting::RunUntil([] { return false; }, 200ms); // shown, as a user's frame is
    GLint AlphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &AlphaBits);
    RecordProperty("alpha_bits", AlphaBits); // above 0, the buffer itself holds alpha 0
    const TFrameCapture Drawn = Form->CaptureFrame();
    ASSERT_EQ(Drawn.Rgba.size(), static_cast<size_t>(Drawn.Width) * Drawn.Height * 4);
    ASSERT_GT(Drawn.Width, 0);
    size_t NotOpaque = 0;
    for (size_t Alpha = 3; Alpha < Drawn.Rgba.size(); Alpha += 4)
        NotOpaque += Drawn.Rgba[Alpha] != 255;
    EXPECT_EQ(NotOpaque, 0u) << "pixels of alpha below 255, with " << AlphaBits
                             << " alpha bits in the pixel format";
    // The background's colour and the quad's: the frame was drawn.
    EXPECT_EQ(Drawn.Rgba[0] << 16 | Drawn.Rgba[1] << 8 | Drawn.Rgba[2], 0x00FF00);
    int Red = 0; // red in the ambient light
    for (size_t Pixel = 0; Pixel < Drawn.Rgba.size(); Pixel += 4)
        Red += Drawn.Rgba[Pixel] > 40 && Drawn.Rgba[Pixel + 1] < 20;
    EXPECT_GT(Red, 100);

    const std::string File = (std::filesystem::temp_directory_path() /
                              ("tavrix-opaque-capture-" + std::to_string(getpid()) + ".png"))
                                 .string();
    Form->SaveFrameAsPng(File);
    const TestSupport::TPngHeader Header = TestSupport::ReadPngHeader(File);
    const TestSupport::TPngPicture Saved = TestSupport::ReadPng(File);
    std::filesystem::remove(File);
    EXPECT_EQ(Header.BitDepth, 8);
    EXPECT_EQ(Header.ColourType, PNG_COLOR_TYPE_RGB);
    ASSERT_EQ(Saved.Width, Drawn.Width) << "libpng could not read " << File;
    ASSERT_EQ(Saved.Height, Drawn.Height);
    // libpng gives a file without alpha alpha 255: the capture's every byte, R, G, B and A.
    EXPECT_TRUE(Saved.Rgba == Drawn.Rgba);
}

} // namespace
