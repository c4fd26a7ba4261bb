// The lit cube's form in this process, driven through its hook as the window system drives it:
// its keys, where its lamp stays when the lights are set up again, and its turning start.
#include "LitCubeForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

class TLitCubeProbe : public TLitCubeForm {
public:
    using TLitCubeForm::TLitCubeForm;
    using TTavrix::FPhi;
    using TTavrix::FTheta;
};

// The colour in the middle of the newest frame swapped, 0x00BBGGRR.
std::uint32_t Centre() {
    return Frames().PixelAt(Frames().Width / 2, Frames().Height / 2);
}

// Colour times Level, each channel to within 2.
::testing::AssertionResult IsShadeOf(std::uint32_t Seen, TColor Colour, double Level) {
    for (int Shift = 0; Shift <= 16; Shift += 8) {
        const double Want = Level * ((Colour >> Shift) & 0xFF);
        if (std::abs(static_cast<double>((Seen >> Shift) & 0xFF) - Want) > 2)
            return ::testing::AssertionFailure()
                   << std::hex << Seen << " is not " << Colour << " at " << Level;
    }
    return ::testing::AssertionSuccess();
}

class LitCube : public ::testing::Test {
protected:
    void SetUp() override { Frames().Reset(); }
    void TearDown() override { Frames().Capture = false; }
    TestSupport::TFormPtr<TLitCubeProbe> Form;
};

struct TKeyCase {
    const char *Name;
    std::vector<WORD> Keys;
    TShiftState Held; // the modifiers held while the keys are pressed
    bool LampOn;
    TColor Colour;
    double Level; // of the cube's face, seen head-on: ambient 0.3, with the lamp 1
};

TEST_F(LitCube, LAndCSwitchTheLampAndTheColourInTheFrameTheyDraw) {
    const TColor *Palette = TLitCubeForm::Palette;
    const TKeyCase Cases[] = {
        {"L: the lamp goes out", {'L'}, {}, false, Palette[0], 0.3},
        {"L twice: the lamp is back", {'L', 'L'}, {}, true, Palette[0], 1},
        {"C: the next colour", {'C'}, {}, true, Palette[1], 1},
        {"C three times: round to the first", {'C', 'C', 'C'}, {}, true, Palette[0], 1},
        {"C then L", {'C', 'L'}, {}, false, Palette[1], 0.3},
        {"Shift+L and Shift+C are not the form's",
         {'L', 'C'},
         TShiftState() << ssShift,
         true,
         Palette[0],
         1},
        {"Alt+L (a system key) is not the form's",
         {'L'},
         TShiftState() << ssAlt,
         true,
         Palette[0],
         1},
    };
    for (const TKeyCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Form.reset(); // the old form first: destroying one releases the current context
        Form = MakeForm<TLitCubeProbe>();
        // Not turned yet: the front face looks straight at the lamp. One frame before the
        // keys, so that only a frame of their own can show what they changed.
        Frames().Capture = true;
        Form->RenderFrame();
        for (WORD Key : Case.Keys) // through the hook and the resource's OnKeyDown
            TavrixTesting::SendKey(*Form, Key, Case.Held);
        EXPECT_EQ(Form->LampOn(), Case.LampOn);
        EXPECT_EQ(Form->CubeColour(), Case.Colour);
        EXPECT_TRUE(IsShadeOf(Centre(), Case.Colour, Case.Level));
        EXPECT_EQ(Frames().PixelAt(0, 0), TLitCubeForm::Background);
    }
}

std::array<GLfloat, 4> LampPosition() {
    std::array<GLfloat, 4> Position{};
    glGetLightfv(GL_LIGHT0, GL_POSITION, Position.data());
    return Position;
}

struct TSetUpAgainCase {
    const char *Name;
    void (*Trigger)(TLitCubeProbe &);
};

TEST_F(LitCube, ItsLampStaysAtTheViewerAndOutWhenTheLightsAreSetUpAgain) {
    const TSetUpAgainCase Cases[] = {
        {"resize", [](TLitCubeProbe &F) { F.Perform(WM_SIZE, SIZE_RESTORED, 0); }},
        {"ambient change", [](TLitCubeProbe &F) { F.SetNatezenieSwiatlaOtoczenia(0.4f); }},
        {"Enter: maximise", [](TLitCubeProbe &F) { F.Perform(WM_KEYDOWN, VK_RETURN, 1); }},
    };
    for (const TSetUpAgainCase &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Form.reset();
        Form = MakeForm<TLitCubeProbe>();
        // A frame of a turned scene leaves its matrix behind for the next set-up.
        Form->FPhi = 90;
        Form->FTheta = 30;
        Form->RenderFrame();
        Form->Perform(WM_KEYDOWN, 'L', 1);
        Case.Trigger(*Form);
        EXPECT_EQ(LampPosition(), (std::array<GLfloat, 4>{0, 0, 1, 0}));
        EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
        Form->Perform(WM_KEYDOWN, 'L', 1);
        EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
        EXPECT_EQ(LampPosition(), (std::array<GLfloat, 4>{0, 0, 1, 0}));
    }
}

TEST_F(LitCube, StartsTurningWithTheSpeedInTheCaption) {
    Form = MakeForm<TLitCubeProbe>();
    const float Start = Form->FPhi;
    EXPECT_TRUE(TavrixTesting::RunUntil(
        [&] { return Form->FPhi > Start && Form->Caption().rfind("Szybkosc obrotow: ", 0) == 0; },
        std::chrono::seconds(5)))
        << Form->Caption();
}

} // namespace
