// Frame capture: the pixels of a frame, read back from the back buffer between the frame's
// flush and its swap; captures of any size, drawn into a framebuffer object or in tiles of the
// view; both written as a compressed PNG by libpng.
#define GL_GLEXT_PROTOTYPES // the framebuffer-object calls, which Linux's libOpenGL exports
#include "AtExit.h"
#include "Tavrix.h"
#include "TavrixGraphics.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

using TavrixViewForm::TAtExit;

// What an encode holds, released however it ends: libpng leaves by longjmp on errors.
struct TPngEncoder {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::jmp_buf Escape;
    std::vector<std::uint8_t> File;
    char Words[256] = {};

    ~TPngEncoder() { png_destroy_write_struct(&Png, &Info); }
};

[[noreturn]] void EscapePngEncoder(png_structp Png, png_const_charp Message) {
    auto *Encoder = static_cast<TPngEncoder *>(png_get_error_ptr(Png));
    std::snprintf(Encoder->Words, sizeof Encoder->Words, "%s", Message);
    std::longjmp(Encoder->Escape, 1);
}

void AppendPngBytes(png_structp Png, png_bytep Data, std::size_t Size) {
    auto *Encoder = static_cast<TPngEncoder *>(png_get_io_ptr(Png));
    bool Stored = true;
    try {
        Encoder->File.insert(Encoder->File.end(), Data, Data + Size);
    } catch (const std::bad_alloc &) {
        Stored = false;
    }
    if (!Stored)
        png_error(Png, "not enough memory for the file");
}

// The bytes go to memory, which has nothing to flush.
void FlushNothing(png_structp) {}

// libpng's longjmp lands in this frame, so nothing here may need a destructor: every resource
// lives in Encoder. Rows are filtered as libpng chooses, deflated at zlib's default level. The
// capture is opaque: its alpha bytes are left out (libpng's filler), which makes the file
// smaller and the encode faster than RGBA.
void EncodePng(TPngEncoder &Encoder, const TFrameCapture &Capture, const AnsiString &FileName) {
    if (setjmp(Encoder.Escape))
        throw Exception("Cannot write " + FileName + ": " + Encoder.Words);
    png_set_write_fn(Encoder.Png, &Encoder, AppendPngBytes, FlushNothing);
    png_set_IHDR(Encoder.Png, Encoder.Info, static_cast<png_uint_32>(Capture.Width),
                 static_cast<png_uint_32>(Capture.Height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(Encoder.Png, Encoder.Info);
    png_set_filler(Encoder.Png, 0, PNG_FILLER_AFTER);
    const std::size_t RowBytes = static_cast<std::size_t>(Capture.Width) * 4;
    for (int Row = 0; Row < Capture.Height; ++Row)
        png_write_row(Encoder.Png, &Capture.Rgba[static_cast<std::size_t>(Row) * RowBytes]);
    png_write_end(Encoder.Png, nullptr);
}

// The capture as a PNG file: 8-bit RGB, not interlaced, no chunk but IHDR, IDAT and IEND.
std::vector<std::uint8_t> Png(const TFrameCapture &Capture, const AnsiString &FileName) {
    TPngEncoder Encoder;
    Encoder.Png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &Encoder, EscapePngEncoder, nullptr);
    if (Encoder.Png)
        Encoder.Info = png_create_info_struct(Encoder.Png);
    if (!Encoder.Info)
        throw Exception("Cannot write " + FileName + ": not enough memory for libpng");
    EncodePng(Encoder, Capture, FileName);
    return std::move(Encoder.File);
}

void WritePng(const TFrameCapture &Capture, const AnsiString &FileName) {
    const std::vector<std::uint8_t> File = Png(Capture, FileName);
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> Out(std::fopen(FileName.c_str(), "wb"),
                                                               std::fclose);
    if (!Out)
        throw Exception("Cannot write " + FileName + ": " + std::strerror(errno));
    if (std::fwrite(File.data(), 1, File.size(), Out.get()) != File.size() ||
        std::fflush(Out.get()) != 0)
        throw Exception("Cannot write " + FileName + ": " + std::strerror(errno));
}

constexpr const char *CaptureRefusal = "The frame cannot be captured";

// Whether the current context lists the extension (a whole word of GL_EXTENSIONS).
bool HasExtension(const char *Name) {
    const auto *Text = reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS));
    if (!Text)
        return false;
    const std::string List = std::string(" ") + Text + " ";
    return List.find(std::string(" ") + Name + " ") != std::string::npos;
}

// ARB_framebuffer_object's calls (OpenGL 3.0's): exported on Linux, looked up on Windows.
struct TFramebufferCalls {
    PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
};

#ifdef _WIN32
template <class Function> void Look(Function &Call, const char *Name) {
    Call = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(wglGetProcAddress(Name)));
}
#define TAVRIX_FBO_CALL(Member, Name) Look(Calls.Member, #Name)
#else
#define TAVRIX_FBO_CALL(Member, Name) Calls.Member = Name
#endif

// All of them, or none where the context lacks the extension.
TFramebufferCalls FramebufferCalls() {
    TFramebufferCalls Calls;
    if (!HasExtension("GL_ARB_framebuffer_object"))
        return Calls;
    TAVRIX_FBO_CALL(GenFramebuffers, glGenFramebuffers);
    TAVRIX_FBO_CALL(DeleteFramebuffers, glDeleteFramebuffers);
    TAVRIX_FBO_CALL(BindFramebuffer, glBindFramebuffer);
    TAVRIX_FBO_CALL(GenRenderbuffers, glGenRenderbuffers);
    TAVRIX_FBO_CALL(DeleteRenderbuffers, glDeleteRenderbuffers);
    TAVRIX_FBO_CALL(BindRenderbuffer, glBindRenderbuffer);
    TAVRIX_FBO_CALL(RenderbufferStorage, glRenderbufferStorage);
    TAVRIX_FBO_CALL(FramebufferRenderbuffer, glFramebufferRenderbuffer);
    TAVRIX_FBO_CALL(CheckFramebufferStatus, glCheckFramebufferStatus);
    const bool All = Calls.GenFramebuffers && Calls.DeleteFramebuffers && Calls.BindFramebuffer &&
                     Calls.GenRenderbuffers && Calls.DeleteRenderbuffers &&
                     Calls.BindRenderbuffer && Calls.RenderbufferStorage &&
                     Calls.FramebufferRenderbuffer && Calls.CheckFramebufferStatus;
    return All ? Calls : TFramebufferCalls();
}
#undef TAVRIX_FBO_CALL

// A framebuffer object of RGBA8 colour and a depth as deep as the window's, bound for drawing
// and reading while it lives; Complete false where none can be had (the window's back buffer
// is bound again then).
class TFramebuffer {
public:
    TFramebuffer(int Width, int Height) : FCalls(FramebufferCalls()) {
        if (!FCalls.GenFramebuffers)
            return;
        GLint DepthBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &DepthBits);
        const GLenum Depth = DepthBits <= 16   ? GL_DEPTH_COMPONENT16
                             : DepthBits <= 24 ? GL_DEPTH_COMPONENT24
                                               : GL_DEPTH_COMPONENT32;
        FCalls.GenFramebuffers(1, &FFramebuffer);
        FCalls.GenRenderbuffers(2, FRenderbuffers);
        FCalls.BindFramebuffer(GL_FRAMEBUFFER, FFramebuffer);
        const GLenum Formats[2] = {GL_RGBA8, Depth};
        const GLenum Attachments[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
        for (int Buffer = 0; Buffer < 2; ++Buffer) {
            FCalls.BindRenderbuffer(GL_RENDERBUFFER, FRenderbuffers[Buffer]);
            FCalls.RenderbufferStorage(GL_RENDERBUFFER, Formats[Buffer], Width, Height);
            FCalls.FramebufferRenderbuffer(GL_FRAMEBUFFER, Attachments[Buffer], GL_RENDERBUFFER,
                                           FRenderbuffers[Buffer]);
        }
        FCalls.BindRenderbuffer(GL_RENDERBUFFER, 0);
        Complete = FCalls.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        if (!Complete)
            Release();
    }
    ~TFramebuffer() { Release(); }
    TFramebuffer(const TFramebuffer &) = delete;
    TFramebuffer &operator=(const TFramebuffer &) = delete;

    bool Complete = false;

private:
    void Release() {
        if (!FFramebuffer)
            return;
        FCalls.BindFramebuffer(GL_FRAMEBUFFER, 0);
        FCalls.DeleteRenderbuffers(2, FRenderbuffers);
        FCalls.DeleteFramebuffers(1, &FFramebuffer);
        FFramebuffer = 0;
    }

    TFramebufferCalls FCalls;
    GLuint FFramebuffer = 0, FRenderbuffers[2] = {};
};

// A frustum's edge at pixel At of Size: the far edge exactly High, so that one tile of the
// whole size has exactly the view's projection.
double Edge(double Low, double High, int At, int Size) {
    return At == Size ? High : Low + (High - Low) * At / Size;
}

} // namespace

void TTavrix::RequireOwnContext(const char *Refusal) {
    UseOwnContext();
    if (!FRenderContext || wglGetCurrentContext() != FRenderContext)
        throw Exception(AnsiString(Refusal) + ": the form's rendering context is not current");
}

TFrameCapture TTavrix::CaptureFrame() {
    RequireOwnContext(CaptureRefusal);
    TFrameCapture Capture;
    FPendingCapture = &Capture;
    try {
        RenderFrame();
    } catch (...) {
        FPendingCapture = nullptr;
        throw;
    }
    const bool Read = FPendingCapture == nullptr;
    FPendingCapture = nullptr;
    if (!Read)
        throw Exception("The frame cannot be captured: RenderFrame did not swap a frame");
    return Capture;
}

void TTavrix::SaveFrameAsPng(const AnsiString &FileName) {
    const TFrameCapture Capture = CaptureFrame();
    if (Capture.Width <= 0 || Capture.Height <= 0)
        throw Exception("The frame cannot be saved: the client area is empty");
    WritePng(Capture, FileName);
}

void TTavrix::SaveFrameAsPng(const AnsiString &FileName, int Width, int Height) {
    WritePng(CaptureFrame(Width, Height), FileName);
}

// Each tile is the view's frustum cut down to the tile's pixels and drawn whole (clear, room,
// fog, axes): every pixel gets the projection it has in the whole picture, so nothing shows
// at the tile borders.
TFrameCapture TTavrix::CaptureFrame(int Width, int Height) {
    if (!(Width >= 1 && Height >= 1 && Width <= MaxCaptureSide && Height <= MaxCaptureSide &&
          static_cast<long long>(Width) * Height <= MaxCapturePixels))
        throw Exception("The frame cannot be captured at " + std::to_string(Width) + " x " +
                        std::to_string(Height) + ": each side must be 1 to " +
                        std::to_string(MaxCaptureSide) + " pixels, " +
                        std::to_string(MaxCapturePixels) + " pixels in all at most");
    RequireOwnContext(CaptureRefusal);
    TFrameCapture Capture;
    Capture.Width = Width;
    Capture.Height = Height;
    try {
        Capture.Rgba.resize(static_cast<size_t>(Width) * Height * 4);
    } catch (const std::bad_alloc &) {
        throw Exception("The frame cannot be captured at " + std::to_string(Width) + " x " +
                        std::to_string(Height) + ": not enough memory");
    }
    const int DeviceWidth = DrawableWidth(), DeviceHeight = DrawableHeight();
    int TileWidth = DeviceWidth, TileHeight = DeviceHeight;
    std::unique_ptr<TFramebuffer> Framebuffer;
    if ((Width > DeviceWidth || Height > DeviceHeight) && !FCaptureByTiles) {
        GLint MaxRenderbuffer = 0, MaxViewport[2] = {};
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &MaxRenderbuffer);
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, MaxViewport);
        const int Wide = std::min({Width, int{MaxRenderbuffer}, int{MaxViewport[0]}});
        const int High = std::min({Height, int{MaxRenderbuffer}, int{MaxViewport[1]}});
        if (Wide > 0 && High > 0) {
            Framebuffer = std::make_unique<TFramebuffer>(Wide, High);
            if (Framebuffer->Complete) {
                TileWidth = Wide;
                TileHeight = High;
            } else {
                Framebuffer.reset();
            }
        }
    }
    if (TileWidth <= 0 || TileHeight <= 0)
        throw Exception("The frame cannot be captured: the client area is empty");

    const TAtExit Restore{[&] {
        Framebuffer.reset();
        glViewport(0, 0, DeviceWidth, DeviceHeight);
        SetupProjection();
    }};
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPushAttrib(GL_PIXEL_MODE_BIT);
    const TAtExit RestorePixelState{[] {
        glPopAttrib();
        glPopClientAttrib();
    }};
    GLboolean DoubleBuffered = GL_TRUE;
    glGetBooleanv(GL_DOUBLEBUFFER, &DoubleBuffered);
    glReadBuffer(Framebuffer ? GL_COLOR_ATTACHMENT0 : DoubleBuffered ? GL_BACK : GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, Width);
    const TFrustum View = Frustum(Width, Height);
    for (int Bottom = 0; Bottom < Height; Bottom += TileHeight)
        for (int Left = 0; Left < Width; Left += TileWidth) {
            const int Right = std::min(Left + TileWidth, Width);
            const int Top = std::min(Bottom + TileHeight, Height);
            glViewport(0, 0, Right - Left, Top - Bottom);
            glMatrixMode(GL_PROJECTION);
            glLoadIdentity();
            glFrustum(Edge(View.Left, View.Right, Left, Width),
                      Edge(View.Left, View.Right, Right, Width),
                      Edge(View.Bottom, View.Top, Bottom, Height),
                      Edge(View.Bottom, View.Top, Top, Height), FNearPlane, FFarPlane);
            glMatrixMode(GL_MODELVIEW);
            DrawView(true);
            glFlush();
            glPixelStorei(GL_PACK_SKIP_PIXELS, Left);
            glPixelStorei(GL_PACK_SKIP_ROWS, Bottom);
            glReadPixels(0, 0, Right - Left, Top - Bottom, GL_RGBA, GL_UNSIGNED_BYTE,
                         Capture.Rgba.data());
        }
    // OpenGL reads the bottom row first; the picture is opaque, as a shown frame is.
    const size_t RowBytes = static_cast<size_t>(Width) * 4;
    for (int Top = 0, Bottom = Height - 1; Top < Bottom; ++Top, --Bottom)
        std::swap_ranges(Capture.Rgba.begin() + Top * RowBytes,
                         Capture.Rgba.begin() + (Top + 1) * RowBytes,
                         Capture.Rgba.begin() + Bottom * RowBytes);
    for (size_t Alpha = 3; Alpha < Capture.Rgba.size(); Alpha += 4)
        Capture.Rgba[Alpha] = 255;
    return Capture;
}

void TTavrix::TakePendingCapture() {
    if (!FPendingCapture)
        return;
    ReadBackBuffer(FPendingCapture->Width, FPendingCapture->Height, FPendingCapture->Rgba);
    FPendingCapture = nullptr;
}
