// Frame capture: the pixels of a frame, read back from the back buffer between the frame's
// flush and its swap, and written as a compressed PNG by libpng.
#include "Tavrix.h"
#include "TavrixGraphics.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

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

} // namespace

TFrameCapture TTavrix::CaptureFrame() {
    UseOwnContext();
    if (!FRenderContext || wglGetCurrentContext() != FRenderContext)
        throw Exception("The frame cannot be captured: the form's rendering context is not "
                        "current");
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
    const std::vector<std::uint8_t> File = Png(Capture, FileName);
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> Out(std::fopen(FileName.c_str(), "wb"),
                                                               std::fclose);
    if (!Out)
        throw Exception("Cannot write " + FileName + ": " + std::strerror(errno));
    if (std::fwrite(File.data(), 1, File.size(), Out.get()) != File.size() ||
        std::fflush(Out.get()) != 0)
        throw Exception("Cannot write " + FileName + ": " + std::strerror(errno));
}

void TTavrix::TakePendingCapture() {
    if (!FPendingCapture)
        return;
    ReadBackBuffer(FPendingCapture->Width, FPendingCapture->Height, FPendingCapture->Rgba);
    FPendingCapture = nullptr;
}
