// Captures of any size: at the window's size the frame's own pixels, larger ones in tiles of the
// view or into a framebuffer object, the same picture either way and nothing shown.
#include "LitSphereForm.h"
#include "PngFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using TestSupport::Frames;

namespace {

// Checks that a capture is the same picture whether it is drawn in one pass or pieced together
// from tiles, by running both settings of SetCaptureByTiles on one form and comparing the bytes.
// The window's own frame is the reference at its size, and for larger pictures either the other
// path or a 2 x 2 average. The remaining tests cover OpenGL state, refused sizes and the PNG file.
// Each test gets a new form, so settings changed in one don't reach the next.
class LargeCapture : public ::testing::Test {
protected:
    // The sphere turned a little, in the room, with fog and the axes.
    void SetUp() override {
        Form = TestSupport::MakeForm<TLitSphereForm>();
        Form->FPhi = 25;
        Form->FTheta = 15;
        Form->FNieruchomyPokoj = true;
        Form->FShowAxes = true;
        // Fog takes hold only with a context, so it is switched on after the form is made.
        Form->SetMgla(true);
        Width = Form->DrawableWidth();
        Height = Form->DrawableHeight();
        ASSERT_GT(Width, 0);
    }
    // glGetString gives null without a current context, so the pointer is tested before strstr
    // reads it.
    static bool HasFramebufferObjects() {
        const auto *Text = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
        return Text && std::strstr(Text, "GL_ARB_framebuffer_object");
    }
    TestSupport::TFormPtr<TLitSphereForm> Form;
    int Width = 0, Height = 0;
};

TEST_F(LargeCapture, AtTheWindowsSizeIsTheFramesCaptureByteForByte) {
    const TFrameCapture Frame = Form->CaptureFrame();
    for (const bool Tiles : {false, true}) {
        Form->SetCaptureByTiles(Tiles);
        const TFrameCapture Same = Form->CaptureFrame(Width, Height);
        EXPECT_EQ(Same.Width, Frame.Width);
        EXPECT_EQ(Same.Height, Frame.Height);
        EXPECT_TRUE(Same.Rgba == Frame.Rgba) << (Tiles ? "by tiles" : "");
    }
}

struct TDifference {
    int Largest = 0;
    long Pixels = 0;
};

// The largest difference of a channel and the pixels that differ at all.
TDifference Compare(const TFrameCapture &A, const TFrameCapture &B) {
    TDifference Difference;
    // Steps by whole RGBA pixels and indexes B by A's size, so the caller must first make sure
    // that both are equally large.
    for (size_t Pixel = 0; Pixel < A.Rgba.size(); Pixel += 4) {
        int Largest = 0;
        // Alpha is left out. The bytes are promoted to int before the subtraction, so 200 against
        // 203 gives -3 and counts as 3.
        for (size_t Channel = 0; Channel < 3; ++Channel)
            Largest =
                std::max(Largest, std::abs(A.Rgba[Pixel + Channel] - B.Rgba[Pixel + Channel]));
        Difference.Largest = std::max(Difference.Largest, Largest);
        // Adds 0 or 1, so a pixel with three differing channels still counts once.
        Difference.Pixels += Largest > 0;
    }
    return Difference;
}

// Twice and four times the window's size, and a size of part tiles at the right and the top.
struct TLargeSize {
    int Halves, ExtraRows; // the width and the height in halves of the window's, rows beyond
};

TEST_F(LargeCapture, InTilesIsTheFramebufferObjectsPictureWithoutSeams) {
    if (!HasFramebufferObjects())
        GTEST_SKIP() << "no GL_ARB_framebuffer_object here";
    const TLargeSize Sizes[] = {{4, 0}, {8, 0}, {5, 1}};
    for (const auto &Size : Sizes) {
        // Multiplying before halving keeps the half: with a 400 x 300 window, {5, 1} gives 1000 x
        // 751, where 5 / 2 taken first would give only 800 columns.
        const int Wide = Size.Halves * Width / 2, High = Size.Halves * Height / 2 + Size.ExtraRows;
        SCOPED_TRACE(testing::Message() << Wide << " x " << High);
        Frames().Reset();
        Form->SetCaptureByTiles(false);
        const TFrameCapture Single = Form->CaptureFrame(Wide, High);
        Form->SetCaptureByTiles(true);
        const TFrameCapture Tiled = Form->CaptureFrame(Wide, High);
        EXPECT_EQ(Frames().Count, 0) << "a capture was swapped onto the screen";
        ASSERT_EQ(Tiled.Width, Wide);
        ASSERT_EQ(Tiled.Height, High);
        // Fatal on purpose, since Compare would read past the end of a smaller Tiled.
        ASSERT_EQ(Single.Rgba.size(), Tiled.Rgba.size());
        const TDifference Difference = Compare(Single, Tiled);
        EXPECT_LE(Difference.Largest, 1) << Difference.Pixels << " pixels differ";
        RecordProperty("differing_pixels_" + std::to_string(Wide), Difference.Pixels);
    }
}

TEST_F(LargeCapture, ScaledDownIsTheWindowsFrameWithinAMeanErrorOfOne) {
    // In the doubled picture such a line fills only part of each 2 x 2 block, so its average would
    // be fainter than the frame's line.
    Form->FShowAxes = false; // lines one pixel wide at every size
    const TFrameCapture Frame = Form->CaptureFrame();
    for (const bool Tiles : {false, true}) {
        Form->SetCaptureByTiles(Tiles);
        const TFrameCapture Twice = Form->CaptureFrame(2 * Width, 2 * Height);
        double Error = 0;
        for (int Y = 0; Y < Height; ++Y)
            for (int X = 0; X < Width; ++X)
                for (int Channel = 0; Channel < 3; ++Channel) {
                    // Sums the 2 x 2 block that covers window pixel (X, Y). At width 400, X = 3, Y
                    // = 2, Dx = 1, Dy = 0 reads row 4, column 7, which is pixel 4 * 800 + 7 =
                    // 3207. Dividing by 4.0 keeps fractions: a sum of 42 against 10 is an error of
                    // 0.5.
                    int Sum = 0;
                    for (int Dy = 0; Dy < 2; ++Dy)
                        for (int Dx = 0; Dx < 2; ++Dx)
                            Sum += Twice.Rgba[((2 * Y + Dy) * static_cast<size_t>(2 * Width) +
                                               2 * X + Dx) *
                                                  4 +
                                              Channel];
                    Error += std::abs(
                        Sum / 4.0 - Frame.Rgba[(Y * static_cast<size_t>(Width) + X) * 4 + Channel]);
                }
        Error /= 3.0 * Width * Height;
        EXPECT_LT(Error, 1.0) << (Tiles ? "by tiles" : "");
        RecordProperty(Tiles ? "mean_error_tiles" : "mean_error", std::to_string(Error));
    }
}

TEST_F(LargeCapture, ShowsNothingAndLeavesTheViewportProjectionAndLightsAsTheyWere) {
    GLint Viewport[4] = {}, After[4] = {}, Mode = 0;
    GLdouble Projection[16] = {}, ProjectionAfter[16] = {};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    glGetDoublev(GL_PROJECTION_MATRIX, Projection);
    const int Lights = Form->LightSetUps;
    Frames().Reset();
    for (const bool Tiles : {false, true}) {
        Form->SetCaptureByTiles(Tiles);
        // Differs from the window in size and proportions, so a viewport or projection left over
        // from the capture would show in the comparisons below.
        Form->CaptureFrame(3 * Width, 2 * Height + 1);
        glGetIntegerv(GL_VIEWPORT, After);
        glGetDoublev(GL_PROJECTION_MATRIX, ProjectionAfter);
        glGetIntegerv(GL_MATRIX_MODE, &Mode);
        EXPECT_TRUE(std::equal(Viewport, Viewport + 4, After));
        EXPECT_TRUE(std::equal(Projection, Projection + 16, ProjectionAfter));
        EXPECT_EQ(Mode, GL_MODELVIEW);
    }
    // Unchanged only if no capture ran SetupLights again.
    EXPECT_EQ(Form->LightSetUps, Lights);
    EXPECT_EQ(Frames().Count, 0);
    EXPECT_EQ(glGetError(), GLenum{GL_NO_ERROR});
}

struct TRefusedSize {
    int Width, Height;
};

TEST_F(LargeCapture, RefusesSizesBeyondTheLimitsAndDrawsNothing) {
    // A zero and a negative side, a side one above 32768, and a picture of 400 million pixels,
    // which is 1.6 billion bytes of RGBA.
    const TRefusedSize Cases[] = {{0, 10}, {10, 0}, {-5, 10}, {32769, 1}, {20000, 20000}};
    Frames().Reset();
    for (const auto &Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Width << " x " << Case.Height);
        try {
            Form->CaptureFrame(Case.Width, Case.Height);
            // Reached only when nothing was thrown; it is not fatal, so the remaining sizes are
            // still tried.
            ADD_FAILURE() << "captured";
        } catch (const Exception &E) {
            EXPECT_NE(E.Message().find("cannot be captured at"), std::string::npos) << E.Message();
        }
    }
    EXPECT_EQ(Frames().Count, 0);
}

TEST_F(LargeCapture, SavedAsPngReadsBackAsTheCapture) {
    const std::string File = testing::TempDir() + "tavrix-large-capture.png";
    Form->SaveFrameAsPng(File, 2 * Width, 2 * Height);
    const TestSupport::TPngPicture Picture = TestSupport::ReadPng(File);
    // Removed before the checks, so a failed expectation leaves no file behind.
    std::remove(File.c_str());
    EXPECT_EQ(Picture.Width, 2 * Width);
    EXPECT_EQ(Picture.Height, 2 * Height);
    // Compares with a second capture, which works because the scene and camera stay the same
    // between the two.
    EXPECT_TRUE(Picture.Rgba == Form->CaptureFrame(2 * Width, 2 * Height).Rgba);
}

} // namespace
