// The ImGui panel of a view form under real pointer and keys (xdotool) on the display the test
// runs on: X11, or SDL's Wayland driver under a weston nested in it when
// TAVRIX_TEST_WESTON_SCALE names weston's output scale. TAVRIX_TEST_SCALE is the scale the form
// is expected at (an X11 display at Xft.dpi 192 gives 2). The form's client area is found on
// the screen by its background colour; its panel's places are logical pixels.
#include "NestedWeston.h"
#include "PanelForm.h"
#include "TestSupport.h"
#include "XTools.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using TestSupport::TNestedWeston;

namespace {

// The background, a colour nothing else on the screen has.
constexpr TColor Background = 0xFF00FF;

int EnvironmentNumber(const char *Name, int Default) {
    const char *Value = std::getenv(Name);
    return Value && *Value ? std::atoi(Value) : Default;
}

const int WestonScale = EnvironmentNumber("TAVRIX_TEST_WESTON_SCALE", 0);
const int ExpectedScale = EnvironmentNumber("TAVRIX_TEST_SCALE", 1);

// The window whose screenshot shows the form: weston's on Wayland, the root window on X11.
std::string GScreenWindow;

class TScreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run on a test display";
        if (WestonScale == 0) {
            std::istringstream Info(XTools::Run("xwininfo -root").Output);
            for (std::string Word; Info >> Word && GScreenWindow.empty();)
                if (Word == "id:")
                    Info >> GScreenWindow;
            ASSERT_FALSE(GScreenWindow.empty()) << "xwininfo (x11-utils) is needed";
            GScreenWindow = std::to_string(std::stoul(GScreenWindow, nullptr, 16));
            return;
        }
        ASSERT_TRUE(TNestedWeston::Installed()) << "weston (tools/install-deps.sh test)";
        // "ą" is AltGr+a on a Polish keyboard: for the X server, where xdotool finds it (the
        // keymap itself), and for weston, which takes the layout's name from the server at its
        // start (the rules' names) and would not know xdotool's spare keys. The display is the
        // test's own.
        ASSERT_TRUE(XTools::Run("setxkbmap -layout pl && "
                                "setxkbmap -print -layout pl | xkbcomp -w0 - $DISPLAY")
                        .Succeeded);
        FWeston = std::make_unique<TNestedWeston>(WestonScale);
        ASSERT_TRUE(FWeston->WaitUntilListening()) << "weston made no socket";
        for (int Try = 0; Try < 100 && GScreenWindow.empty(); ++Try) {
            std::istringstream Ids(
                XTools::Run(
                    "xdotool search --onlyvisible --class '^Weston Compositor$' 2>/dev/null")
                    .Output);
            Ids >> GScreenWindow;
            std::this_thread::sleep_for(100ms);
        }
        ASSERT_FALSE(GScreenWindow.empty()) << "no window of weston's on the test display";
        setenv("WAYLAND_DISPLAY", FWeston->Socket().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "wayland", 1);
    }
    void TearDown() override { FWeston.reset(); }

private:
    std::unique_ptr<TNestedWeston> FWeston;
};

const auto *const GScreen = ::testing::AddGlobalTestEnvironment(new TScreenEnvironment);

void Pause(std::chrono::milliseconds Time) {
    TavrixTesting::RunUntil([] { return false; }, Time);
}

// One shown panel form for the suite; each test starts from the panel's first values.
class PanelUnderRealInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Form = NewForm<TPanelForm>(nullptr);
        Form->SetKolorTla(Background);
        Form->Show();
        TavrixTesting::RunUntil([] { return Form->ScaleFactor() == ExpectedScale; }, 5s);
        Pause(300ms);
        FindClientArea();
    }
    static void TearDownTestSuite() {
        delete Form;
        TavrixTesting::ClearQuitMessage();
    }
    void SetUp() override {
        ASSERT_EQ(Form->ScaleFactor(), ExpectedScale);
        ASSERT_GT(Width, 0) << "the form's client area is not on the screen";
        Form->Panel = TPanel();
        Form->KeysSeen.clear();
        Form->SetCamera(TCamera());
        Form->RenderFrame();
    }

    // Where the background shows on the screen: the client area, whose top left corner the
    // panel leaves free.
    static void FindClientArea() {
        for (int Try = 0; Try < 50 && Width == 0; ++Try) {
            const XTools::TScreenshot Shot = XTools::Screenshot(std::stoul(GScreenWindow));
            int Left = Shot.Width, Top = Shot.Height, Right = -1, Bottom = -1;
            for (int Y = 0; Y < Shot.Height; ++Y)
                for (int X = 0; X < Shot.Width; ++X) {
                    const unsigned char *Pixel =
                        &Shot.Rgb[(static_cast<size_t>(Y) * Shot.Width + X) * 3];
                    if (Pixel[0] == 255 && Pixel[1] == 0 && Pixel[2] == 255) {
                        Left = std::min(Left, X);
                        Top = std::min(Top, Y);
                        Right = std::max(Right, X);
                        Bottom = std::max(Bottom, Y);
                    }
                }
            if (Right - Left + 1 == Form->DrawableWidth() &&
                Bottom - Top + 1 == Form->DrawableHeight()) {
                const XTools::TGeometry Place = XTools::Geometry(std::stoul(GScreenWindow));
                OriginX = Place.X + Left;
                OriginY = Place.Y + Top;
                Width = Right - Left + 1;
            } else {
                Pause(100ms);
            }
        }
    }

    // xdotool's arguments for a move to the client point (logical pixels).
    static std::string MoveTo(float X, float Y) {
        return "mousemove " + std::to_string(OriginX + static_cast<int>(X * ExpectedScale)) + " " +
               std::to_string(OriginY + static_cast<int>(Y * ExpectedScale)) + " ";
    }
    // Runs xdotool, then the form's loop for a while, or until Done holds.
    static void Xdotool(const std::string &Arguments, const std::function<bool()> &Done = {}) {
        ASSERT_TRUE(XTools::Run("xdotool " + Arguments).Succeeded) << Arguments;
        if (Done)
            TavrixTesting::RunUntil(Done, 3s);
        Pause(150ms);
    }
    // Types Text with xdotool running beside the loop: a character the keymap lacks goes to a
    // spare key only while xdotool presses it, so the loop must read it meanwhile.
    static void Type(const std::string &Text, const std::function<bool()> &Done) {
        ASSERT_EQ(TestSupport::Shell("xdotool type --delay 80 '" + Text + "' >/dev/null 2>&1 &"),
                  0);
        TavrixTesting::RunUntil(Done, 5s);
        Pause(150ms);
    }
    // Moves in from outside, waits, then clicks (weston's pointer lags a move into its window).
    static void Click(float X, float Y, const std::function<bool()> &Done = {}) {
        Xdotool("mousemove 0 0 " + MoveTo(X, Y) + "sleep 0.2 click 1", Done);
    }
    // A left drag, held until Moved holds (or a while), then released.
    static void Drag(float FromX, float ToX, float Y, const std::function<bool()> &Moved) {
        std::string Steps;
        for (int Step = 1; Step <= 5; ++Step)
            Steps += MoveTo(FromX + (ToX - FromX) * Step / 5, Y) + "sleep 0.05 ";
        Xdotool("mousemove 0 0 " + MoveTo(FromX, Y) + "sleep 0.2 mousedown 1 sleep 0.1 " + Steps,
                Moved);
        DragPhi = Form->Camera().Phi;
        Xdotool("mouseup 1");
    }

    static TPanelForm *Form;
    static int OriginX, OriginY, Width;
    static float DragPhi;
};

TPanelForm *PanelUnderRealInput::Form = nullptr;
int PanelUnderRealInput::OriginX = 0, PanelUnderRealInput::OriginY = 0,
    PanelUnderRealInput::Width = 0;
float PanelUnderRealInput::DragPhi = 0;

TEST_F(PanelUnderRealInput, AClickOnTheCheckBoxTogglesIt) {
    const TItemBox Box = Form->Panel.CheckBox;
    Click(Box.CenterX(), Box.CenterY(), [] { return Form->Panel.Checked; });
    EXPECT_TRUE(Form->Panel.Checked);
    EXPECT_EQ(Form->Camera().Phi, 0.0f);
}

TEST_F(PanelUnderRealInput, ADragOfTheSliderMovesItAndNotTheScene) {
    const TItemBox Box = Form->Panel.SliderBox;
    Drag(Box.Left + 5, Box.Right - 2, Box.CenterY(), [] { return Form->Panel.Level > 0.95f; });
    EXPECT_GT(Form->Panel.Level, 0.95f);
    EXPECT_EQ(DragPhi, 0.0f);
    EXPECT_EQ(Form->Camera().Phi, 0.0f);
}

TEST_F(PanelUnderRealInput, ADragOutsideThePanelTurnsTheScene) {
    Drag(300, 350, 300, [] { return Form->Camera().Phi >= 10.0f - 1e-3f; });
    EXPECT_NEAR(DragPhi, 10.0f, 1e-3); // 50 logical pixels, a fifth of a degree each
    EXPECT_EQ(Form->Panel.Level, 0.5f);
}

TEST_F(PanelUnderRealInput, TypingIntoTheFieldGivesItsCharactersAndTheKeyHandlerNone) {
    const TItemBox Box = Form->Panel.TextBox;
    Click(Box.CenterX(), Box.CenterY());
    const int Width = Form->ClientWidth();
    Type("Ab\xc4\x85", [] { return std::strcmp(Form->Panel.Text, "Ab\xc4\x85") == 0; });
    Xdotool("key Return");
    EXPECT_STREQ(Form->Panel.Text, "Ab\xc4\x85");
    EXPECT_TRUE(Form->KeysSeen.empty());
    Pause(500ms); // a maximise would have come by now
    EXPECT_EQ(Form->ClientWidth(), Width);
}

TEST_F(PanelUnderRealInput, WithNoFieldFocusedTheKeysReachTheForm) {
    Click(300, 300);
    Xdotool("key x", [] { return !Form->KeysSeen.empty(); });
    EXPECT_EQ(Form->KeysSeen, std::vector<WORD>{'X'});
    EXPECT_STREQ(Form->Panel.Text, "");
}

// The panel as ImGui lays it out at a scale of 1 in a context of the test's own, with the
// font at the given size (the form's own font file).
struct TReference {
    ImVec2 PanelSize;
    std::vector<unsigned char> Glyphs;
    int AtlasWidth = 0, AtlasHeight = 0;
};

TReference ReferenceAt(float FontPixels) {
    ImGuiContext *Current = ImGui::GetCurrentContext();
    ImGuiContext *Own = ImGui::CreateContext();
    ImGui::SetCurrentContext(Own);
    ImGuiIO &IO = ImGui::GetIO();
    IO.IniFilename = nullptr;
    static const ImWchar Ranges[] = {0x0020, 0x017F, 0};
    ImFontConfig Config;
    IO.Fonts->AddFontFromFileTTF("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", FontPixels,
                                 &Config, Ranges);
    unsigned char *Pixels = nullptr;
    TReference Reference;
    IO.Fonts->GetTexDataAsAlpha8(&Pixels, &Reference.AtlasWidth, &Reference.AtlasHeight);
    Reference.Glyphs.assign(Pixels, Pixels + Reference.AtlasWidth * Reference.AtlasHeight);
    IO.FontGlobalScale = TImGuiTavrix::FontSize / FontPixels;
    IO.DisplaySize = ImVec2(640, 480);
    for (int Frame = 0; Frame < 2; ++Frame) { // an auto-fitting window takes its size in two
        ImGui::NewFrame();
        TPanel Panel;
        Panel.Draw();
        Reference.PanelSize = Panel.Size;
        ImGui::EndFrame();
    }
    ImGui::DestroyContext(Own);
    ImGui::SetCurrentContext(Current);
    return Reference;
}

TEST_F(PanelUnderRealInput, ThePanelKeepsItsLogicalSizeAndItsGlyphsHaveTheDeviceSize) {
    const TReference AtOne = ReferenceAt(TImGuiTavrix::FontSize);
    EXPECT_NEAR(Form->Panel.Size.x, AtOne.PanelSize.x, 1.0f);
    EXPECT_NEAR(Form->Panel.Size.y, AtOne.PanelSize.y, 1.0f);
    ImGui::SetCurrentContext(Form->OverlayContext());
    const ImGuiIO &IO = ImGui::GetIO();
    EXPECT_EQ(IO.DisplayFramebufferScale.x, static_cast<float>(ExpectedScale));
    const TReference Device = ReferenceAt(TImGuiTavrix::FontSize * ExpectedScale);
    unsigned char *Pixels = nullptr;
    int AtlasWidth = 0, AtlasHeight = 0;
    IO.Fonts->GetTexDataAsAlpha8(&Pixels, &AtlasWidth, &AtlasHeight);
    ASSERT_EQ(AtlasWidth, Device.AtlasWidth);
    ASSERT_EQ(AtlasHeight, Device.AtlasHeight);
    EXPECT_TRUE(std::equal(Device.Glyphs.begin(), Device.Glyphs.end(), Pixels))
        << "the atlas is not the font rendered at " << TImGuiTavrix::FontSize * ExpectedScale
        << " pixels";
}

} // namespace
