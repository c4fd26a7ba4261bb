// Runs on an X server without GLX: no pixel format and no context can be had.
#include "TestSupport.h"
#include "Unit1.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

using TestSupport::Boxes;
using TestSupport::MakeForm;

namespace {

class TPlainForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    void DrawScene() override { ++Scenes; }
    int Scenes = 0;
};

const std::vector<std::string> SetUpNotices = {"Nie udało się ustalić formatu pikseli",
                                               "Nie udało się pobrać uchwytu kontekstu grafiki"};

TEST(WithoutGLX, TheFormReportsBothFailuresInOrderAndStillWorks) {
    Boxes().Clear();
    testing::internal::CaptureStderr();
    auto Form = MakeForm<TPlainForm>();
    const std::string Causes = testing::internal::GetCapturedStderr();
    // Each notice with its cause, one line each, on standard error.
    EXPECT_EQ(Causes, "tavrix: Nie udało się ustalić formatu pikseli: ChoosePixelFormat: GLX is "
                      "not supported\n"
                      "tavrix: Nie udało się pobrać uchwytu kontekstu grafiki: wglCreateContext: "
                      "the window has no pixel format\n");
    // Releasing with a null context succeeds, so there is no third notice.
    EXPECT_EQ(Boxes().Texts, SetUpNotices);
    EXPECT_EQ(Form->Caption(), "Tavrix, OpenGL ");
    Form->Show();
    const int Scenes = Form->Scenes;
    Form->Perform(WM_PAINT, 0, 0);
    Form->Perform(WM_SIZE, SIZE_RESTORED, 0);
    Form->SetMgla(true);
    EXPECT_FALSE(Form->GetMgla());
    EXPECT_EQ(Form->Scenes, Scenes + 3);
    // The timer still drives frames through the real loop.
    Form->StartFreeRotation(10, 0, 0);
    EXPECT_TRUE(TavrixTesting::RunUntil([&] { return Form->Scenes >= Scenes + 6; },
                                        std::chrono::seconds(5)));
}

TEST(WithoutGLX, EscapeClosesTheFormAndF1ShowsTheAboutBoxWithoutTheOpenGLVersion) {
    auto Form = MakeForm<TPlainForm>();
    Form->Show();
    std::vector<TavrixTesting::TShownBox> Shown;
    TavrixTesting::SetBoxAnswerer([&](const TavrixTesting::TShownBox &Box) {
        Shown.push_back(Box);
        return true;
    });
    Form->Perform(WM_KEYDOWN, VK_F1, 1);
    TestSupport::InstallDefaultBoxAnswerer();
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].Title, "TTavrix");
    EXPECT_EQ(Shown[0].Style, MB_ICONINFORMATION);
    EXPECT_EQ(Shown[0].Owner, Form->Handle());
    const std::string &Text = Shown[0].Text;
    // GLU answers without a context; OpenGL does not.
    EXPECT_NE(Text.find("\n\nOpenGL, wersja \nGLU, wersja 1."), std::string::npos) << Text;
    EXPECT_EQ(Text.rfind("Tavrix 1.1\n", 0), 0u) << Text;

    Form->Perform(WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(Form->Visible());
}

TEST(WithoutGLX, TheDemoStillConstructsAndSpins) {
    Boxes().Clear();
    auto Form = MakeForm<TForm1>();
    ASSERT_GE(Boxes().Texts.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(Boxes().Texts.begin(), Boxes().Texts.begin() + 2),
              SetUpNotices);
    EXPECT_EQ(Form->Caption(), "Tavrix, OpenGL ");
}

} // namespace
