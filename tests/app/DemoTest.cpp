/*
 * Checks the demo form from its construction to its keys: starting properties, spin, lights,
 * texture, key commands and the pixels of its frames. TDemoProbe derives from the form, exposes
 * its state and notes what held as a frame began, before the base class draws. The tests drive it
 * through its methods or through Perform, then read the form, GL's state and two shared records,
 * Boxes() for message boxes and Frames() for drawn frames. Both fixtures clear these records
 * before a form is made, because construction itself draws frames and may show a box. GL can be
 * queried once a form has made its context.
 */
#include "TestSupport.h"
#include "Unit1.h"
#include "WorkingFolder.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

using TestSupport::Boxes;
using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

// The demo form as a test sees it: what its scene saw, and its state.
class TDemoProbe : public TForm1 {
public:
    using TForm1::TForm1;
    // Notes the switch before forwarding, so an entry is the value the base class is about to draw
    // with, not one changed later.
    void DrawScene() override {
        TexturedWhenDrawn.push_back(FTexturedSphere);
        TForm1::DrawScene();
    }
    // What the window commands had done by the time of each frame.
    struct TCommandState {
        bool Maximized, Visible;
        size_t BoxesShown;
    };
    // The state is taken before the base class draws, so an entry shows how far a window command
    // had got when its frame began.
    void RenderFrame() override {
        StateAtFrames.push_back({FMaximized, Visible(), Boxes().Texts.size()});
        TForm1::RenderFrame();
    }
    std::vector<bool> TexturedWhenDrawn;
    std::vector<TCommandState> StateAtFrames;
    using TForm1::FMaximized;
    using TForm1::FPhi;
    using TForm1::FRotationTimer;
    using TForm1::FSpeedPhi;
    using TForm1::FSpeedTheta;
    using TForm1::FTexturedSphere;
};

// GL writes four floats for a position or a colour but one for the spot cutoff; the zeroed array
// keeps the other three defined. A position comes back in eye coordinates, already multiplied by
// the modelview matrix that was current when it was set.
std::array<GLfloat, 4> Light(GLenum LightName, GLenum Parameter) {
    std::array<GLfloat, 4> Value{};
    glGetLightfv(LightName, Parameter, Value.data());
    return Value;
}

class Demo : public ::testing::Test {
protected:
    // The counters are reset before the form is made, so the frames of its construction stay in
    // the count that the tests start from.
    void SetUp() override {
        Boxes().Clear();
        Frames().Reset();
        Form = MakeForm<TDemoProbe>();
    }
    TestSupport::TFormPtr<TDemoProbe> Form;
};

TEST_F(Demo, OpensWithTheResourceWindowAndTheVersionCaption) {
    EXPECT_EQ(Form->Left(), 193);
    EXPECT_EQ(Form->Top(), 169);
    EXPECT_EQ(Form->Width(), 870);
    EXPECT_EQ(Form->Height(), 500);
    EXPECT_TRUE(Form->KeyPreview);
    EXPECT_TRUE(static_cast<bool>(Form->OnKeyDown));
    const char *Version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    // glGetString gives null when no context is current, and adding null to a std::string below
    // would be undefined, hence the fatal check.
    ASSERT_NE(Version, nullptr);
    EXPECT_EQ(Form->Caption(), std::string("Tavrix, OpenGL ") + Version);
}

TEST_F(Demo, ConstructionSetsItsPropertiesAndStartsTheSpin) {
    // The three setters of the construction each drew one frame.
    EXPECT_EQ(Frames().Count, 3);
    EXPECT_EQ(Form->KolorTla(), 0u);
    EXPECT_FALSE(Form->GetMgla());
    EXPECT_FLOAT_EQ(Form->NatezenieSwiatlaOtoczenia(), 0.5f);
    EXPECT_TRUE(Form->ObslugaMyszy());
    EXPECT_TRUE(Form->SwobodneObroty());
    EXPECT_EQ(Form->SwobodneObrotyWygaszanie(), 0.0f);
    EXPECT_FALSE(Form->NieruchomyPokoj());
    EXPECT_EQ(Form->NieruchomyPokoj_Kolor(), 0xFF0000u);
    EXPECT_TRUE(Form->FRotationTimer->Enabled());
    EXPECT_EQ(Form->FSpeedPhi, 10.0f);
    EXPECT_EQ(Form->FSpeedTheta, 0.0f);
    EXPECT_TRUE(Form->FTexturedSphere);
}

// Shows that virtual calls reach the probe during set-up. DrawScene ran four times although
// Frames().Count is 3 after the same construction: the frame of the window's creation reaches the
// scene but is not counted.
TEST_F(Demo, ItsOverridesRanInsideTheBaseSetUpWhileItsFieldWasStillFalse) {
    // The frame of the window's creation, then those of the three setters: all before the
    // textured-sphere switch is set.
    ASSERT_EQ(Form->TexturedWhenDrawn.size(), 4u);
    for (const bool Textured : Form->TexturedWhenDrawn)
        EXPECT_FALSE(Textured);
    // A frame asked for after construction is the first to see the switch on; back() is that
    // frame's entry.
    Form->RenderFrame();
    EXPECT_TRUE(Form->TexturedWhenDrawn.back());
}

TEST_F(Demo, LightFourStandsWhereTheLastFrameBeforeItsSetUpPutIt) {
    // Set up again by the ambient setter under the matrix of the fog setter's frame:
    // camera at 10 on z and the sphere's quarter turn about x.
    const auto Position = Light(GL_LIGHT4, GL_POSITION);
    // The light is placed at (0, -10, 10). A quarter turn about x takes (y, z) to (-z, y), giving
    // (0, -10, -10), and the camera at 10 takes 10 off z, giving -20. The tolerance absorbs the
    // rounding of the rotation.
    EXPECT_NEAR(Position[0], 0.0f, 1e-4);
    EXPECT_NEAR(Position[1], -10.0f, 1e-4);
    EXPECT_NEAR(Position[2], -20.0f, 1e-4);
    // A w of 1 makes the light positional rather than directional, which the 60 degree spot cone
    // below depends on.
    EXPECT_FLOAT_EQ(Position[3], 1.0f);
    EXPECT_EQ(Light(GL_LIGHT4, GL_DIFFUSE), (std::array<GLfloat, 4>{0.3f, 0.3f, 0.3f, 1.0f}));
    EXPECT_EQ(Light(GL_LIGHT4, GL_SPECULAR), (std::array<GLfloat, 4>{1, 1, 1, 1}));
    EXPECT_EQ(Light(GL_LIGHT4, GL_SPOT_CUTOFF)[0], 60.0f);
    EXPECT_EQ(Light(GL_LIGHT1, GL_DIFFUSE), (std::array<GLfloat, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT1));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT4));
    EXPECT_FALSE(glIsEnabled(GL_LIGHT0));
    GLint Depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &Depth);
    // GL's modelview stack starts at depth 1, so 1 here means that the pushes of the frames drawn
    // so far were matched by pops.
    EXPECT_EQ(Depth, 1);
}

TEST_F(Demo, AResizeOrAnAmbientChangeSetsLightFourUnderTheTurnedScene) {
    // Writing the angle alone does not touch GL; the frame after it leaves the turned matrix
    // current, and the triggers below then place the light under that matrix.
    Form->FPhi = 90.0f;
    Form->RenderFrame();
    struct TCase {
        const char *Name;
        void (*Trigger)(TDemoProbe &);
    };
    const TCase Cases[] = {
        {"resize", [](TDemoProbe &F) { F.Perform(WM_SIZE, SIZE_RESTORED, 0); }},
        {"ambient", [](TDemoProbe &F) { F.SetNatezenieSwiatlaOtoczenia(0.6f); }},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Case.Trigger(*Form);
        // (0, -10, 10) turned a quarter about x, then about y, then seen from z = 10.
        const auto Position = Light(GL_LIGHT4, GL_POSITION);
        // After the turn about x the light is at (0, -10, -10). The 90 degrees about y move z into
        // x, giving (-10, -10, 0), and the camera's distance makes z -10.
        EXPECT_NEAR(Position[0], -10.0f, 1e-4);
        EXPECT_NEAR(Position[1], -10.0f, 1e-4);
        EXPECT_NEAR(Position[2], -10.0f, 1e-4);
    }
}

TEST_F(Demo, DrawsALitSphereInTheMiddleOfABlackBackground) {
    // Capture is on for this one frame; its pixels stay readable after it is switched off.
    Frames().Capture = true;
    Form->RenderFrame();
    Frames().Capture = false;
    const int W = Frames().Width, H = Frames().Height;
    EXPECT_EQ(Frames().PixelAt(2, 2), 0u);
    const std::uint32_t Centre = Frames().PixelAt(W / 2, H / 2);
    // Red is the low byte and blue the third. Asking for both above 60 tells a lit, roughly
    // neutral surface from the black background.
    EXPECT_GT(Centre & 0xFF, 60u);
    EXPECT_GT((Centre >> 16) & 0xFF, 60u);
}

TEST_F(Demo, SpinsOneDegreePerTickWithoutSlowingDown) {
    for (int Tick = 0; Tick < 400; ++Tick)
        Form->FreeRotationTick(nullptr);
    // At speed 10 a tick adds 1 degree, so 400 ticks give 400. The angle is not wrapped at 360,
    // which would leave 40, and the unchanged speed below shows that no damping is applied.
    EXPECT_FLOAT_EQ(Form->FPhi, 400.0f);
    EXPECT_EQ(Form->FSpeedPhi, 10.0f);
    EXPECT_TRUE(Form->FRotationTimer->Enabled());
}

// Here the timer has to deliver the ticks through the message loop, where the test above calls the
// handler itself. Five degrees are five ticks, with five seconds allowed for them.
TEST_F(Demo, TheSpinRunsInTheRealLoop) {
    const float Start = Form->FPhi;
    EXPECT_TRUE(
        TavrixTesting::RunUntil([&] { return Form->FPhi >= Start + 5; }, std::chrono::seconds(5)));
}

} // namespace

namespace {

// Gives a test a working folder of its own but no form: the texture is loaded during construction,
// so the test must first decide whether the file is there.
class DemoTexture : public ::testing::Test {
protected:
    void SetUp() override {
        Boxes().Clear();
        Frames().Reset();
        Folder.emplace();
    }
    // The form goes before the folder it was started in. The default answerer is put back because
    // a test may have installed one that refers to its own local variables, which are gone by now;
    // this also runs after a failed assertion.
    void TearDown() override {
        Form.reset();
        Folder.reset();
        TestSupport::InstallDefaultBoxAnswerer();
    }
    static void CopyTexture() { TWorkingFolder::CopyDemoTexture(); }
    static GLint TextureLevel(int Level, GLenum Parameter) {
        // Starting from -1 keeps a query that wrote nothing apart from a level without an image,
        // which reports 0.
        GLint Value = -1;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, Level, Parameter, &Value);
        return Value;
    }
    std::optional<TWorkingFolder> Folder;
    TestSupport::TFormPtr<TDemoProbe> Form;
};

TEST_F(DemoTexture, WrapsTheSphereInTheImageOfTheDefaultTexture) {
    CopyTexture();
    Form = MakeForm<TDemoProbe>();
    EXPECT_TRUE(Boxes().Texts.empty());
    GLint Bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &Bound);
    EXPECT_EQ(Bound, 0); // no texture object anywhere
    EXPECT_EQ(TextureLevel(0, GL_TEXTURE_WIDTH), 1024);
    EXPECT_EQ(TextureLevel(0, GL_TEXTURE_HEIGHT), 512);
    EXPECT_EQ(TextureLevel(1, GL_TEXTURE_WIDTH), 512); // the mipmaps are built
    // 3 is the old way to give GL an internal format, as a number of colour components.
    EXPECT_EQ(TextureLevel(0, GL_TEXTURE_INTERNAL_FORMAT), 3);
    GLint Filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &Filter);
    // GL_LINEAR samples level 0 alone, so the smaller levels exist without being used for drawing.
    EXPECT_EQ(Filter, GL_LINEAR);
    // The map's coloured sectors show on the sphere; untextured it would be grey.
    Frames().Capture = true;
    int Coloured = 0;
    // The twelve ticks move the centre over 12 degrees of the map, one degree and one captured
    // frame at a time.
    for (int Turn = 0; Turn < 12; ++Turn) {
        Form->FreeRotationTick(nullptr);
        const std::uint32_t Centre = Frames().PixelAt(Frames().Width / 2, Frames().Height / 2);
        const int R = Centre & 0xFF, G = (Centre >> 8) & 0xFF, B = (Centre >> 16) & 0xFF;
        // Counts a pixel as coloured when its strongest and weakest channels lie more than 40
        // apart: (200, 120, 90) has a spread of 110 and counts, (130, 128, 125) has 5 and does
        // not. More than half of the twelve must count, which leaves room for a few pale spots.
        Coloured += std::max({R, G, B}) - std::min({R, G, B}) > 40;
    }
    Frames().Capture = false;
    EXPECT_GT(Coloured, 6);
}

TEST_F(DemoTexture, WithoutTheFileTheMessageComesOnceAndTheSphereIsPlain) {
    Form = MakeForm<TDemoProbe>();
    // Comparing the whole list checks the number of boxes as well as the text.
    EXPECT_EQ(Boxes().Texts, std::vector<std::string>{"Brak pliku tekstury tekstura.jpg"});
    // Texturing was switched on before the load, and no image came.
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(TextureLevel(0, GL_TEXTURE_WIDTH), 0);
    Frames().Capture = true;
    Form->RenderFrame();
    Frames().Capture = false;
    const std::uint32_t Centre = Frames().PixelAt(Frames().Width / 2, Frames().Height / 2);
    const int R = Centre & 0xFF, G = (Centre >> 8) & 0xFF, B = (Centre >> 16) & 0xFF;
    EXPECT_GT(R, 60);
    // A spread of 2 allows for rounding in a grey pixel. The brightness check before it is needed
    // too, since a black pixel would also have no spread.
    EXPECT_LE(std::max({R, G, B}) - std::min({R, G, B}), 2);
}

// MakeForm does not return until the box is answered, so the answerer has to watch the spin from
// inside the construction.
TEST_F(DemoTexture, TheSpinGoesOnBehindTheNoticeOfItsConstruction) {
    // The notice waits until five frames of the spin have been drawn behind it.
    const int Start = Frames().Count;
    bool SpunBehind = false;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &Box) {
        // Counted from before the form: 3 frames of the setters and 5 ticks make 8. Until then the
        // answer is false and the box stays open.
        if (Frames().Count >= Start + 3 + 5) // the three frames of the setters, then the ticks
            SpunBehind = Box.Text == "Brak pliku tekstury tekstura.jpg";
        // The deadline closes the box even if nothing spins; SpunBehind is then still false and
        // the test fails instead of hanging.
        return SpunBehind || std::chrono::steady_clock::now() > Deadline;
    });
    Form = MakeForm<TDemoProbe>();
    EXPECT_TRUE(SpunBehind);
    EXPECT_GE(Form->FPhi, 5.0f);
}

} // namespace

namespace {

struct TKeyCase {
    const char *Name;
    WORD Key;
    bool Shifted;
    std::function<bool(TDemoProbe &)> Changed; // asked after the key
    // The key handler draws one frame even for a key without a command. Fog, plus and minus expect
    // 2, because their setters draw a frame of their own as well.
    int FramesDrawn;
};

TEST_F(Demo, SingleKeysSwitchTheirPartOfTheRenderingAndEachDrawsAFrame) {
    const TKeyCase Cases[] = {
        {"1: light 1 off", '1', false, [](TDemoProbe &) { return !glIsEnabled(GL_LIGHT1); }, 1},
        {"0: light 0 on", '0', false, [](TDemoProbe &) { return glIsEnabled(GL_LIGHT0) != 0; }, 1},
        {"7: light 7 on", '7', false, [](TDemoProbe &) { return glIsEnabled(GL_LIGHT7) != 0; }, 1},
        {"A: smoothing on", 'A', false,
         [](TDemoProbe &) {
             return glIsEnabled(GL_POINT_SMOOTH) && glIsEnabled(GL_LINE_SMOOTH) &&
                    glIsEnabled(GL_POLYGON_SMOOTH);
         },
         1},
        {"B: blending off", 'B', false, [](TDemoProbe &) { return !glIsEnabled(GL_BLEND); }, 1},
        {"I: plain sphere", 'I', false, [](TDemoProbe &F) { return !F.FTexturedSphere; }, 1},
        {"M: fog on", 'M', false, [](TDemoProbe &F) { return F.GetMgla(); }, 2},
        {"N: room on", 'N', false, [](TDemoProbe &F) { return F.NieruchomyPokoj(); }, 1},
        {"T: texturing off", 'T', false, [](TDemoProbe &F) { return !F.Teksturowanie(); }, 1},
        {"plus", VK_OEM_PLUS, false,
         [](TDemoProbe &F) { return F.NatezenieSwiatlaOtoczenia() == 0.51f; }, 2},
        {"minus", VK_OEM_MINUS, false,
         [](TDemoProbe &F) { return F.NatezenieSwiatlaOtoczenia() == 0.49f; }, 2},
        {"8 has no command", '8', false, [](TDemoProbe &) { return true; }, 1},
        {"keypad plus has none", VK_ADD, false,
         [](TDemoProbe &F) { return F.NatezenieSwiatlaOtoczenia() == 0.5f; }, 1},
        {"shift+B changes nothing", 'B', true,
         [](TDemoProbe &) { return glIsEnabled(GL_BLEND) != 0; }, 1},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Every case from the demo's start state; the old form goes first, since destroying
        // a form releases whatever context is current.
        Form.reset();
        Form = MakeForm<TDemoProbe>();
        // Taken after the form is made, so the frames of its construction are left out of the
        // difference.
        const int Before = Frames().Count;
        WORD Key = Case.Key;
        // WM_KEYDOWN carries no Shift state in its parameters, so the shifted case hands it
        // straight to the handler.
        if (Case.Shifted)
            Form->FormKeyDown(Form.get(), Key, TShiftState() << ssShift);
        else
            Form->Perform(WM_KEYDOWN, Key, 1); // through the form's key event
        EXPECT_TRUE(Case.Changed(*Form));
        EXPECT_EQ(Frames().Count - Before, Case.FramesDrawn);
        EXPECT_EQ(Key, Case.Key);
    }
}

struct TCommandKeyCase {
    const char *Name;
    WORD Key;
    // The window command's effect, seen after the key.
    std::function<bool(TDemoProbe &)> Done;
};

TEST_F(Demo, EnterEscapeAndF1GetTheKeyHandlersFrameBeforeTheirCommand) {
    const TCommandKeyCase Cases[] = {
        {"Enter", VK_RETURN, [](TDemoProbe &F) { return F.FMaximized; }},
        {"Escape", VK_ESCAPE, [](TDemoProbe &F) { return !F.Visible(); }},
        {"F1", VK_F1, [](TDemoProbe &) { return Boxes().Texts.size() == 1; }},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Form.reset();
        Form = MakeForm<TDemoProbe>();
        Form->Show();
        // Construction and Show may already have left boxes and frames behind. Dropping them makes
        // front() the key's first frame and a box count of 1 the work of F1.
        Boxes().Clear();
        Form->StateAtFrames.clear();
        Form->Perform(WM_KEYDOWN, Case.Key, 1);
        EXPECT_TRUE(Case.Done(*Form));
        // The handler's frame came first, with nothing of the command done yet.
        ASSERT_FALSE(Form->StateAtFrames.empty());
        const TDemoProbe::TCommandState &First = Form->StateAtFrames.front();
        EXPECT_FALSE(First.Maximized);
        EXPECT_TRUE(First.Visible);
        EXPECT_EQ(First.BoxesShown, 0u);
    }
}

TEST_F(Demo, PlusAndMinusStopAtTheEndsAndBringBlendingAndLightsBack) {
    // Starts at the upper end, where a step of 0.01 would otherwise give 1.01; the lower end is
    // tried the same way.
    Form->SetNatezenieSwiatlaOtoczenia(1.0f);
    Form->Perform(WM_KEYDOWN, VK_OEM_PLUS, 1);
    EXPECT_EQ(Form->NatezenieSwiatlaOtoczenia(), 1.0f);
    Form->SetNatezenieSwiatlaOtoczenia(0.0f);
    Form->Perform(WM_KEYDOWN, VK_OEM_MINUS, 1);
    EXPECT_EQ(Form->NatezenieSwiatlaOtoczenia(), 0.0f);
    Form->Perform(WM_KEYDOWN, 'B', 1);
    Form->Perform(WM_KEYDOWN, '4', 1);
    Form->Perform(WM_KEYDOWN, 'A', 1);
    ASSERT_FALSE(glIsEnabled(GL_BLEND));
    ASSERT_FALSE(glIsEnabled(GL_LIGHT4));
    // From 0 the step does change the ambient light, and its setter sets up lights and blending
    // again. That undoes the B and 4 keys but leaves the smoothing that A switched on.
    Form->Perform(WM_KEYDOWN, VK_OEM_PLUS, 1);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_LIGHT4));
    EXPECT_TRUE(glIsEnabled(GL_POINT_SMOOTH)); // not part of the render state
}

} // namespace
