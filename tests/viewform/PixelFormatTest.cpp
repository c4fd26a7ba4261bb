// The pixel format that a form's resource asks for: what the form obtained, read back from
// OpenGL itself; a request met, multisampling seen in the picture, and a request the system
// cannot meet falling back to the view form's own format with one line on standard error.
#include "TestSupport.h"

#include "Tavrix.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#ifndef _WIN32
#include "XTools.h"
#endif

#ifndef GL_SAMPLES
#define GL_SAMPLES 0x80A9
#endif

namespace {

// The resource of the next form made; a test points it at its own before making one.
const TFormResource *GNextResource = nullptr;

// A white, unlit sphere of radius 2 on black: its edge is all that multisampling can change.
class TSphereForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    static const TFormResource &FormResource() { return *GNextResource; }
    void DrawScene() override {
        glDisable(GL_LIGHTING);
        glColor3ub(255, 255, 255);
        GLUquadric *Sphere = gluNewQuadric();
        gluSphere(Sphere, 2, 30, 30);
        gluDeleteQuadric(Sphere);
    }
};

struct TRequest {
    int DepthBits, StencilBits, Samples;
};

TFormResource ResourceAsking(const TRequest &Request) {
    TFormResource Resource;
    Resource.Width = 300;
    Resource.Height = 300;
    Resource.DepthBits = Request.DepthBits;
    Resource.StencilBits = Request.StencilBits;
    Resource.Samples = Request.Samples;
    return Resource;
}

// The form made from its own resource, which outlives it, with what its making wrote on
// standard error.
struct TMadeForm {
    std::unique_ptr<TFormResource> Resource;
    TestSupport::TFormPtr<TSphereForm> Form;
    std::string Errors;
};

TMadeForm MakeAsking(const TFormResource &Resource) {
    TMadeForm Made{std::make_unique<TFormResource>(Resource), nullptr, ""};
    GNextResource = Made.Resource.get();
    TestSupport::Boxes().Clear();
    testing::internal::CaptureStderr();
    Made.Form = TestSupport::MakeForm<TSphereForm>();
    Made.Errors = testing::internal::GetCapturedStderr();
    return Made;
}

TPixelFormat FromOpenGL() {
    GLint Depth = -1, Stencil = -1, Samples = -1;
    glGetIntegerv(GL_DEPTH_BITS, &Depth);
    glGetIntegerv(GL_STENCIL_BITS, &Stencil);
    glGetIntegerv(GL_SAMPLES, &Samples);
    return {Depth, Stencil, Samples, 0};
}

void ExpectSameBuffers(const TPixelFormat &Reported, const TPixelFormat &Actual) {
    EXPECT_EQ(Reported.DepthBits, Actual.DepthBits);
    EXPECT_EQ(Reported.StencilBits, Actual.StencilBits);
    EXPECT_EQ(Reported.Samples, Actual.Samples);
}

int Lines(const std::string &Text) {
    int Count = 0;
    for (const char C : Text)
        Count += C == '\n';
    return Count;
}

TEST(PixelFormatTest, WithNoRequestTheFormatIsTheViewFormsOwnAsOpenGLReportsIt) {
    const TMadeForm Made = MakeAsking(ResourceAsking({16, 0, 0}));
    const TPixelFormat Format = Made.Form->PixelFormat();
    ExpectSameBuffers(Format, FromOpenGL());
    EXPECT_GE(Format.DepthBits, 16);
    EXPECT_EQ(Made.Errors, "");
    EXPECT_TRUE(TestSupport::Boxes().Shown.empty());
#ifndef _WIN32
    // Windows keeps the driver's own interval (Wine's is 1); SDL's is set to 0.
    EXPECT_EQ(Format.SwapInterval, 0);
    // GLX prefers the deepest buffer: Mesa's 32 bits, with neither stencil nor samples.
    EXPECT_EQ(Format.DepthBits, 32);
    EXPECT_EQ(Format.StencilBits, 0);
    EXPECT_EQ(Format.Samples, 0);
#endif
}

TEST(PixelFormatTest, ARequestThatCanBeMetIsGivenAndReadBackFromOpenGL) {
    const TRequest Requests[] = {{24, 8, 0}, {16, 0, 4}, {24, 8, 4}, {0, 0, 0}};
    for (const TRequest &Request : Requests) {
        SCOPED_TRACE(std::to_string(Request.DepthBits) + " depth, " +
                     std::to_string(Request.StencilBits) + " stencil, " +
                     std::to_string(Request.Samples) + " samples");
        const TMadeForm Made = MakeAsking(ResourceAsking(Request));
        const TPixelFormat Format = Made.Form->PixelFormat();
        ExpectSameBuffers(Format, FromOpenGL());
        EXPECT_GE(Format.DepthBits, Request.DepthBits);
        EXPECT_GE(Format.StencilBits, Request.StencilBits);
        EXPECT_GE(Format.Samples, Request.Samples);
        EXPECT_EQ(Made.Errors, "");
        EXPECT_TRUE(TestSupport::Boxes().Shown.empty());
    }
}

#ifndef _WIN32
int WhitePixels(const TFrameCapture &Frame) {
    int Count = 0;
    for (size_t At = 0; At + 3 < Frame.Rgba.size(); At += 4)
        Count += Frame.Rgba[At] >= 240;
    return Count;
}

// Pixels of the shown window, as the X server holds them after the swap, that are neither the
// black background nor the white sphere. (Mesa's software driver reads one sample of a
// multisampled back buffer, so the picture is looked at where the samples have been resolved.)
int IntermediatePixelsShown(TSphereForm &Form) {
    Form.Show();
    TavrixTesting::RunUntil([] { return false; }, std::chrono::milliseconds(500));
    Form.RenderFrame();
    return XTools::CountPixels(
        TavrixTesting::NativeWindowId(Form),
        [](unsigned char R, unsigned char, unsigned char) { return R > 16 && R < 240; });
}

TEST(PixelFormatTest, MultisamplingGivesTheSpheresEdgeIntermediateColours) {
    const TMadeForm Plain = MakeAsking(ResourceAsking({16, 0, 0}));
    ASSERT_GT(WhitePixels(Plain.Form->CaptureFrame()), 1000) << "the sphere is drawn";
    EXPECT_EQ(IntermediatePixelsShown(*Plain.Form), 0);
    const TMadeForm Smooth = MakeAsking(ResourceAsking({16, 0, 4}));
    ASSERT_GE(Smooth.Form->PixelFormat().Samples, 4);
    // The sphere's outline is about 2 pi r = 250 pixels long here.
    EXPECT_GT(IntermediatePixelsShown(*Smooth.Form), 100);
}
#endif

TEST(PixelFormatTest, ARequestTheSystemCannotMeetFallsBackWithOneLineAndTheFormStillDraws) {
    const TMadeForm Default = MakeAsking(ResourceAsking({16, 0, 0}));
    const TPixelFormat Expected = Default.Form->PixelFormat();
    const TFrameCapture ExpectedFrame = Default.Form->CaptureFrame();
    const TRequest Impossible[] = {{48, 32, 0}, {16, 0, 64}};
    for (const TRequest &Request : Impossible) {
        SCOPED_TRACE(std::to_string(Request.DepthBits) + " depth, " +
                     std::to_string(Request.StencilBits) + " stencil, " +
                     std::to_string(Request.Samples) + " samples");
        const TMadeForm Made = MakeAsking(ResourceAsking(Request));
        EXPECT_EQ(Lines(Made.Errors), 1) << Made.Errors;
        EXPECT_EQ(Made.Errors.rfind("tavrix: the pixel format asked for (", 0), 0u) << Made.Errors;
        EXPECT_TRUE(TestSupport::Boxes().Shown.empty()) << "the set-up went on without a notice";
        const TPixelFormat Format = Made.Form->PixelFormat();
        ExpectSameBuffers(Format, Expected);
        ExpectSameBuffers(Format, FromOpenGL());
        EXPECT_EQ(Made.Form->CaptureFrame().Rgba, ExpectedFrame.Rgba);
    }
}

TEST(PixelFormatTest, ASwapIntervalOfOneIsObtainedOrFallsBackToZeroWithOneLine) {
    TFormResource Resource = ResourceAsking({16, 0, 0});
    Resource.SwapInterval = 1;
    const TMadeForm Made = MakeAsking(Resource);
    const TPixelFormat Format = Made.Form->PixelFormat();
    // Xvfb has no swap control at all: there the request falls back.
    if (Format.SwapInterval == 1) {
        EXPECT_EQ(Made.Errors, "");
    } else {
        EXPECT_EQ(Format.SwapInterval, 0);
        EXPECT_EQ(Lines(Made.Errors), 1) << Made.Errors;
        EXPECT_EQ(Made.Errors.rfind("tavrix: the swap interval asked for (1)", 0), 0u)
            << Made.Errors;
    }
    EXPECT_TRUE(TestSupport::Boxes().Shown.empty());
}

} // namespace
