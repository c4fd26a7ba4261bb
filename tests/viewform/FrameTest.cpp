/*
 * Drives a probe form through its setters, resize messages and RenderFrame, then compares what it
 * left behind: the state GL reports, the captured picture, the number of frames and the probe's
 * log. SetUp gives each test a new form, whose making already sets up the render state, so a test
 * clears the log or takes a difference of counts before it measures. GL state belongs to the
 * current context and not to the fixture, which lets a test switch it directly and see what the
 * form puts back. FeedbackLines runs a frame in GL's feedback mode to get lines as coordinates and
 * colours instead of pixels.
 */
#include "ProbeForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        // The log is shared by all probes, so entries of an earlier form go before this one is
        // made. Those written during the making stay, and a test that counts entries has to clear
        // it again.
        ProbeLog().clear();
        Form = MakeForm<TProbeForm>();
        Frames().Reset();
        Frames().Capture = true;
    }
    void TearDown() override { Frames().Capture = false; }

    static std::array<GLfloat, 4> Floats(GLenum Name) {
        std::array<GLfloat, 4> Value{};
        glGetFloatv(Name, Value.data());
        return Value;
    }
    static void DrainErrors() {
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    static bool IsIdentity(const GLfloat *M) {
        for (int I = 0; I < 16; ++I)
            if (M[I] != (I % 5 == 0 ? 1.0f : 0.0f))
                return false;
        return true;
    }
    void Resize(int Width, int Height) {
        // The size goes in twice, as the client size the form can ask for and in the message, and
        // the first must be in place before the message is handled. For 400 by 300 the message
        // carries 0x012C0190, height in the high word.
        TavrixTesting::OverrideClientSize(*Form, Width, Height);
        Form->Perform(WM_SIZE, SIZE_RESTORED,
                      MAKELPARAM(static_cast<WORD>(Width), static_cast<WORD>(Height)));
    }

    TestSupport::TFormPtr<TProbeForm> Form;
};

struct TClearCase {
    TColor Colour;
    std::uint32_t Pixel; // 0x00BBGGRR as read back
};

TEST_F(Frame, ClearsToTheBackgroundColourFromItsThreeLowBytes) {
    const TClearCase Cases[] = {{0x000000FF, 0x0000FF}, // lowest byte: red
                                {0x00FF0000, 0xFF0000}, // third byte: blue
                                {0x0000FF00, 0x00FF00},
                                {0xFF00FF00, 0x00FF00}, // high byte of a system colour ignored
                                {0x00404040, 0x404040}};
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Colour);
        Form->SetKolorTla(Case.Colour);
        // Near a corner, well away from the probe's quad, so the pixel shows the clear colour
        // alone. The setter has drawn the frame by itself.
        EXPECT_EQ(Frames().PixelAt(3, 3), Case.Pixel);
        EXPECT_EQ(Floats(GL_COLOR_CLEAR_VALUE)[3], 0.0f);
    }
}

struct TWriteCase {
    const char *Name;
    std::function<void(TProbeForm &)> Write;
    int FramesDrawn;
};

TEST_F(Frame, FieldPropertiesDrawNothingWhileTheSettersAlwaysDraw) {
    // The last three cases write back the value just read from the form, so their frame cannot
    // come from a change of value.
    const TWriteCase Cases[] = {
        {"ObslugaMyszy", [](TProbeForm &F) { F.SetObslugaMyszy(true); }, 0},
        {"NieruchomyPokoj", [](TProbeForm &F) { F.SetNieruchomyPokoj(true); }, 0},
        {"NieruchomyPokoj_Kolor", [](TProbeForm &F) { F.SetNieruchomyPokoj_Kolor(0xFF); }, 0},
        {"Teksturowanie", [](TProbeForm &F) { F.SetTeksturowanie(false); }, 0},
        {"SwobodneObroty", [](TProbeForm &F) { F.SetSwobodneObroty(false); }, 0},
        {"SwobodneObrotyWygaszanie", [](TProbeForm &F) { F.SetSwobodneObrotyWygaszanie(1); }, 0},
        {"KolorTla unchanged", [](TProbeForm &F) { F.SetKolorTla(F.KolorTla()); }, 1},
        {"Mgla unchanged", [](TProbeForm &F) { F.SetMgla(F.GetMgla()); }, 1},
        {"ambient unchanged",
         [](TProbeForm &F) { F.SetNatezenieSwiatlaOtoczenia(F.NatezenieSwiatlaOtoczenia()); }, 1},
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const int Before = Frames().Count;
        Case.Write(*Form);
        EXPECT_EQ(Frames().Count - Before, Case.FramesDrawn);
    }
}

TEST_F(Frame, TheAmbientSetterRebuildsTheRenderStateBeforeItsFrame) {
    ProbeLog().clear();
    Form->SetNatezenieSwiatlaOtoczenia(0.3f);
    ASSERT_EQ(ProbeLog().size(), 2u);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test; the entry goes on with the context and the own field.
    EXPECT_EQ(ProbeLog()[0].rfind("lights", 0), 0u);
    EXPECT_EQ(ProbeLog()[1].rfind("scene", 0), 0u);
}

struct TAmbientCase {
    float Written;
    float Stored;
    const char *Caption;
};

TEST_F(Frame, TheAmbientLevelIsClampedAndShownAsATruncatedPercentage) {
    Form->FShowInfo = true;
    // NaN compares false with every number, so the outcome of a clamp depends on how its
    // comparisons are written; here it has to be 0. In the last row 0.51f is about 0.50999999 and
    // a hundred times that about 50.999999, cut to 50; a product rounded to float would already be
    // 51.
    const TAmbientCase Cases[] = {
        {-0.5f, 0.0f, "0"},
        {1.7f, 1.0f, "100"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "0"},
        {1.0f, 1.0f, "100"},
        {0.0f, 0.0f, "0"},
        {0.3f, 0.3f, "30"},
        {0.51f, 0.51f, "50"}, // the float nearest 0.51 lies just below it
    };
    for (const auto &Case : Cases) {
        SCOPED_TRACE(Case.Written);
        Form->SetNatezenieSwiatlaOtoczenia(Case.Written);
        EXPECT_EQ(Form->NatezenieSwiatlaOtoczenia(), Case.Stored);
        const auto Ambient = Floats(GL_LIGHT_MODEL_AMBIENT);
        EXPECT_EQ(Ambient[0], Case.Stored);
        EXPECT_EQ(Ambient[1], Case.Stored);
        EXPECT_EQ(Ambient[2], Case.Stored);
        EXPECT_EQ(Form->Caption(),
                  std::string("Natezenie oswietlenia otoczenia: ") + Case.Caption + "%");
    }
}

TEST_F(Frame, TheAmbientSetterLeavesTheCaptionAloneWithoutStatusTexts) {
    const std::string Before = Form->Caption();
    Form->SetNatezenieSwiatlaOtoczenia(0.7f);
    EXPECT_EQ(Form->Caption(), Before);
}

TEST_F(Frame, RenderStateAsGLReportsIt) {
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint Value = 0;
    glGetIntegerv(GL_COLOR_MATERIAL_FACE, &Value);
    EXPECT_EQ(Value, GL_FRONT_AND_BACK);
    glGetIntegerv(GL_COLOR_MATERIAL_PARAMETER, &Value);
    EXPECT_EQ(Value, GL_AMBIENT_AND_DIFFUSE);
    glGetIntegerv(GL_BLEND_SRC, &Value);
    EXPECT_EQ(Value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &Value);
    EXPECT_EQ(Value, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(Floats(GL_LIGHT_MODEL_AMBIENT)[0], 0.3f);
    EXPECT_EQ(Floats(GL_FOG_COLOR), (std::array<GLfloat, 4>{1, 1, 1, 1}));
    // With linear fog from 0 to 100, something 10 away keeps (100 - 10) / 100 = 0.9 of its own
    // colour, and at 100, the far plane of the frustum, it is all fog.
    EXPECT_EQ(Floats(GL_FOG_START)[0], 0.0f);
    EXPECT_EQ(Floats(GL_FOG_END)[0], 100.0f);
    glGetIntegerv(GL_FOG_MODE, &Value);
    EXPECT_EQ(Value, GL_LINEAR);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
}

TEST_F(Frame, FogLivesInGLOnly) {
    EXPECT_FALSE(Form->GetMgla());
    // GetMgla has to ask GL: a flag kept in the form would miss this switch.
    glEnable(GL_FOG); // switched by other code
    EXPECT_TRUE(Form->GetMgla());
    Form->SetMgla(false);
    EXPECT_FALSE(glIsEnabled(GL_FOG));
    Form->SetMgla(true);
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    Resize(300, 200); // survives render-state rebuilds
    Form->SetNatezenieSwiatlaOtoczenia(0.4f);
    EXPECT_TRUE(Form->GetMgla());
}

TEST_F(Frame, AResizeOrAnAmbientChangeSwitchesBlendingOnAgain) {
    // Switched off without the form's knowledge, so that only a rebuild of the render state can
    // switch it on again. Unlike fog, blending does not keep what other code chose.
    glDisable(GL_BLEND);
    Resize(320, 240);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    glDisable(GL_BLEND);
    Form->SetNatezenieSwiatlaOtoczenia(0.2f);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(Frame, AResizeRebuildsViewportProjectionAndRenderStateThenDraws) {
    ProbeLog().clear();
    const int Before = Frames().Count;
    Resize(400, 300);
    GLint Viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, Viewport);
    EXPECT_EQ(Viewport[2], 400);
    EXPECT_EQ(Viewport[3], 300);
    GLfloat Projection[16];
    glGetFloatv(GL_PROJECTION_MATRIX, Projection);
    // glFrustum(-0.1, 0.1, -0.075, 0.075, 0.3, 100): 2n/(r-l) = 3, 2n/(t-b) = 4.
    EXPECT_NEAR(Projection[0], 3.0f, 1e-5);
    // The half height of the frustum is its half width scaled by the client area: 0.1 * 300 / 400
    // = 0.075.
    EXPECT_NEAR(Projection[5], 4.0f, 1e-5);
    EXPECT_NEAR(Projection[10], -100.3f / 99.7f, 1e-5);
    EXPECT_EQ(Frames().Count - Before, 1);
    ASSERT_EQ(ProbeLog().size(), 2u);
    EXPECT_EQ(ProbeLog()[0].rfind("lights", 0), 0u);
    EXPECT_EQ(ProbeLog()[1].rfind("scene", 0), 0u);
}

TEST_F(Frame, AnEmptyClientAreaKeepsTheIdentityProjectionAndStillDraws) {
    struct TCase {
        int Width, Height;
        GLenum Error; // a frustum with bottom equal to top is rejected by GL
    };
    for (const TCase Case : {TCase{400, 0, GL_INVALID_VALUE}, TCase{0, 300, GL_NO_ERROR}}) {
        SCOPED_TRACE(std::to_string(Case.Width) + "x" + std::to_string(Case.Height));
        DrainErrors();
        const int Before = Frames().Count;
        Resize(Case.Width, Case.Height);
        EXPECT_EQ(glGetError(), Case.Error);
        GLfloat Projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, Projection);
        // Both cases end with the identity, though only the zero height makes GL record an error;
        // a missing error is no sign of a usable frustum.
        EXPECT_TRUE(IsIdentity(Projection));
        EXPECT_EQ(Frames().Count - Before, 1);
    }
    TavrixTesting::ClearClientSizeOverride(*Form);
}

TEST_F(Frame, TexturingIsOnForTheSceneOnlyAndOffAfterEveryFrame) {
    Form->RenderFrame();
    EXPECT_TRUE(Form->TextureOnInScene);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    Form->SetTeksturowanie(false);
    Form->RenderFrame();
    EXPECT_FALSE(Form->TextureOnInScene);
    Form->EnableTextureInScene = true; // what the scene switches on itself is switched off
    Form->RenderFrame();
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST_F(Frame, TheSceneGetsTheCameraShiftAndBothTurns) {
    Form->FShiftX = 1.0f;
    Form->FPhi = 90.0f;
    Form->RenderFrame();
    // Camera at z = 10, shifted by 1 along x, turned 90 degrees about y: x goes to -z.
    const GLfloat *M = Form->SceneMatrix;
    // Elements 12 to 14 hold the translation, as GL stores matrices by columns. It stays (1, 0,
    // -10) because the turn acts on the scene before the shift does; the other way round it would
    // be (-10, 0, -1).
    EXPECT_NEAR(M[12], 1.0f, 1e-5);
    EXPECT_NEAR(M[13], 0.0f, 1e-5);
    EXPECT_NEAR(M[14], -10.0f, 1e-5);
    EXPECT_NEAR(M[2], -1.0f, 1e-5); // image of the x axis
    GLint Depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &Depth);
    EXPECT_EQ(Depth, 1); // no matrix is pushed or popped
}

TEST_F(Frame, TheRoomStaysFixedOnScreenWhileTheSceneMoves) {
    Form->SetNieruchomyPokoj(true);
    Form->SetNieruchomyPokoj_Kolor(0xFF0000); // blue, unlike the red quad
    Form->RenderFrame();
    const int W = Frames().Width, H = Frames().Height;
    const std::uint32_t Wall = Frames().PixelAt(8, H / 2);
    const std::uint32_t BackWall = Frames().PixelAt(W / 2 - 40, H / 2 - 40);
    // The quad spans x from 0.5 to 0.9. At distance 10 and a frustum scale of 3 that is 0.15 to
    // 0.27 of half the width, or 0.075 W to 0.135 W right of the centre, so W / 10 hits it.
    const std::uint32_t Quad = Frames().PixelAt(W / 2 + W / 10, H / 2);
    EXPECT_NE(Wall, 0u);
    Form->FPhi = 180.0f; // the quad goes to the other side
    Form->FDistance = 5.0f;
    Form->RenderFrame();
    EXPECT_EQ(Frames().PixelAt(8, H / 2), Wall);
    EXPECT_EQ(Frames().PixelAt(W / 2 - 40, H / 2 - 40), BackWall);
    EXPECT_NE(Frames().PixelAt(W / 2 + W / 10, H / 2), Quad);
}

struct TLine {
    GLfloat X0, Y0, X1, Y1;
    GLfloat Red, Green, Blue;
};

// The lines of one frame in window coordinates, from GL's feedback mode.
std::vector<TLine> FeedbackLines(TProbeForm &Form) {
    std::vector<GLfloat> Buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(Buffer.size()), GL_3D_COLOR, Buffer.data());
    glRenderMode(GL_FEEDBACK);
    Form.RenderFrame();
    // Leaving feedback mode returns the number of floats written, or a negative number if the
    // buffer was too small. The loop then never runs and the empty list fails the caller's size
    // check.
    const GLint Size = glRenderMode(GL_RENDER);
    std::vector<TLine> Lines;
    constexpr int Vertex = 7; // x, y, z, r, g, b, a
    for (GLint I = 0; I < Size;) {
        const auto Token = static_cast<GLint>(Buffer[I++]);
        if (Token == GL_LINE_TOKEN || Token == GL_LINE_RESET_TOKEN) {
            const GLfloat *V = &Buffer[I];
            Lines.push_back({V[0], V[1], V[Vertex], V[Vertex + 1], V[3], V[4], V[5]});
            I += 2 * Vertex;
        } else if (Token == GL_POLYGON_TOKEN) {
            // A polygon gives its vertex count first: one of 4 vertices takes 28 more values to
            // skip.
            const auto Count = static_cast<GLint>(Buffer[I++]);
            I += Count * Vertex;
        } else if (Token == GL_POINT_TOKEN || Token == GL_BITMAP_TOKEN ||
                   Token == GL_DRAW_PIXEL_TOKEN || Token == GL_COPY_PIXEL_TOKEN) {
            I += Vertex;
        } else if (Token == GL_PASS_THROUGH_TOKEN) {
            I += 1;
        }
    }
    return Lines;
}

TEST_F(Frame, AxesComeInTwoSetsFixedWhiteAndTurningLightBlue) {
    Form->FShowAxes = true;
    Form->TurnInScene = true; // the blue set follows what the scene leaves on the matrix
    glDisable(GL_LIGHTING);   // exact colours in the feedback
    const auto First = FeedbackLines(*Form);
    Form->FPhi = 60.0f;
    const auto Turned = FeedbackLines(*Form);
    glEnable(GL_LIGHTING);
    // Three lines for each set, in drawing order: 0 to 2 are the white axes, 3 to 5 the blue ones,
    // with y in the middle of each set.
    ASSERT_EQ(First.size(), 6u);
    ASSERT_EQ(Turned.size(), 6u);
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(I);
        EXPECT_FLOAT_EQ(First[I].Red, 1.0f);
        EXPECT_FLOAT_EQ(First[I].Blue, 1.0f);
        EXPECT_NEAR(First[3 + I].Red, 100 / 255.0f, 1e-3);
        EXPECT_FLOAT_EQ(First[3 + I].Blue, 1.0f);
        EXPECT_FLOAT_EQ(Turned[I].X1, First[I].X1);
        EXPECT_FLOAT_EQ(Turned[I].Y1, First[I].Y1);
    }
    // The scene's quarter turn about x takes its y axis onto the viewer's line of sight: the
    // blue y axis shrinks to a point where the white one stands upright.
    EXPECT_NEAR(First[4].X1, First[4].X0, 0.5f);
    EXPECT_NEAR(First[4].Y1, First[4].Y0, 0.5f);
    EXPECT_GT(std::fabs(First[1].Y1 - First[1].Y0), 20.0f);
    // Turning the scene moves the blue x axis, never the white one.
    EXPECT_GT(std::fabs(Turned[3].X1 - First[3].X1), 5.0f);
}

} // namespace
