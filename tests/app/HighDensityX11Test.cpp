// The demo on a high-density X11 desktop: Xft.dpi in the server's resource database scales its
// window, its drawing and its boxes' text, while sizes and mouse travel stay logical. Runs on a
// display of its own, large enough for doubled windows (tools/with-xvfb.sh --screen).
#include "TestSupport.h"
#include "Unit1.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>

#include <chrono>
#include <cmath>
#include <string>

using namespace std::chrono_literals;
using TestSupport::MakeForm;

namespace {

struct TDpiCase {
    int Dpi;
    double Scale;
    int OuterWidth, OuterHeight; // the demo's 870 x 500, in device pixels
};

void PrintTo(const TDpiCase &Case, std::ostream *Out) {
    *Out << "Xft.dpi " << Case.Dpi;
}

const TDpiCase DpiCases[] = {{96, 1.0, 870, 500}, {144, 1.5, 1305, 750}, {192, 2.0, 1740, 1000}};

void SetXftDpi(int Dpi) {
    ASSERT_EQ(TestSupport::Shell("echo 'Xft.dpi: " + std::to_string(Dpi) + "' | xrdb -merge"), 0)
        << "xrdb (x11-xserver-utils) is needed";
}

// The demo form with the last mouse move its hook heard.
class TScaledDemo : public TForm1 {
public:
    using TForm1::TForm1;
    int MoveX = -1, MoveY = -1;

protected:
    void WndProc(TMessage &Message) override {
        if (Message.Msg == WM_MOUSEMOVE) {
            MoveX = static_cast<short>(LOWORD(Message.LParam));
            MoveY = static_cast<short>(HIWORD(Message.LParam));
        }
        TForm1::WndProc(Message);
    }
};

class DemoAtXftDpi : public ::testing::TestWithParam<TDpiCase> {
protected:
    void SetUp() override {
        SetXftDpi(GetParam().Dpi);
        Form = MakeForm<TScaledDemo>();
        Window = TavrixTesting::NativeWindowId(*Form);
        Form->Show();
        // Shown, with the window manager's frame fitted around it.
        const auto Fitted = [this] {
            const XTools::TGeometry Client = XTools::Geometry(Window);
            const XTools::TFrameExtents Frame = XTools::FrameExtents(Window);
            return Client.Mapped && Frame.Top > 0 &&
                   Client.Width + Frame.Left + Frame.Right == GetParam().OuterWidth;
        };
        TavrixTesting::RunUntil(Fitted, 4s);
        TavrixTesting::RunUntil([] { return false; }, 300ms);
        Client = XTools::Geometry(Window);
    }
    void TearDown() override { SetXftDpi(96); }

    TestSupport::TFormPtr<TScaledDemo> Form;
    unsigned long Window = 0;
    XTools::TGeometry Client;
};

TEST_P(DemoAtXftDpi, CoversTheScaledSizeAndDrawsEveryDevicePixelOfItsClientArea) {
    const TDpiCase &Case = GetParam();
    const XTools::TFrameExtents Frame = XTools::FrameExtents(Window);
    EXPECT_EQ(Client.Width + Frame.Left + Frame.Right, Case.OuterWidth);
    EXPECT_EQ(Client.Height + Frame.Top + Frame.Bottom, Case.OuterHeight);
    EXPECT_DOUBLE_EQ(Form->ScaleFactor(), Case.Scale);
    // The form's sizes are logical, its drawable the window's device pixels.
    EXPECT_EQ(Form->Width(), 870);
    EXPECT_EQ(Form->Height(), 500);
    EXPECT_EQ(Form->ClientWidth(), std::lround(Client.Width / Case.Scale));
    EXPECT_EQ(Form->ClientHeight(), std::lround(Client.Height / Case.Scale));
    EXPECT_EQ(Form->DrawableWidth(), Client.Width);
    EXPECT_EQ(Form->DrawableHeight(), Client.Height);
    GLint Viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    EXPECT_EQ(Viewport[2], Client.Width);
    EXPECT_EQ(Viewport[3], Client.Height);
    const TFrameCapture Capture = Form->CaptureFrame();
    EXPECT_EQ(Capture.Width, Client.Width);
    EXPECT_EQ(Capture.Height, Client.Height);
    EXPECT_EQ(Tavrix::Screen->Width(), std::lround(2400 / Case.Scale));
    EXPECT_EQ(Tavrix::Screen->Height(), std::lround(1700 / Case.Scale));
}

TEST_P(DemoAtXftDpi, CountsMouseTravelInLogicalPixelsSoADragOf50TurnsBy10Degrees) {
    const double Scale = GetParam().Scale;
    const int X = Client.X + Client.Width / 2, Y = Client.Y + Client.Height / 2;
    const auto Move = [](int ToX, int ToY) {
        return "xdotool mousemove " + std::to_string(ToX) + " " + std::to_string(ToY);
    };
    ASSERT_EQ(TestSupport::Shell(Move(X, Y) + " mousedown 1"), 0);
    ASSERT_TRUE(TavrixTesting::RunUntil([&] { return !Form->Camera().Spinning; }, 2s))
        << "the press did not stop the spin";
    const float Start = Form->Camera().Phi;
    const int Device = static_cast<int>(std::lround(50 * Scale));
    ASSERT_EQ(TestSupport::Shell(Move(X + Device, Y)), 0);
    TavrixTesting::RunUntil([&] { return Form->Camera().Phi != Start; }, 2s);
    EXPECT_NEAR(Form->Camera().Phi - Start, 10.0, 1e-3);
    EXPECT_EQ(Form->MoveX, static_cast<int>(std::floor((X - Client.X) / Scale)) + 50);
    EXPECT_EQ(Form->MoveY, static_cast<int>(std::floor((Y - Client.Y) / Scale)));
    ASSERT_EQ(TestSupport::Shell("xdotool mouseup 1"), 0);
    TavrixTesting::RunUntil([] { return false; }, 100ms);
}

INSTANTIATE_TEST_SUITE_P(Dpis, DemoAtXftDpi, ::testing::ValuesIn(DpiCases),
                         [](const auto &Info) { return "Dpi" + std::to_string(Info.param.Dpi); });

// A box's size and the box around its text's ink, measured while it is open.
struct TBoxMeasure {
    int Width = 0, Height = 0, InkWidth = 0, InkHeight = 0;
};

// The ink of the text in the box's upper half (its button lies in the lower), from a
// screenshot; false without one.
bool MeasureInk(unsigned long Window, TBoxMeasure &Measure) {
    const XTools::TScreenshot Shot = XTools::Screenshot(Window);
    int Left = Shot.Width, Right = -1, Top = Shot.Height, Bottom = -1;
    for (int Y = 0; Y < Shot.Height / 2; ++Y)
        for (int X = 0; X < Shot.Width; ++X) {
            const unsigned char *Pixel = &Shot.Rgb[(static_cast<size_t>(Y) * Shot.Width + X) * 3];
            if (Pixel[0] + Pixel[1] + Pixel[2] < 450) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y);
            }
        }
    if (Right < 0)
        return false;
    Measure = {Shot.Width, Shot.Height, Right - Left + 1, Bottom - Top + 1};
    return true;
}

TBoxMeasure MeasureBox(int Dpi) {
    SetXftDpi(Dpi);
    TBoxMeasure Measure;
    const std::string Title = program_invocation_short_name;
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &) {
        const auto Windows = XTools::VisibleWindowsNamed(Title);
        return !Windows.empty() && XTools::Geometry(Windows.front()).Mapped &&
               MeasureInk(Windows.front(), Measure);
    });
    ShowMessage("Widok OpenGL dla formularzy");
    TestSupport::InstallDefaultBoxAnswerer();
    SetXftDpi(96);
    return Measure;
}

TEST(BoxAtXftDpi, ItsTextAndItsSizeScaleWithTheScreen) {
    const TBoxMeasure At96 = MeasureBox(96);
    ASSERT_GT(At96.InkWidth, 0) << "no box came";
    for (const TDpiCase &Case : {DpiCases[1], DpiCases[2]}) {
        SCOPED_TRACE(Case.Dpi);
        const TBoxMeasure Scaled = MeasureBox(Case.Dpi);
        // The font's hinting moves each glyph by a pixel or so at each size: the text's width,
        // and the box's with it, scale within a few hundredths.
        EXPECT_NEAR(Scaled.Width, At96.Width * Case.Scale, 0.03 * Scaled.Width);
        EXPECT_NEAR(Scaled.Height, At96.Height * Case.Scale, 3);
        EXPECT_NEAR(Scaled.InkWidth, At96.InkWidth * Case.Scale, 0.05 * Scaled.InkWidth);
        EXPECT_NEAR(Scaled.InkHeight, At96.InkHeight * Case.Scale, 3);
    }
}

} // namespace
