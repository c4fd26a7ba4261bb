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

// The display's size, as the test's command gives it.
constexpr int ScreenWidth = 2400, ScreenHeight = 1700;

void SetXftDpi(const std::string &Dpi) {
    ASSERT_EQ(TestSupport::Shell("echo 'Xft.dpi: " + Dpi + "' | xrdb -merge"), 0)
        << "xrdb (x11-xserver-utils) is needed";
}

void SetXftDpi(int Dpi) {
    SetXftDpi(std::to_string(Dpi));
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
    EXPECT_EQ(Tavrix::Screen->Width(), std::lround(ScreenWidth / Case.Scale));
    EXPECT_EQ(Tavrix::Screen->Height(), std::lround(ScreenHeight / Case.Scale));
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

// Values of Xft.dpi that no desktop offers, and ones that are no DPI at all.
struct TAbsurdCase {
    const char *Dpi;
    double Scale; // within 1 to 5: the desktops' own settings end at 4 or 5
};

void PrintTo(const TAbsurdCase &Case, std::ostream *Out) {
    *Out << "Xft.dpi " << Case.Dpi;
}

const TAbsurdCase AbsurdCases[] = {
    {"10000", 5}, {"5000", 5}, {"0", 1}, {"1e9", 5}, {"abc", 1}, {"-192", 1}, {"inf", 1},
};

// The box's button in a screenshot of its window: the longest runs of the button face's colour
// (rows of the face above and below its label), which the text's smoothed edges never make.
struct TButton {
    int CentreX = 0, CentreY = 0;
};
bool FindButton(unsigned long Window, TButton &Button) {
    const XTools::TScreenshot Shot = XTools::Screenshot(Window);
    int Longest = 0, Top = -1, Bottom = -1;
    for (int Y = 0; Y < Shot.Height; ++Y) {
        int Run = 0;
        for (int X = 0; X < Shot.Width; ++X) {
            const unsigned char *Pixel = &Shot.Rgb[(static_cast<size_t>(Y) * Shot.Width + X) * 3];
            Run = Pixel[0] == 225 && Pixel[1] == 225 && Pixel[2] == 225 ? Run + 1 : 0;
            if (Run > Longest) {
                Longest = Run;
                Top = Bottom = Y;
                Button.CentreX = X - Run / 2;
            } else if (Run == Longest && Run > 0) {
                Bottom = Y;
            }
        }
    }
    Button.CentreY = (Top + Bottom) / 2;
    return Longest > 0;
}

// A window's place and size with the window manager's frame around it.
XTools::TGeometry OuterGeometry(unsigned long Window) {
    const XTools::TGeometry Client = XTools::Geometry(Window);
    const XTools::TFrameExtents Frame = XTools::FrameExtents(Window);
    return XTools::TGeometry{Client.X - Frame.Left, Client.Y - Frame.Top,
                             Client.Width + Frame.Left + Frame.Right,
                             Client.Height + Frame.Top + Frame.Bottom, Client.Mapped};
}

void ExpectOnTheScreen(const XTools::TGeometry &Outer) {
    EXPECT_GE(Outer.X, 0);
    EXPECT_GE(Outer.Y, 0);
    EXPECT_LE(Outer.X + Outer.Width, ScreenWidth);
    EXPECT_LE(Outer.Y + Outer.Height, ScreenHeight);
}

class DemoAtAnAbsurdXftDpi : public ::testing::TestWithParam<TAbsurdCase> {
protected:
    void TearDown() override {
        TestSupport::InstallDefaultBoxAnswerer();
        SetXftDpi(96);
    }
};

// No crash, a window no larger than the screen that OpenGL draws, and a box (the about box, F1)
// on the screen whose button a click answers.
TEST_P(DemoAtAnAbsurdXftDpi, TakesABoundedScaleAndKeepsItsWindowAndItsBoxOnTheScreen) {
    const TAbsurdCase &Case = GetParam();
    SetXftDpi(Case.Dpi);
    const auto Form = MakeForm<TForm1>();
    const unsigned long Window = TavrixTesting::NativeWindowId(*Form);
    Form->Show();
    EXPECT_DOUBLE_EQ(Form->ScaleFactor(), Case.Scale);
    const int OuterWidth = std::min(static_cast<int>(std::lround(870 * Case.Scale)), ScreenWidth);
    const int OuterHeight = std::min(static_cast<int>(std::lround(500 * Case.Scale)), ScreenHeight);
    TavrixTesting::RunUntil(
        [&] {
            const XTools::TGeometry Shown = OuterGeometry(Window);
            return Shown.Mapped && Shown.Width == OuterWidth && Shown.Height == OuterHeight;
        },
        4s);
    TavrixTesting::RunUntil([] { return false; }, 300ms);
    const XTools::TGeometry Shown = OuterGeometry(Window);
    EXPECT_EQ(Shown.Width, OuterWidth);
    EXPECT_EQ(Shown.Height, OuterHeight);
    ExpectOnTheScreen(Shown);
    const XTools::TGeometry Client = XTools::Geometry(Window);
    EXPECT_EQ(Form->DrawableWidth(), Client.Width);
    EXPECT_EQ(Form->DrawableHeight(), Client.Height);
    const TFrameCapture Capture = Form->CaptureFrame();
    EXPECT_EQ(Capture.Width, Client.Width);
    EXPECT_EQ(Capture.Height, Client.Height);

    XTools::TGeometry Box;
    TButton Button;
    bool Clicked = false;
    const auto Deadline = std::chrono::steady_clock::now() + 10s;
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &Shown) {
        if (std::chrono::steady_clock::now() > Deadline)
            return true;
        if (Clicked)
            return false;
        const auto Windows = XTools::VisibleWindowsNamed(Shown.Title);
        if (Windows.empty() || !XTools::Geometry(Windows.front()).Mapped ||
            !FindButton(Windows.front(), Button))
            return false;
        const XTools::TGeometry Client = XTools::Geometry(Windows.front());
        Box = OuterGeometry(Windows.front());
        Clicked = true;
        EXPECT_EQ(TestSupport::Shell("xdotool mousemove " +
                                     std::to_string(Client.X + Button.CentreX) + " " +
                                     std::to_string(Client.Y + Button.CentreY) + " click 1"),
                  0);
        return false;
    });
    Form->Perform(WM_KEYDOWN, VK_F1, 0);
    EXPECT_TRUE(Clicked) << "no box with its button came";
    EXPECT_LT(std::chrono::steady_clock::now(), Deadline)
        << "the click on its button left the box open";
    ExpectOnTheScreen(Box);
}

INSTANTIATE_TEST_SUITE_P(Absurd, DemoAtAnAbsurdXftDpi, ::testing::ValuesIn(AbsurdCases),
                         [](const auto &Info) {
                             std::string Name = "Dpi";
                             for (const char *At = Info.param.Dpi; *At; ++At)
                                 Name += *At == '-' ? std::string("Minus") : std::string(1, *At);
                             return Name;
                         });

} // namespace
