// Frame capture (its pixels and errors; OpaqueCaptureTest.cpp saves PNG files) and the view
// state text of a view form.
#include "ProbeForm.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

using TestSupport::Frames;
using TestSupport::MakeForm;

namespace {

// Each test gets a new form whose green background and red quad can be told apart by colour alone.
// The form's rendering context must be current when a frame is captured, so a test that releases
// it puts it back before it ends.
class FrameCapture : public ::testing::Test {
protected:
    void SetUp() override {
        Form = MakeForm<TProbeForm>();
        // Green background; the probe's red quad right of the centre.
        Form->SetKolorTla(0x00FF00);
    }
    // Packs a pixel with red in the lowest byte and alpha in the highest: the bytes 00 FF 00 FF
    // give 0xFF00FF00. Callers mask with 0xFFFFFF to compare the colour without alpha.
    static std::uint32_t Pixel(const TFrameCapture &Capture, int X, int Y) {
        // Four bytes a pixel and no padding between rows: in a picture 100 wide, X = 2, Y = 1
        // starts at byte (100 + 2) * 4 = 408.
        const size_t At = (static_cast<size_t>(Y) * Capture.Width + X) * 4;
        return Capture.Rgba[At] | (Capture.Rgba[At + 1] << 8) | (Capture.Rgba[At + 2] << 16) |
               (static_cast<std::uint32_t>(Capture.Rgba[At + 3]) << 24);
    }
    TestSupport::TFormPtr<TProbeForm> Form;
};

TEST_F(FrameCapture, ReturnsTheFramesPixelsTopRowFirstAndDrawsOneFrame) {
    // The quad is moved up, so that only the upper half of the picture holds red.
    Form->FShiftY = 1.5f;
    // Reset comes after the form is made, so that the count of 1 below belongs to CaptureFrame
    // alone.
    Frames().Reset();
    Frames().Capture = true;
    const TFrameCapture Capture = Form->CaptureFrame();
    Frames().Capture = false;
    EXPECT_EQ(Frames().Count, 1);
    // The sizes are asserted, not just expected, because the loop below indexes Rgba by them and a
    // wrong size would read outside it.
    ASSERT_EQ(Capture.Width, Form->ClientWidth());
    ASSERT_EQ(Capture.Height, Form->ClientHeight());
    ASSERT_EQ(Capture.Rgba.size(), static_cast<size_t>(Capture.Width) * Capture.Height * 4);
    // The same frame as the one swapped, pixel for pixel (the harness reads it bottom-up).
    int Red = 0, RedInTheLowerHalf = 0;
    for (int Y = 0; Y < Capture.Height; ++Y)
        for (int X = 0; X < Capture.Width; ++X) {
            const std::uint32_t Colour = Pixel(Capture, X, Y) & 0xFFFFFF;
            ASSERT_EQ(Colour, Frames().PixelAt(X, Y)) << X << "," << Y;
            if ((Colour & 0xFF) > 40 && ((Colour >> 8) & 0xFF) < 20) { // red in the ambient light
                ++Red;
                // The comparison adds 0 or 1. Were the rows stored bottom first, the raised quad
                // would land here.
                RedInTheLowerHalf += Y >= Capture.Height / 2;
            }
        }
    // Without this, a picture with no red at all would pass the next check.
    EXPECT_GT(Red, 100);
    EXPECT_EQ(RedInTheLowerHalf, 0);
    EXPECT_EQ(Pixel(Capture, 0, 0) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(FrameCapture, FailsClearlyWithoutTheFormsContext) {
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    try {
        Form->CaptureFrame();
        ADD_FAILURE() << "a frame was captured without a context";
    } catch (const Exception &E) {
        EXPECT_NE(E.Message().find("rendering context is not current"), std::string::npos)
            << E.Message();
    }
    // The form still holds its handles, so the context can be made current again; the second
    // capture shows that the error left the form usable.
    ASSERT_TRUE(wglMakeCurrent(Form->FDeviceContext, Form->FRenderContext));
    EXPECT_NO_THROW(Form->CaptureFrame());
}

class TOwnFrameForm : public TProbeForm {
public:
    using TProbeForm::TProbeForm;
    // With DrawTheBase false nothing is drawn, so CaptureFrame gets no frame from the base to
    // read.
    void RenderFrame() override {
        if (DrawTheBase)
            TProbeForm::RenderFrame();
    }
    bool DrawTheBase = true;
};

TEST(FrameCaptureOfAnOverride, FailsWhenTheOverrideSwappedNoFrameOfTheBase) {
    auto Form = MakeForm<TOwnFrameForm>();
    Form->DrawTheBase = false;
    EXPECT_THROW(Form->CaptureFrame(), Exception);
    Form->DrawTheBase = true;
    EXPECT_EQ(Form->CaptureFrame().Width, Form->ClientWidth());
}

TEST_F(FrameCapture, SavingToAPlaceThatCannotBeWrittenThrowsWithTheReason) {
    // The missing folder makes the open fail even for root, which a file without write permission
    // would not.
    const std::string File = "/nonexistent-folder/frame.png";
    try {
        Form->SaveFrameAsPng(File);
        ADD_FAILURE() << "no error";
    } catch (const Exception &E) {
        EXPECT_NE(E.Message().find(File), std::string::npos) << E.Message();
        EXPECT_NE(E.Message().find("No such file or directory"), std::string::npos) << E.Message();
    }
}

class ViewState : public ::testing::Test {
protected:
    void SetUp() override { Form = MakeForm<TProbeForm>(); }
    TestSupport::TFormPtr<TProbeForm> Form;
};

TEST_F(ViewState, IsOneShortLineWithTheDefaults) {
    EXPECT_EQ(Form->ViewState(), "phi=0 theta=0 distance=10 shiftx=0 shifty=0 speedphi=0 "
                                 "speedtheta=0 damping=0.3 spinning=0");
}

// Most of these values have no exact binary form, so a text with too few digits would come back as
// a different float: 0.33333 is not 1 / 3.0f.
TEST_F(ViewState, ComesBackExactlyOnAnotherFormWithOneFrameAndTheSpin) {
    Form->FPhi = 0.1f;
    Form->FTheta = 1 / 3.0f;
    Form->FDistance = 12.3456789f;
    Form->FShiftX = -0.7f;
    Form->FShiftY = 1e-7f;
    Form->StartFreeRotation(7.25f, -3.1f, 0.05f);
    const AnsiString Text = Form->ViewState();

    // In a locale whose decimal separator is a comma, where one is installed.
    const std::string Previous = std::setlocale(LC_NUMERIC, nullptr);
    // When the locale is not installed, setlocale returns null and leaves the current one in
    // place, so the rest still runs.
    const bool Polish = std::setlocale(LC_NUMERIC, "pl_PL.UTF-8") != nullptr;
    auto Other = MakeForm<TProbeForm>();
    Frames().Reset();
    Other->ApplyViewState(Text);
    EXPECT_EQ(Other->ViewState(), Text);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    // Previous is a copy because a later setlocale call may overwrite the text it returned.
    std::setlocale(LC_NUMERIC, Previous.c_str());
    if (!Polish)
        std::printf("(pl_PL.UTF-8 is not installed: checked in the C locale only)\n");

    EXPECT_EQ(Frames().Count, 1);
    EXPECT_EQ(Other->FPhi, 0.1f);
    EXPECT_EQ(Other->FTheta, 1 / 3.0f);
    EXPECT_EQ(Other->FDistance, 12.3456789f);
    EXPECT_EQ(Other->FShiftX, -0.7f);
    EXPECT_EQ(Other->FShiftY, 1e-7f);
    EXPECT_EQ(Other->SwobodneObrotyWygaszanie(), 0.05f);
    EXPECT_TRUE(Other->FRotationTimer->Enabled());
    EXPECT_EQ(Text.find(','), AnsiString::npos);

    // A still view stops a running spin.
    Form->FRotationTimer->SetEnabled(false);
    // Other's timer was started by the first text, so this one has a running spin to stop.
    Other->ApplyViewState(Form->ViewState());
    EXPECT_FALSE(Other->FRotationTimer->Enabled());
}

// No button release is sent, so the text is taken in mid-drag. Moving 50 right and 10 up gives phi
// 10 and theta -2, or 0.2 a pixel.
TEST_F(ViewState, ADragInProgressIsSavedAsShown) {
    Form->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
    Form->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(150, 90));
    const AnsiString Text = Form->ViewState();
    EXPECT_EQ(Text.rfind("phi=10 theta=-2 ", 0), 0u) << Text;
}

TEST_F(ViewState, AMalformedTextThrowsAndChangesNothing) {
    const std::string Good = "phi=1 theta=2 distance=3 shiftx=4 shifty=5 speedphi=6 "
                             "speedtheta=7 damping=8 spinning=1";
    Form->ApplyViewState(Good); // a valid text, to be sure the cases differ only by their fault
    // Back to the defaults, which differ from Good in every value. A text refused only at its last
    // key, such as spinning=yes, would then show any value already applied.
    Form->ApplyViewState("phi=0 theta=0 distance=10 shiftx=0 shifty=0 speedphi=0 "
                         "speedtheta=0 damping=0.3 spinning=0");
    struct TCase {
        const char *Fault;
        std::string Text;
    };
    // Part must occur in Good, or replace throws std::out_of_range; only its first occurrence
    // changes.
    const auto Replace = [&Good](const std::string &Part, const std::string &With) {
        std::string Text = Good;
        Text.replace(Text.find(Part), Part.size(), With);
        return Text;
    };
    // 1e39 fits a double but not a float, whose largest value is about 3.4e38, while 1e31 fits a
    // float and is refused only as a distance.
    const TCase Cases[] = {
        {"empty", ""},
        {"a key missing", Replace("theta=2 ", "")},
        {"a key twice", Good + " phi=1"},
        {"an unknown key", Good + " colour=3"},
        {"no value", Replace("phi=1", "phi=")},
        {"no pair", Replace("phi=1", "phi")},
        {"not a number", Replace("phi=1", "phi=one")},
        {"a comma", Replace("phi=1", "phi=1,5")},
        {"trailing text", Replace("phi=1", "phi=1x")},
        {"not finite", Replace("phi=1", "phi=inf")},
        {"not a number at all", Replace("theta=2", "theta=nan")},
        {"beyond a float", Replace("theta=2", "theta=1e39")},
        {"distance 0", Replace("distance=3", "distance=0")},
        {"negative distance", Replace("distance=3", "distance=-3")},
        {"distance past the limit", Replace("distance=3", "distance=1e31")},
        {"spinning neither 0 nor 1", Replace("spinning=1", "spinning=yes")},
    };
    const AnsiString Before = Form->ViewState();
    for (const TCase &Case : Cases) {
        SCOPED_TRACE(Case.Fault);
        Frames().Reset();
        try {
            Form->ApplyViewState(Case.Text);
            ADD_FAILURE() << "accepted: " << Case.Text;
        } catch (const Exception &E) {
            EXPECT_EQ(E.Message().rfind("Not a view state: ", 0), 0u) << E.Message();
        }
        // Checked after each case, so that a change is reported under the fault that caused it.
        EXPECT_EQ(Form->ViewState(), Before);
        EXPECT_EQ(Frames().Count, 0);
    }
}

} // namespace
