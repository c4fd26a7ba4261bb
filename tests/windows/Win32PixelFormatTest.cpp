// The resource's pixel-format request on Windows: the format the window got, as the system
// describes it (DescribePixelFormat, and WGL_ARB_pixel_format for the samples), is the one that
// the form reports as obtained, and has at least what was asked.
#include "TestSupport.h"

#include "Tavrix.h"

#include <GL/wglext.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const TFormResource *GNextResource = nullptr;

class TPlainForm : public TTavrix {
public:
    using TTavrix::TTavrix;
    static const TFormResource &FormResource() { return *GNextResource; }
    void DrawScene() override {}
};

struct TRequest {
    int DepthBits, StencilBits, Samples;
};

// The samples of the device context's format, as WGL_ARB_pixel_format tells them (0 without
// it); needs a current context.
int SystemSamples(HDC Dc, int Format) {
    const auto Query = reinterpret_cast<PFNWGLGETPIXELFORMATATTRIBIVARBPROC>(
        reinterpret_cast<void (*)()>(wglGetProcAddress("wglGetPixelFormatAttribivARB")));
    const int Attributes[] = {WGL_SAMPLE_BUFFERS_ARB, WGL_SAMPLES_ARB};
    int Values[] = {0, 0};
    if (!Query || !Query(Dc, Format, 0, 2, Attributes, Values))
        return 0;
    return Values[0] ? Values[1] : 0;
}

TEST(Win32PixelFormatTest, TheSystemDescribesTheFormatTheFormReportsAndItHasWhatWasAsked) {
    const TRequest Requests[] = {{16, 0, 0}, {24, 8, 0}, {16, 0, 4}, {24, 8, 4}};
    for (const TRequest &Request : Requests) {
        SCOPED_TRACE(std::to_string(Request.DepthBits) + " depth, " +
                     std::to_string(Request.StencilBits) + " stencil, " +
                     std::to_string(Request.Samples) + " samples");
        TFormResource Resource;
        Resource.DepthBits = Request.DepthBits;
        Resource.StencilBits = Request.StencilBits;
        Resource.Samples = Request.Samples;
        GNextResource = &Resource;
        const auto Form = TestSupport::MakeForm<TPlainForm>();
        const HDC Dc = GetDC(Form->Handle()); // the window's own DC (CS_OWNDC)
        const int Format = GetPixelFormat(Dc);
        ASSERT_GT(Format, 0);
        PIXELFORMATDESCRIPTOR Described{};
        ASSERT_GT(DescribePixelFormat(Dc, Format, sizeof Described, &Described), 0);
        const TPixelFormat Obtained = Form->PixelFormat();
        EXPECT_EQ(Obtained.DepthBits, Described.cDepthBits);
        EXPECT_EQ(Obtained.StencilBits, Described.cStencilBits);
        EXPECT_EQ(Obtained.Samples, SystemSamples(Dc, Format));
        EXPECT_GE(Obtained.DepthBits, Request.DepthBits);
        EXPECT_GE(Obtained.StencilBits, Request.StencilBits);
        EXPECT_GE(Obtained.Samples, Request.Samples);
        ReleaseDC(Form->Handle(), Dc);
    }
}

} // namespace
