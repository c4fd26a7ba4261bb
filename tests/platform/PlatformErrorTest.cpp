// A failing platform call keeps its cause for LastPlatformError: our own refusals in our words,
// named by the call. (SDL's own words: ChildProcessTest, on a display without GLX.)
#include "PictureForm.h"
#include "RecordingForm.h"

#include <functional>
#include <string>

namespace {

// Checks both sides of the stored cause: a refused call must set it, and a call that succeeds must
// leave it alone. The first test walks a table of calls bound to fail; the second runs a drawing
// form's whole life, once with no cause stored and once with one. The cause and the forced failure
// outlive a single call, so the fixture resets them around each test.
class PlatformErrorTest : public ::testing::Test {
protected:
    void SetUp() override { ClearPlatformError(); }
    void TearDown() override { TavrixTesting::FailMakeCurrent(false); }
};

struct TRefusalCase {
    const char *Call;
    const char *Why; // a part of the cause
    // Makes the call and returns true when it was refused. The lambdas may hold references to the
    // test's locals, so the table must not outlive them.
    std::function<bool()> Fails;
};

TEST_F(PlatformErrorTest, EachRefusalNamesItsCallAndWhy) {
    // Plain never gets a pixel format, while Drawing has one and a context from its construction;
    // the rows need both states.
    const auto Plain = TestSupport::MakeForm<TRecordingForm>();
    const auto Drawing = TestSupport::MakeForm<TPictureForm>();
    const HDC PlainDc = GetDC(Plain->Handle());
    const PIXELFORMATDESCRIPTOR Good = WindowFormatRequest();
    PIXELFORMATDESCRIPTOR Bitmap = Good;
    Bitmap.dwFlags = PFD_SUPPORT_OPENGL; // no PFD_DRAW_TO_WINDOW
    const TRefusalCase Cases[] = {
        {"GetDC", "no window", [] { return !GetDC(nullptr); }},
        {"ReleaseDC", "no device context", [] { return !ReleaseDC(nullptr, nullptr); }},
        {"ChoosePixelFormat", "no device context",
         [&] { return !ChoosePixelFormat(nullptr, &Good); }},
        {"ChoosePixelFormat", "no request", [&] { return !ChoosePixelFormat(PlainDc, nullptr); }},
        {"ChoosePixelFormat", "draw to a window",
         [&] { return !ChoosePixelFormat(PlainDc, &Bitmap); }},
        {"ChoosePixelFormat", "has its pixel format already",
         [&] { return !ChoosePixelFormat(Drawing->Dc, &Good); }},
        {"SetPixelFormat", "no format that ChoosePixelFormat gave",
         [&] { return !SetPixelFormat(PlainDc, 1, &Good); }},
        {"wglCreateContext", "no pixel format", [&] { return !wglCreateContext(PlainDc); }},
        {"wglMakeCurrent", "TavrixTesting::FailMakeCurrent",
         [&] {
             // Drawing's handles are good, so the switch alone causes the refusal. It goes off
             // again before Drawing's destructor calls wglMakeCurrent.
             TavrixTesting::FailMakeCurrent(true);
             const bool Failed = !wglMakeCurrent(Drawing->Dc, Drawing->Context);
             TavrixTesting::FailMakeCurrent(false);
             return Failed;
         }},
        {"wglDeleteContext", "no context", [] { return !wglDeleteContext(nullptr); }},
        {"SwapBuffers", "no pixel format", [&] { return !SwapBuffers(PlainDc); }},
        {"ShowWindow", "no window", [] { return !ShowWindow(nullptr, SW_SHOW); }},
    };
    for (const TRefusalCase &Case : Cases) {
        SCOPED_TRACE(std::string(Case.Call) + ": " + Case.Why);
        // Without this, a row whose call stored nothing could pass on the text of the row before,
        // as with the ChoosePixelFormat rows.
        ClearPlatformError();
        EXPECT_TRUE(Case.Fails());
        const AnsiString Cause = LastPlatformError();
        // rfind from position 0 can match only at the start, so "GetDC: no window" gives 0 and a
        // name further in gives npos.
        EXPECT_EQ(Cause.rfind(std::string(Case.Call) + ": ", 0), 0u) << Cause;
        EXPECT_NE(Cause.find(Case.Why), std::string::npos) << Cause;
    }
    ReleaseDC(Plain->Handle(), PlainDc);
}

TEST_F(PlatformErrorTest, CallsThatSucceedNeitherSetNorClearTheCause) {
    {
        // The block destroys the form before the check, so the destructor's calls are covered too.
        const auto Form = TestSupport::MakeForm<TPictureForm>();
        Form->Draw();
    }
    EXPECT_EQ(LastPlatformError(), "") << "a whole set-up, a frame and the clean-up";

    // A refusal made on purpose, to have a cause that the second form's calls could wrongly clear
    // or replace.
    EXPECT_FALSE(wglDeleteContext(nullptr));
    const AnsiString Cause = LastPlatformError();
    {
        const auto Form = TestSupport::MakeForm<TPictureForm>();
        Form->Draw();
    }
    EXPECT_EQ(LastPlatformError(), Cause);
    ClearPlatformError();
    EXPECT_EQ(LastPlatformError(), "");
}

} // namespace
