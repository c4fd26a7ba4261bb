// The pixel format that a form's resource asks for beyond the view form's own request, the one
// line that tells of a request the system cannot meet, and the format read back from OpenGL:
// the same for every backend.
#include "Backend.h"

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef GL_SAMPLES
#define GL_SAMPLES 0x80A9 // OpenGL 1.3; Windows' own header stops at 1.1
#endif

namespace Tavrix {
inline namespace Names {
namespace TavrixDetail {
namespace {

// What the resource asks for, as the notice names it: "24 depth bits, 8 stencil bits".
AnsiString FormatRequestText(const TFormResource &Resource) {
    AnsiString Text = std::to_string(Resource.DepthBits) + " depth bits";
    if (Resource.StencilBits)
        Text += ", " + std::to_string(Resource.StencilBits) + " stencil bits";
    if (Resource.Samples)
        Text += ", " + std::to_string(Resource.Samples) + " samples";
    return Text;
}

// Whether the current context's OpenGL has GL_SAMPLES (1.3 and later): asking an older one
// would leave an error behind for the form to find.
bool HasSampleQuery() {
    const auto *Version = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    if (!Version)
        return false;
    char *End = nullptr;
    const long Major = std::strtol(Version, &End, 10);
    const long Minor = *End == '.' ? std::strtol(End + 1, nullptr, 10) : 0;
    return Major > 1 || (Major == 1 && Minor >= 3);
}

} // namespace

bool AsksForOtherFormat(const TFormResource &Resource) {
    const TFormResource Default;
    return Resource.DepthBits != Default.DepthBits || Resource.StencilBits != Default.StencilBits ||
           Resource.Samples != Default.Samples;
}

void NoteFormatFallback(const TFormResource &Resource, const AnsiString &Why) {
    const AnsiString Asked = FormatRequestText(Resource);
    RecordFailure("ChoosePixelFormat: " + Asked + ": " + Why);
    std::fprintf(stderr,
                 "tavrix: the pixel format asked for (%s) cannot be had (%s); the default one "
                 "is used\n",
                 Asked.c_str(), Why.c_str());
}

void NoteSwapIntervalFallback(int Asked, const AnsiString &Why) {
    RecordFailure("swap interval " + std::to_string(Asked) + ": " + Why);
    std::fprintf(stderr,
                 "tavrix: the swap interval asked for (%d) cannot be had (%s); the default one "
                 "is used\n",
                 Asked, Why.c_str());
}

TPixelFormat ReadBackPixelFormat() {
    TPixelFormat Format;
    GLint Bits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &Bits);
    Format.DepthBits = Bits;
    Bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &Bits);
    Format.StencilBits = Bits;
    if (HasSampleQuery()) {
        Bits = 0;
        glGetIntegerv(GL_SAMPLES, &Bits);
        Format.Samples = Bits;
    }
    return Format;
}

} // namespace TavrixDetail
} // namespace Names
} // namespace Tavrix
