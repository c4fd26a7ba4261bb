// Two view forms open at once: each shows and captures its own frame whichever drew last, one
// hidden, destroyed or replaced leaves the other drawing and capturing, and a program of one
// form makes no context call beyond its set-up's and its destruction's.
#include "Tavrix.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using TestSupport::MakeForm;
using TestSupport::TFormPtr;

namespace {

constexpr int FormWidth = 240, FormHeight = 160; // the client area's

// A view form of its background alone, at its own place on the screen (where the window
// system lets programs place windows).
template <int X> class TPlainForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    static const TFormResource &FormResource() {
        static const TFormResource Resource = [] {
            TFormResource R;
            R.Left = X;
            R.Top = 60;
            R.ClientWidth = FormWidth;
            R.ClientHeight = FormHeight;
            R.Caption = "two forms";
            return R;
        }();
        return Resource;
    }
    void DrawScene() override {}
};
using TFirstForm = TPlainForm<40>;
using TSecondForm = TPlainForm<400>;

// Colours no desktop, frame or title bar of the test displays has.
constexpr TColor FirstColour = 0x2060A0, SecondColour = 0x80A020, LaterColour = 0xA02070;

// The capture's colour at its top left pixel, 0x00BBGGRR.
TColor CapturedColour(TTavrix &Form) {
    const TFrameCapture Capture = Form.CaptureFrame();
    if (Capture.Rgba.size() < 3)
        return 0xFFFFFFFF;
    return static_cast<TColor>(Capture.Rgba[0] | Capture.Rgba[1] << 8 | Capture.Rgba[2] << 16);
}

// How many pixels of the whole screen show the colour (0x00BBGGRR): the windows as the window
// system shows them, a nested compositor's among them. -1 when the screen cannot be read.
int ShownPixels(TColor Colour) {
    const unsigned char Red = Colour & 0xFF, Green = (Colour >> 8) & 0xFF,
                        Blue = (Colour >> 16) & 0xFF;
    int Count = 0;
#ifdef _WIN32
    const int Width = GetSystemMetrics(SM_CXVIRTUALSCREEN),
              Height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    HDC Screen = ::GetDC(nullptr);
    HDC Memory = CreateCompatibleDC(Screen);
    HBITMAP Bitmap = CreateCompatibleBitmap(Screen, Width, Height);
    HGDIOBJ Previous = SelectObject(Memory, Bitmap);
    const bool Copied =
        BitBlt(Memory, 0, 0, Width, Height, Screen, GetSystemMetrics(SM_XVIRTUALSCREEN),
               GetSystemMetrics(SM_YVIRTUALSCREEN), SRCCOPY) != FALSE;
    SelectObject(Memory, Previous);
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof Info.bmiHeader;
    Info.bmiHeader.biWidth = Width;
    Info.bmiHeader.biHeight = -Height;
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    Info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> Bgra(static_cast<size_t>(Width) * Height * 4);
    const bool Read = Copied && GetDIBits(Memory, Bitmap, 0, static_cast<UINT>(Height), Bgra.data(),
                                          &Info, DIB_RGB_COLORS) == Height;
    DeleteObject(Bitmap);
    DeleteDC(Memory);
    ::ReleaseDC(nullptr, Screen);
    if (!Read)
        return -1;
    for (size_t At = 0; At + 3 < Bgra.size(); At += 4)
        Count += Bgra[At + 2] == Red && Bgra[At + 1] == Green && Bgra[At] == Blue;
#else
    const std::unique_ptr<FILE, int (*)(FILE *)> Shot(
        popen("import -window root -depth 8 ppm:- 2>/dev/null", "r"), pclose);
    int Width = 0, Height = 0, MaxValue = 0;
    if (!Shot || std::fscanf(Shot.get(), "P6 %d %d %d", &Width, &Height, &MaxValue) != 3 ||
        std::fgetc(Shot.get()) == EOF)
        return -1;
    std::vector<unsigned char> Rgb(static_cast<size_t>(Width) * Height * 3);
    if (std::fread(Rgb.data(), 1, Rgb.size(), Shot.get()) != Rgb.size())
        return -1;
    for (size_t At = 0; At + 2 < Rgb.size(); At += 3)
        Count += Rgb[At] == Red && Rgb[At + 1] == Green && Rgb[At + 2] == Blue;
#endif
    return Count;
}

// Whether the screen comes to show at least Share of a client area in the colour, or with
// Share 0 none of it, the loop running meanwhile (a compositor shows a frame some time after
// its client committed it).
bool ShowsColour(TColor Colour, double Share) {
    const int Least = static_cast<int>(Share * FormWidth * FormHeight);
    return TavrixTesting::RunUntil(
        [&] {
            const int Shown = ShownPixels(Colour);
            return Share > 0 ? Shown >= Least : Shown == 0;
        },
        5s);
}

// A twentieth of a client area: enough to tell a window of the colour from none (a form that
// drew into the other's context shows none of its new colour), however much of it a
// compositor that places windows itself (weston, at random) lays the other over.
constexpr double Seen = 0.05;

class TwoForms : public ::testing::Test {
protected:
    void SetUp() override {
        First = MakeForm<TFirstForm>();
        First->Show();
        First->SetKolorTla(FirstColour);
        Second = MakeForm<TSecondForm>();
        Second->Show();
        Second->SetKolorTla(SecondColour);
        // Both have been on the screen once before a test begins.
        ASSERT_TRUE(ShowsColour(FirstColour, Seen)) << ShownPixels(FirstColour);
        ASSERT_TRUE(ShowsColour(SecondColour, Seen)) << ShownPixels(SecondColour);
    }
    void TearDown() override {
        Second.reset();
        First.reset();
    }

    TFormPtr<TFirstForm> First;
    TFormPtr<TSecondForm> Second;
};

TEST_F(TwoForms, EachShowsItsOwnColourAfterTheOtherDrew) {
    // The second drew last: the first draws a new colour into its own window.
    First->SetKolorTla(LaterColour);
    EXPECT_TRUE(ShowsColour(LaterColour, Seen)) << ShownPixels(LaterColour);
    EXPECT_TRUE(ShowsColour(FirstColour, 0)) << ShownPixels(FirstColour);
    EXPECT_TRUE(ShowsColour(SecondColour, Seen)) << ShownPixels(SecondColour);
    // And the other way round.
    Second->SetKolorTla(FirstColour);
    EXPECT_TRUE(ShowsColour(FirstColour, Seen)) << ShownPixels(FirstColour);
    EXPECT_TRUE(ShowsColour(SecondColour, 0)) << ShownPixels(SecondColour);
    EXPECT_TRUE(ShowsColour(LaterColour, Seen)) << ShownPixels(LaterColour);
}

TEST_F(TwoForms, ACaptureOfEachGivesItsOwnColourWhicheverDrewLast) {
    EXPECT_EQ(CapturedColour(*First), FirstColour);
    EXPECT_EQ(CapturedColour(*Second), SecondColour);
    EXPECT_EQ(CapturedColour(*First), FirstColour);
    Second->RenderFrame();
    EXPECT_EQ(CapturedColour(*First), FirstColour);
    // GL state set and read through one form is that form's own.
    First->SetMgla(true);
    EXPECT_TRUE(First->Mgla());
    EXPECT_FALSE(Second->Mgla()) << "the fog went into the second form's context";
    EXPECT_EQ(CapturedColour(*Second), SecondColour);
}

// One form hidden or destroyed, after it or the other drew last; the other must go on drawing
// and capturing.
struct TLeavingCase {
    const char *Name;
    bool FirstLeaves, Destroyed, LeavingDrewLast;
};

class TwoFormsOneLeaving : public TwoForms, public ::testing::WithParamInterface<TLeavingCase> {};

TEST_P(TwoFormsOneLeaving, TheOtherGoesOnDrawingAndCapturing) {
    const TLeavingCase &Case = GetParam();
    TTavrix &Stays = Case.FirstLeaves ? static_cast<TTavrix &>(*Second) : *First;
    TTavrix &Leaves = Case.FirstLeaves ? static_cast<TTavrix &>(*First) : *Second;
    (Case.LeavingDrewLast ? Leaves : Stays).RenderFrame();
    if (!Case.Destroyed)
        ShowWindow(Leaves.Handle(), SW_HIDE);
    else if (Case.FirstLeaves)
        First.reset();
    else
        Second.reset();
    Stays.SetKolorTla(LaterColour);
    EXPECT_EQ(CapturedColour(Stays), LaterColour);
    // Alone on the screen now: all of its client area.
    EXPECT_TRUE(ShowsColour(LaterColour, 0.95)) << ShownPixels(LaterColour);
}

const TLeavingCase LeavingCases[] = {
    {"SecondHiddenAfterItDrew", false, false, true},
    {"SecondHiddenAfterTheFirstDrew", false, false, false},
    {"SecondDestroyedAfterItDrew", false, true, true},
    {"SecondDestroyedAfterTheFirstDrew", false, true, false},
    {"FirstHiddenAfterItDrew", true, false, true},
    {"FirstHiddenAfterTheSecondDrew", true, false, false},
    {"FirstDestroyedAfterItDrew", true, true, true},
    {"FirstDestroyedAfterTheSecondDrew", true, true, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, TwoFormsOneLeaving, ::testing::ValuesIn(LeavingCases),
                         [](const auto &Info) { return std::string(Info.param.Name); });

TEST_F(TwoForms, AFormReplacedByANewOneLeavesTheNewOneDrawingAndCapturing) {
    // The new form exists before the old one goes.
    Second.reset(NewForm<TSecondForm>(nullptr));
    Second->Show();
    Second->SetKolorTla(LaterColour);
    EXPECT_EQ(CapturedColour(*Second), LaterColour);
    EXPECT_EQ(CapturedColour(*First), FirstColour);
    EXPECT_TRUE(ShowsColour(LaterColour, Seen)) << ShownPixels(LaterColour);
    EXPECT_TRUE(ShowsColour(SecondColour, 0)) << ShownPixels(SecondColour);
}

// Its set-up's making current and its destruction's release, and not one call between them,
// whatever it draws, captures or is sent.
TEST(OneForm, MakesNoContextCallBeyondItsSetUpAndItsDestruction) {
    const int Before = TavrixTesting::MakeCurrentCalls();
    auto Form = MakeForm<TFirstForm>();
    EXPECT_EQ(TavrixTesting::MakeCurrentCalls(), Before + 1);
    Form->Show();
    Form->SetKolorTla(FirstColour);
    Form->SetNatezenieSwiatlaOtoczenia(0.5f);
    Form->SetMgla(true);
    Form->SetFieldOfView(50);
    Form->SetCamera({30, 20, 10, 0, 0, 5, 0, 0.5f, true});
    TavrixTesting::SendMouse(*Form, WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
    TavrixTesting::SendMouse(*Form, WM_MOUSEMOVE, 30, 20, MK_LBUTTON);
    TavrixTesting::SendMouse(*Form, WM_LBUTTONUP, 30, 20);
    TavrixTesting::RunUntil([] { return false; }, 200ms); // paints and timer ticks
    EXPECT_EQ(CapturedColour(*Form), FirstColour);
    EXPECT_EQ(TavrixTesting::MakeCurrentCalls(), Before + 1);
    Form.reset();
    EXPECT_EQ(TavrixTesting::MakeCurrentCalls(), Before + 2);
}

// A form whose set-up could not make its context current draws into whatever is current, as
// it always did: it never takes the other form's place.
TEST(FormWithoutItsContext, NeverMakesItsContextCurrentBesideAnother) {
    auto First = MakeForm<TFirstForm>();
    TavrixTesting::FailMakeCurrent(true);
    auto Second = MakeForm<TSecondForm>();
    TavrixTesting::FailMakeCurrent(false);
    TestSupport::Boxes().Clear();
    const int Before = TavrixTesting::MakeCurrentCalls();
    Second->SetKolorTla(SecondColour);
    Second->Perform(WM_PAINT, 0, 0);
    EXPECT_THROW(Second->CaptureFrame(), Exception);
    EXPECT_EQ(TavrixTesting::MakeCurrentCalls(), Before);
    First->SetKolorTla(FirstColour);
    EXPECT_EQ(CapturedColour(*First), FirstColour);
}

} // namespace
