// The demo's texture must read the right way round on its sphere: seen from the camera the
// yellow arrow and "N" lie east of the red prime meridian, to its right, and the arrow points
// up. GLU's sphere shows an image mirrored, so a map drawn plainly fails here.
#include "TestSupport.h"
#include "Unit1.h"
#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

using TestSupport::Boxes;
using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

class TOrientationProbe : public TForm1 {
public:
    using TForm1::FPhi;
    using TForm1::FRotationTimer;
    using TForm1::FTheta;
    using TForm1::TForm1;
};

struct TRgbPixel {
    int R, G, B;
};

TRgbPixel ChannelsAt(int X, int Y) {
    const std::uint32_t Pixel = Frames().PixelAt(X, Y);
    return {static_cast<int>(Pixel & 0xFF), static_cast<int>((Pixel >> 8) & 0xFF),
            static_cast<int>((Pixel >> 16) & 0xFF)};
}

// The lights scale the map's colours and shade them toward the rim, so the colours are told
// apart by their ratios: the map's own red and yellow are far purer than its hue sectors. The
// floor on red keeps out the JPEG's colour fringes along the dark grid lines.
bool IsMeridianRed(TRgbPixel C) {
    return C.R > 100 && C.G * 5 < C.R && C.B * 5 < C.R;
}
bool IsMarkYellow(TRgbPixel C) {
    return C.R > 100 && C.G * 10 > C.R * 6 && C.B * 5 < C.R;
}

// The sphere on the captured frame: its centre and radius in pixels, read along the middle
// row against the black background.
struct TDisc {
    int CentreX = 0, CentreY = 0, Radius = 0;
};

TDisc FindSphere() {
    const int Y = Frames().Height / 2;
    int Left = -1, Right = -1;
    for (int X = 0; X < Frames().Width; ++X) {
        const TRgbPixel C = ChannelsAt(X, Y);
        if (C.R + C.G + C.B > 24) {
            if (Left < 0)
                Left = X;
            Right = X;
        }
    }
    return {(Left + Right) / 2, Y, (Right - Left) / 2};
}

// Where the pixels of one colour lie within a band of rows of the disc.
struct TSpread {
    int Count = 0;
    double MeanX = 0; // in radii from the centre, right positive
};

template <class TTest>
TSpread Spread(const TDisc &Disc, double TopRadii, double BottomRadii, TTest IsColour) {
    TSpread Result;
    double SumX = 0;
    for (int Y = Disc.CentreY - static_cast<int>(TopRadii * Disc.Radius);
         Y <= Disc.CentreY - static_cast<int>(BottomRadii * Disc.Radius); ++Y)
        for (int X = Disc.CentreX - Disc.Radius; X <= Disc.CentreX + Disc.Radius; ++X)
            if (IsColour(ChannelsAt(X, Y))) {
                ++Result.Count;
                SumX += X - Disc.CentreX;
            }
    if (Result.Count)
        Result.MeanX = SumX / Result.Count / Disc.Radius;
    return Result;
}

struct TView {
    const char *Name;
    float Phi;
    int MeridianSide; // of the disc's centre: the spin carries the meridian from left to right
};

// Each case in a folder of its own holding the demo's texture, which it opens from there; the
// spin stands still, so that each frame shows the turn it was given.
class TextureOrientation : public ::testing::Test {
protected:
    void SetUp() override {
        Boxes().Clear();
        Frames().Reset();
        Folder.emplace();
        TWorkingFolder::CopyDemoTexture();
        Form = MakeForm<TOrientationProbe>();
        Form->FRotationTimer->SetEnabled(false);
    }
    void TearDown() override {
        Form.reset();
        Folder.reset();
    }
    // The frame of one view of the sphere, checked.
    void Check(const TView &View) {
        SCOPED_TRACE(View.Name);
        Form->FPhi = View.Phi;
        Form->FTheta = 0;
        Frames().Capture = true;
        Form->RenderFrame();
        Frames().Capture = false;
        const TDisc Disc = FindSphere();
        ASSERT_GT(Disc.Radius, 40);

        // Rows between 6 and 20 degrees north: the meridian, the arrow's shaft and the letter.
        const TSpread Red = Spread(Disc, 0.35, 0.1, IsMeridianRed);
        const TSpread Yellow = Spread(Disc, 0.35, 0.1, IsMarkYellow);
        RecordProperty(std::string(View.Name) + ": red, yellow",
                       std::to_string(Red.MeanX) + " (" + std::to_string(Red.Count) + " px), " +
                           std::to_string(Yellow.MeanX) + " (" + std::to_string(Yellow.Count) +
                           " px)");
        ASSERT_GT(Red.Count, 20);
        ASSERT_GT(Yellow.Count, 40);
        EXPECT_GT(Yellow.MeanX, Red.MeanX + 0.05);
        // Both well inside the hemisphere toward the camera (within some 63 degrees of the
        // middle of the view), not squeezed at its rim.
        EXPECT_GT(Red.MeanX * View.MeridianSide, 0.3);
        EXPECT_LT(std::abs(Red.MeanX), 0.93);
        EXPECT_LT(std::abs(Yellow.MeanX), 0.93);

        // North up: the arrow's head and the letter's top reach beyond 30 degrees north, while
        // as far south there is no yellow at all.
        EXPECT_GT(Spread(Disc, 0.66, 0.55, IsMarkYellow).Count, 10);
        EXPECT_EQ(Spread(Disc, -0.55, -0.66, IsMarkYellow).Count, 0);
    }
    std::optional<TWorkingFolder> Folder;
    TestSupport::TFormPtr<TOrientationProbe> Form;
};

TEST_F(TextureOrientation, TheNorthMarkReadsEastOfTheMeridianAndPointsUp) {
    ASSERT_TRUE(Boxes().Texts.empty());
    const TView Views[] = {{"the start", 0, -1}, {"a quarter turn on", 90, +1}};
    for (const TView &View : Views)
        Check(View);
}

} // namespace
