// The demo's frames drawn while its window is hidden and its first shown frame are the frames
// of the demo as it was captured in tests/data/demo-frames (PNG files), with its texture and
// without; and without the texture the default texture keeps no image.
//
// On a loaded machine llvmpipe draws a few pixels of the same frame one level apart in a channel
// (measured beside two busy loops on 2 cores: 35 pixels of the textured shown frame, 2 of the
// untextured one, never when idle), so a frame matches when no channel of any pixel is off by
// more than 1 and at most one pixel in a thousand is off at all. A change of the picture moves
// far more: a grey texture in place of the demo's changes nearly every pixel of the sphere.
//
// To capture them again (after a change that is meant to change the picture), run the test
// with TAVRIX_CAPTURE_DEMO_FRAMES set to a folder: it writes its frames there instead.
#include "ImageFiles.h"
#include "PngFile.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using TestSupport::Boxes;
using TestSupport::MakeForm;
using TestSupport::TPngPicture;

namespace {

class TFramesProbe : public TForm1 {
public:
    using TForm1::FRotationTimer;
    using TForm1::TForm1;
};

// The back buffer's viewport, the top row first, as the frame is about to be swapped.
TPngPicture ReadBackBuffer() {
    GLint Viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    TPngPicture Frame;
    Frame.Width = Viewport[2];
    Frame.Height = Viewport[3];
    std::vector<std::uint8_t> BottomUp(static_cast<size_t>(Frame.Width) * Frame.Height * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(Viewport[0], Viewport[1], Frame.Width, Frame.Height, GL_RGBA, GL_UNSIGNED_BYTE,
                 BottomUp.data());
    const size_t Row = static_cast<size_t>(Frame.Width) * 4;
    for (int Y = Frame.Height - 1; Y >= 0; --Y)
        Frame.Rgba.insert(Frame.Rgba.end(), BottomUp.begin() + static_cast<long>(Y * Row),
                          BottomUp.begin() + static_cast<long>((Y + 1) * Row));
    return Frame;
}

void WritePng(const std::string &FileName, const TPngPicture &Frame) {
    png_image Image{};
    Image.version = PNG_IMAGE_VERSION;
    Image.width = static_cast<png_uint_32>(Frame.Width);
    Image.height = static_cast<png_uint_32>(Frame.Height);
    Image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&Image, FileName.c_str(), 0, Frame.Rgba.data(), 0, nullptr))
        << FileName;
}

// The frames the demo draws with a context while it starts, hidden, then the first one it
// draws once shown: the frame its first expose draws, with the spin's timer not yet run.
std::vector<TPngPicture> StartUpFrames() {
    std::vector<TPngPicture> Frames;
    TavrixTesting::SetBeforeSwap([&Frames] {
        if (wglGetCurrentContext())
            Frames.push_back(ReadBackBuffer());
    });
    auto Form = MakeForm<TFramesProbe>();
    Form->FRotationTimer->SetEnabled(false);
    Form->Show();
    Form->Perform(WM_PAINT, 0, 0);
    TavrixTesting::SetBeforeSwap(nullptr);
    return Frames;
}

// How far a frame is from a captured one of the same size (alpha aside): the pixels off by 1
// at most in every channel, and those off by more in some channel.
struct TFrameDifference {
    size_t OffByOne = 0;
    size_t OffByMore = 0;
};

TFrameDifference Difference(const TPngPicture &Frame, const TPngPicture &Captured) {
    TFrameDifference Result;
    for (size_t Byte = 0; Byte + 3 < Captured.Rgba.size(); Byte += 4) {
        int Largest = 0;
        for (size_t Channel = Byte; Channel < Byte + 3; ++Channel)
            Largest = std::max(Largest, std::abs(Frame.Rgba[Channel] - Captured.Rgba[Channel]));
        Result.OffByOne += Largest == 1;
        Result.OffByMore += Largest > 1;
    }
    return Result;
}

void ExpectMatches(const TPngPicture &Frame, const TPngPicture &Captured) {
    ASSERT_EQ(Frame.Width, Captured.Width);
    ASSERT_EQ(Frame.Height, Captured.Height);
    const TFrameDifference Found = Difference(Frame, Captured);
    EXPECT_EQ(Found.OffByMore, 0u) << "pixels off by more than 1 in a channel";
    EXPECT_LE(Found.OffByOne, Captured.Rgba.size() / 4 / 1000) << "pixels off by 1";
}

std::string CapturedFile(const std::string &Name, size_t Number) {
    return std::string(TAVRIX_DEMO_FRAMES) + "/" + Name + "-" + std::to_string(Number) + ".png";
}

// The frames against the captured ones: Name-1.png, Name-2.png, ... in the order drawn.
void ExpectCapturedFrames(const std::string &Name, const std::vector<TPngPicture> &Frames) {
    if (const char *Folder = std::getenv("TAVRIX_CAPTURE_DEMO_FRAMES")) {
        for (size_t At = 0; At < Frames.size(); ++At)
            WritePng(std::string(Folder) + "/" + Name + "-" + std::to_string(At + 1) + ".png",
                     Frames[At]);
        return;
    }
    size_t Count = 0;
    while (!TestSupport::ReadPng(CapturedFile(Name, Count + 1)).Rgba.empty())
        ++Count;
    ASSERT_EQ(Frames.size(), Count) << "frames drawn against frames captured";
    for (size_t At = 0; At < Frames.size(); ++At) {
        SCOPED_TRACE("frame " + std::to_string(At + 1) + (At + 1 == Count ? ", shown" : ""));
        ExpectMatches(Frames[At], TestSupport::ReadPng(CapturedFile(Name, At + 1)));
    }
}

GLint DefaultTextureLevel(GLint Level, GLenum Parameter) {
    GLint Value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, Level, Parameter, &Value);
    return Value;
}

GLint DefaultTextureParameter(GLenum Parameter) {
    GLint Value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D, Parameter, &Value);
    return Value;
}

TEST(DemoFrames, WithItsTextureAreTheCapturedOnes) {
    Boxes().Clear();
    TWorkingFolder Folder;
    TWorkingFolder::CopyDemoTexture();
    ExpectCapturedFrames("textured", StartUpFrames());
    EXPECT_TRUE(Boxes().Texts.empty());
}

// The margin for llvmpipe's levels does not let a real change through: with a grey image as its
// texture the shown frame is off by more than a level wherever the sphere is (about an eighth
// of the frame).
TEST(DemoFrames, WithAGreyTextureTheShownFrameIsNotTheCapturedOne) {
    if (std::getenv("TAVRIX_CAPTURE_DEMO_FRAMES"))
        GTEST_SKIP() << "capturing";
    Boxes().Clear();
    TWorkingFolder Folder;
    TavrixImageFiles::WriteJpeg("tekstura.jpg", 64, 64, 95, [](int, std::uint8_t *Rgb) {
        std::fill(Rgb, Rgb + 64 * 3, std::uint8_t{128});
    });
    const std::vector<TPngPicture> Frames = StartUpFrames();
    ASSERT_FALSE(Frames.empty());
    const TPngPicture Captured = TestSupport::ReadPng(CapturedFile("textured", Frames.size()));
    ASSERT_EQ(Frames.back().Width, Captured.Width);
    ASSERT_EQ(Frames.back().Height, Captured.Height);
    const TFrameDifference Found = Difference(Frames.back(), Captured);
    EXPECT_GT(Found.OffByMore, Captured.Rgba.size() / 4 / 20) << "pixels off by more than 1";
    EXPECT_TRUE(Boxes().Texts.empty());
}

TEST(DemoFrames, WithoutItsTextureAreTheCapturedUntexturedOnes) {
    Boxes().Clear();
    TWorkingFolder Folder; // no tekstura.jpg in it
    ExpectCapturedFrames("untextured", StartUpFrames());
    ASSERT_EQ(Boxes().Texts.size(), 1u);
    EXPECT_EQ(Boxes().Texts[0], "Brak pliku tekstury tekstura.jpg");
}

TEST(DemoFrames, WithoutItsTextureTheDefaultTextureKeepsNoImage) {
    Boxes().Clear();
    TWorkingFolder Folder;
    auto Form = MakeForm<TFramesProbe>();
    GLint Bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &Bound);
    EXPECT_EQ(Bound, 0);
    for (const GLint Level : {0, 1}) {
        SCOPED_TRACE("level " + std::to_string(Level));
        EXPECT_EQ(DefaultTextureLevel(Level, GL_TEXTURE_WIDTH), 0);
        EXPECT_EQ(DefaultTextureLevel(Level, GL_TEXTURE_HEIGHT), 0);
    }
    // GL's initial filters, as a context that never had an image has them.
    EXPECT_EQ(DefaultTextureParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST_MIPMAP_LINEAR);
    EXPECT_EQ(DefaultTextureParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
}

} // namespace
