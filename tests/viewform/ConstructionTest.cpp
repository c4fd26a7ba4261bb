#include "ProbeForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

using TestSupport::Boxes;
using TestSupport::Frames;
using TestSupport::MakeForm;

// Creates the log on first use, so it is ready whatever the order in which static objects are set
// up. It stands outside the unnamed namespace so that code in other files can link to it, and
// callers get a reference to the one log.
std::vector<std::string> &ProbeLog() {
    static std::vector<std::string> Log;
    return Log;
}

namespace {

class TChildForm : public TProbeForm {
public:
    using TProbeForm::TProbeForm;
    // Logs a different text from the base's lights, which shows in the log which of the two
    // overrides was called.
    void SetupLights() override { ProbeLog().push_back(Describe("child lights")); }
};

class TStoredForm : public TProbeForm {
public:
    using TProbeForm::TProbeForm;
    static const TFormResource &FormResource() {
        static const TFormResource Resource = [] {
            TFormResource Form;
            Form.Left = 40;
            Form.Top = 30;
            Form.Width = 320;
            Form.Height = 240;
            Form.Caption = "Stored";
            // Each stored value differs from what a new form has, such as 0.9 against 0.3 for the
            // ambient light and false against true for the mouse. A test can thus tell whether the
            // stored value or the default won.
            Form.StoredProperties = {{"KolorTla", std::int64_t{0x123456}},
                                     {"NatezenieSwiatlaOtoczenia", 0.9},
                                     {"ObslugaMyszy", false},
                                     {"SwobodneObroty", false},
                                     {"SwobodneObrotyWygaszanie", 2.0},
                                     {"Teksturowanie", false},
                                     {"NieruchomyPokoj", true},
                                     {"NieruchomyPokoj_Kolor", std::int64_t{0x00FF00}},
                                     {"Mgla", true}};
            return Form;
        }();
        return Resource;
    }
};

class Construction : public ::testing::Test {
protected:
    void SetUp() override {
        ProbeLog().clear();
        Boxes().Clear();
        Frames().Reset();
    }
    // The switch is global. Clearing it here also covers a test that stopped at a failed
    // assertion.
    void TearDown() override { TavrixTesting::FailMakeCurrent(false); }
};

TEST_F(Construction, OverridesRunInsideTheBaseSetUpInStepOrder) {
    auto Form = MakeForm<TProbeForm>();
    // The window's creation message comes before any context (a frame with no effect), then
    // the first viewport runs the concrete lights with the context current, then the form's
    // own construction.
    const std::vector<std::string> Expected = {
        "lights without context, own field 0", "scene without context, own field 0",
        "lights with context, own field 0", "own construction"};
    // "own field 0" shows that the overrides run before the form's own construction has set
    // FOwnValue to 42, so an override reached during set-up cannot rely on such fields.
    EXPECT_EQ(ProbeLog(), Expected);
    EXPECT_TRUE(Boxes().Texts.empty());
    EXPECT_EQ(Form->FOwnValue, 42);
}

TEST_F(Construction, AFormDerivedFromADerivedFormGetsItsOwnOverrides) {
    auto Form = MakeForm<TChildForm>();
    // Guards the indexing below. Entry 1 is skipped because it comes from the scene, which this
    // form inherits unchanged.
    ASSERT_GE(ProbeLog().size(), 3u);
    EXPECT_EQ(ProbeLog()[0], "child lights without context, own field 0");
    EXPECT_EQ(ProbeLog()[2], "child lights with context, own field 0");
}

TEST_F(Construction, LeavesTheContextCurrentWithTheRenderStateAndCaption) {
    testing::internal::CaptureStderr();
    auto Form = MakeForm<TProbeForm>();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // no notice, no cause
    const char *Version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    // glGetString gives null without a current context, and the caption check below would build a
    // string from it.
    ASSERT_NE(Version, nullptr);
    EXPECT_EQ(Form->Caption(), std::string("Tavrix, OpenGL ") + Version);
    GLint Mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &Mode);
    EXPECT_EQ(Mode, GL_MODELVIEW);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    // The timer exists, disabled, at 10 ms.
    ASSERT_NE(Form->FRotationTimer, nullptr);
    EXPECT_FALSE(Form->FRotationTimer->Enabled());
    EXPECT_EQ(Form->FRotationTimer->Interval(), 10u);
    // Field defaults.
    EXPECT_EQ(Form->KolorTla(), 0u);
    EXPECT_TRUE(Form->ObslugaMyszy());
    EXPECT_FLOAT_EQ(Form->FDistance, 10.0f);
    EXPECT_TRUE(Form->SwobodneObroty());
    EXPECT_FLOAT_EQ(Form->SwobodneObrotyWygaszanie(), 0.3f);
    EXPECT_FLOAT_EQ(Form->NatezenieSwiatlaOtoczenia(), 0.3f);
    EXPECT_FALSE(Form->NieruchomyPokoj());
    EXPECT_EQ(Form->NieruchomyPokoj_Kolor(), 0xFF0000u);
    EXPECT_TRUE(Form->Teksturowanie());
    EXPECT_FALSE(Form->FShowInfo);
    EXPECT_FALSE(Form->FShowAxes);
    EXPECT_FALSE(Form->Mgla());
    EXPECT_FALSE(Form->Visible()); // hidden until the application shows it
}

TEST_F(Construction, AFailedMakeCurrentIsReportedAndTheFormLivesOn) {
    // Must be set before the form is made, since its construction is what calls wglMakeCurrent.
    TavrixTesting::FailMakeCurrent(true);
    testing::internal::CaptureStderr();
    auto Form = MakeForm<TProbeForm>();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tavrix: Inicjacja grafiki OpenGL nie powiodła się: wglMakeCurrent: refused, as "
              "TavrixTesting::FailMakeCurrent asked\n");
    EXPECT_EQ(Boxes().Texts, std::vector<std::string>{"Inicjacja grafiki OpenGL nie powiodła się"});
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    // The caption ends after the blank because there is no version text to append without a
    // context.
    EXPECT_EQ(Form->Caption(), "Tavrix, OpenGL ");
    // Without a context frames and viewport rebuilds do nothing, and nothing fails.
    Form->Perform(WM_SIZE, SIZE_RESTORED, 0);
    Form->Perform(WM_PAINT, 0, 0);
    Form->SetKolorTla(0x0000FF);
    Form->StartFreeRotation(10, 0, 0);
    // Called directly instead of waiting for the timer. A speed of 10 moves the angle by 1 in one
    // tick, so the rotation is still computed although nothing can be drawn.
    Form->FreeRotationTick(nullptr);
    EXPECT_FLOAT_EQ(Form->FPhi, 1.0f);
}

TEST_F(Construction, StoredKolorTlaSurvivesWhileTheDefaultsReplaceTheOthers) {
    auto Form = MakeForm<TStoredForm>();
    EXPECT_EQ(Form->KolorTla(), 0x123456u);
    // 0.9 was stored and 0.3 is found: the form's defaults are written after the stored
    // properties, KolorTla being the one that keeps its stored value.
    EXPECT_FLOAT_EQ(Form->NatezenieSwiatlaOtoczenia(), 0.3f);
    EXPECT_TRUE(Form->ObslugaMyszy());
    EXPECT_TRUE(Form->SwobodneObroty());
    EXPECT_FLOAT_EQ(Form->SwobodneObrotyWygaszanie(), 0.3f);
    EXPECT_TRUE(Form->Teksturowanie());
    EXPECT_FALSE(Form->NieruchomyPokoj());
    EXPECT_EQ(Form->NieruchomyPokoj_Kolor(), 0xFF0000u);
    // A stored fog switch meets no context yet, so it has no effect.
    EXPECT_FALSE(Form->Mgla());
    // The resource's window: position, outer size; its caption is replaced.
    EXPECT_EQ(Form->Left(), 40);
    EXPECT_EQ(Form->Top(), 30);
    EXPECT_EQ(Form->Width(), 320);
    EXPECT_EQ(Form->Height(), 240);
    EXPECT_NE(Form->Caption(), "Stored");
}

TEST_F(Construction, DestructionReleasesTheContextAndPostsTheQuitMessage) {
    // Made with NewForm and a plain pointer, because the test itself must decide when the form is
    // destroyed.
    auto *Form = NewForm<TProbeForm>(nullptr);
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    delete Form;
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);
    EXPECT_TRUE(Application->Terminated());
    // A quit message left in place would carry over into later tests that run messages.
    TavrixTesting::ClearQuitMessage();
}

TEST_F(Construction, TheTimerGoesWithTheForm) {
    auto *Form = NewForm<TProbeForm>(nullptr);
    Form->StartFreeRotation(10, 0, 0);
    delete Form;
    TavrixTesting::ClearQuitMessage();
    ProbeLog().clear();
    // The condition never holds, so messages are handled for the full 60 ms, about six intervals
    // of the 10 ms timer. A timer that outlived its form would tick in that time, and a scene
    // drawn by it would appear in the emptied log.
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(60));
    EXPECT_TRUE(ProbeLog().empty());
}

// Forms that throw while they are made, in either phase.
class TThrowingConstructorForm : public TProbeForm {
public:
    explicit TThrowingConstructorForm(TComponent *Owner) : TProbeForm(Owner) {
        throw std::runtime_error("konstruktor");
    }
};

class TThrowingAfterConstructionForm : public TProbeForm {
public:
    using TProbeForm::TProbeForm;
    void AfterConstruction() override {
        TProbeForm::AfterConstruction();
        throw std::runtime_error("AfterConstruction");
    }
};

// A form that fails to be made goes without ending the program: the quit message its
// destruction posted goes with it (the caller's catch shows why in a box, which a quit message
// closes at once); a quit posted before stays.
TEST_F(Construction, AFormThatThrowsWhileItIsMadeLeavesNoQuitMessageOfItsOwn) {
    const std::pair<const char *, void (*)()> Failures[] = {
        {"in its constructor", [] { NewForm<TThrowingConstructorForm>(nullptr); }},
        {"in its AfterConstruction", [] { NewForm<TThrowingAfterConstructionForm>(nullptr); }},
    };
    for (const auto &[Where, Make] : Failures)
        for (const bool QuitBefore : {false, true}) {
            SCOPED_TRACE(std::string(Where) + (QuitBefore ? ", a quit posted before" : ""));
            if (QuitBefore)
                Application->Terminate();
            EXPECT_THROW(Make(), std::runtime_error);
            // A turn of the loop reads the system's own queue too (Windows keeps a quit there).
            TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(50));
            EXPECT_EQ(Application->Terminated(), QuitBefore);
            TavrixTesting::ClearQuitMessage();
        }
}

} // namespace
