// The demo at 192 DPI (a Wine prefix with LogPixels 192, made by AtDpi192.sh): the process is
// DPI-aware, so its window has the device pixels of its logical size and OpenGL draws all of
// them; a WM_DPICHANGED moves it to the system's rectangle; the system's boxes grow too.
#include "TestSupport.h"
#include "Unit1.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

using namespace std::chrono_literals;
using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

// Reads the density as this process is told it: a process that is not DPI-aware gets 96 whatever
// the screen's real setting, so 192 also shows that awareness took effect.
int ScreenDpi() {
    const HDC Screen = GetDC(nullptr);
    const int Dpi = GetDeviceCaps(Screen, LOGPIXELSX);
    ReleaseDC(nullptr, Screen);
    return Dpi;
}

struct TSize {
    int Width, Height;
    bool operator==(const TSize &Other) const {
        return Width == Other.Width && Height == Other.Height;
    }
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of TSize.
// A failed comparison then prints 1740x1000 and not raw bytes.
void PrintTo(const TSize &Size, std::ostream *Out) {
    *Out << Size.Width << "x" << Size.Height;
}

TSize OuterOf(HWND Window) {
    RECT Outer{};
    GetWindowRect(Window, &Outer);
    return {Outer.right - Outer.left, Outer.bottom - Outer.top};
}

// A client rectangle starts at 0, 0, so its right and bottom are the size in device pixels.
TSize ClientOf(HWND Window) {
    RECT Client{};
    GetClientRect(Window, &Client);
    return {Client.right, Client.bottom};
}

class DemoAt192Dpi : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test uses the Form that was
        // never made.
        ASSERT_EQ(ScreenDpi(), 192) << "run in a Wine prefix with LogPixels 192 (AtDpi192.sh)";
        Form = MakeForm<TForm1>();
        Form->Show();
        Form->StartFreeRotation(0, 0, 0); // holds the sphere still
        // The condition never holds, so the loop runs for the full 300 ms and the messages and
        // frames that follow Show are dealt with before a test starts.
        TavrixTesting::RunUntil([] { return false; }, 300ms);
    }

    TestSupport::TFormPtr<TForm1> Form;
};

TEST_F(DemoAt192Dpi, ItsWindowIs1740x1000OutsideAndOpenGLDrawsEveryDevicePixelOfItsClientArea) {
    const HWND Window = Form->Handle();
    EXPECT_EQ(OuterOf(Window), (TSize{1740, 1000}));
    // 192 / 96 = 2, and so the 1740 x 1000 device pixels outside are 870 x 500 logical ones.
    EXPECT_EQ(Form->ScaleFactor(), 2.0);
    EXPECT_EQ(Form->Width(), 870);
    EXPECT_EQ(Form->Height(), 500);
    const TSize Client = ClientOf(Window);
    // The logical client size is the device size halved and rounded, with halves going up: 1735
    // device pixels would be 868.
    EXPECT_EQ((TSize{Form->ClientWidth(), Form->ClientHeight()}),
              (TSize{static_cast<int>(std::lround(Client.Width / 2.0)),
                     static_cast<int>(std::lround(Client.Height / 2.0))}));
    EXPECT_EQ((TSize{Form->DrawableWidth(), Form->DrawableHeight()}), Client);
    GLint Viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    EXPECT_EQ((TSize{Viewport[2], Viewport[3]}), Client);
    // The sphere stands in the middle of the whole device area.
    const TFrameCapture Capture = Form->CaptureFrame();
    ASSERT_EQ((TSize{Capture.Width, Capture.Height}), Client);
    // The bounds start inside out, so the first lit pixel sets all four, and Right is still -1 if
    // there is none.
    int Left = Capture.Width, Right = -1, Top = Capture.Height, Bottom = -1;
    for (int Y = 0; Y < Capture.Height; ++Y)
        for (int X = 0; X < Capture.Width; ++X) {
            // Four bytes a pixel, row after row: in a frame 1724 wide, the pixel at X 3, Y 2
            // starts at (2 * 1724 + 3) * 4 = 13804. The cast makes the whole product size_t before
            // it can overflow an int.
            const auto *Pixel = &Capture.Rgba[(static_cast<size_t>(Y) * Capture.Width + X) * 4];
            // Any colour but black counts as drawn, so the bounds are the sphere's only on a black
            // background. Alpha is left out because it may be set on black pixels too.
            if (Pixel[0] + Pixel[1] + Pixel[2] > 0) {
                Left = std::min(Left, X);
                Right = std::max(Right, X);
                Top = std::min(Top, Y);
                Bottom = std::max(Bottom, Y);
            }
        }
    ASSERT_GE(Right, 0) << "nothing drawn";
    // Drawing into the logical size alone would put the centre near a quarter or three quarters of
    // the area, far beyond the 3 pixels allowed.
    EXPECT_NEAR((Left + Right) / 2.0, Capture.Width / 2.0, 3);
    EXPECT_NEAR((Top + Bottom) / 2.0, Capture.Height / 2.0, 3);
    EXPECT_GT(Bottom - Top, Capture.Height / 4);
}

TEST_F(DemoAt192Dpi, AWmDpiChangedMovesItToTheSuggestedRectangleAndDrawsAtTheNewDensity) {
    const HWND Window = Form->Handle();
    // The rectangle the system suggests for the logical 870 x 500 on a monitor of 96 DPI.
    RECT Suggested{100, 80, 100 + 870, 80 + 500};
    // Frames drawn before the change must not satisfy the wait below.
    Frames().Reset();
    // Sent and not posted: the message is handled before the call returns, while the local
    // rectangle its LParam points to still exists. The WParam carries 96 for both axes.
    SendMessageW(Window, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&Suggested));
    TavrixTesting::RunUntil([] { return Frames().Count > 0; }, 2s);
    RECT Outer{};
    GetWindowRect(Window, &Outer);
    EXPECT_EQ(Outer.left, 100);
    EXPECT_EQ(Outer.top, 80);
    EXPECT_EQ(OuterOf(Window), (TSize{870, 500}));
    EXPECT_EQ(Form->ScaleFactor(), 1.0);
    EXPECT_EQ((TSize{Form->Width(), Form->Height()}), (TSize{870, 500}));
    const TSize Client = ClientOf(Window);
    EXPECT_EQ((TSize{Form->ClientWidth(), Form->ClientHeight()}), Client);
    EXPECT_GT(Frames().Count, 0) << "no frame at the new density";
    GLint Viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    EXPECT_EQ((TSize{Viewport[2], Viewport[3]}), Client);
}

// The newest visible box of the thread, the system's dialog class.
BOOL CALLBACK FindBox(HWND Window, LPARAM Found) {
    wchar_t Class[16] = {};
    // A longer class name is cut to 15 characters, which still cannot equal the six of "#32770".
    GetClassNameW(Window, Class, 16);
    if (std::wstring(Class) != L"#32770" || !IsWindowVisible(Window))
        return TRUE;
    *reinterpret_cast<HWND *>(Found) = Window;
    // FALSE ends the enumeration, so the first match stays in Found. With no match the caller's
    // null is left as it was.
    return FALSE;
}

// The height of a line of text in the message font as the system has it at 96 DPI.
int LineHeightAt96(const wchar_t *Text) {
    using TMetricsForDpi = BOOL(WINAPI *)(UINT, UINT, PVOID, UINT, UINT);
    // Looked up at run time because older systems have no such function in user32.dll; null then
    // leads to the result 0, on which the test skips.
    const auto MetricsForDpi = reinterpret_cast<TMetricsForDpi>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    NONCLIENTMETRICSW Metrics{};
    // The system uses this to tell which version of the structure it was given, and it must be set
    // before the call.
    Metrics.cbSize = sizeof Metrics;
    if (!MetricsForDpi || !MetricsForDpi(SPI_GETNONCLIENTMETRICS, sizeof Metrics, &Metrics, 0,
                                         USER_DEFAULT_SCREEN_DPI))
        return 0;
    const HFONT Font = CreateFontIndirectW(&Metrics.lfMessageFont);
    const HDC Screen = GetDC(nullptr);
    const HGDIOBJ Old = SelectObject(Screen, Font);
    SIZE Extent{};
    GetTextExtentPoint32W(Screen, Text, static_cast<int>(wcslen(Text)), &Extent);
    // The font cannot be deleted while a DC holds it, so the old one goes back in first.
    SelectObject(Screen, Old);
    ReleaseDC(nullptr, Screen);
    DeleteObject(Font);
    return Extent.cy;
}

TEST(BoxAt192Dpi, ItsTextIsLargerThanAt96) {
    ASSERT_EQ(ScreenDpi(), 192) << "run in a Wine prefix with LogPixels 192 (AtDpi192.sh)";
    const int At96 = LineHeightAt96(L"Widok OpenGL");
    if (At96 == 0)
        GTEST_SKIP() << "the system cannot tell its metrics at 96 DPI";
    int TextHeight = 0;
    TavrixTesting::SetBoxAnswerer([&TextHeight](const TavrixTesting::TShownBox &) {
        HWND Box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&Box));
        // The answerer is also asked before the box opens; false lets it open and brings another
        // call from inside its loop.
        if (!Box)
            return false;
        // The box's text: its static control (id 0xFFFF) in the font the box chose.
        const HWND Text = GetDlgItem(Box, 0xFFFF);
        const auto Font = reinterpret_cast<HFONT>(SendMessageW(Text, WM_GETFONT, 0, 0));
        const HDC Dc = GetDC(Text);
        const HGDIOBJ Old = SelectObject(Dc, Font);
        SIZE Extent{};
        // The same 12 characters that LineHeightAt96 measures, so the two heights differ by font
        // alone.
        GetTextExtentPoint32W(Dc, L"Widok OpenGL", 12, &Extent);
        SelectObject(Dc, Old);
        ReleaseDC(Text, Dc);
        TextHeight = Extent.cy;
        return true;
    });
    MessageBoxA(nullptr, "Widok OpenGL", "Box", MB_OK);
    // Replaces the answerer that holds a reference to the local TextHeight.
    TestSupport::InstallDefaultBoxAnswerer();
    // Twice the height is the ideal at 192 DPI; one and a half leaves room for rounding in the
    // font. A line of 15 pixels at 96 DPI asks for at least 22. If no box was found, TextHeight is
    // still 0 and the check fails.
    EXPECT_GE(TextHeight, At96 * 3 / 2) << "a line of 96 DPI is " << At96 << " pixels high";
}

} // namespace
