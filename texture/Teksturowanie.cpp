#include "Teksturowanie.h"

#include "TavrixGraphics.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

namespace {

struct TImage {
    std::unique_ptr<std::uint32_t[]> Pixels; // null when the file did not load
    int Width = 0, Height = 0;
};

bool IsJpegName(const AnsiString &FileName) {
    const AnsiString Extension = ExtractFileExt(FileName);
    return Extension == ".jpg" || Extension == ".jpe" || Extension == ".jpeg";
}

std::unique_ptr<std::uint32_t[]> AllocatePixels(int Width, int Height) {
    const std::size_t Count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    std::unique_ptr<std::uint32_t[]> Pixels(new std::uint32_t[Count]);
    PreferHugePages(Pixels.get(), Count * sizeof(std::uint32_t));
    return Pixels;
}

std::uint8_t *RowBytes(const TImage &Image, std::size_t Row) {
    return reinterpret_cast<std::uint8_t *>(Image.Pixels.get() + Row * Image.Width);
}

// JPEG

struct TJpegErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Escape;
};

[[noreturn]] void EscapeDecoder(j_common_ptr Info) {
    std::longjmp(reinterpret_cast<TJpegErrorManager *>(Info->err)->Escape, 1);
}

// Warnings are damaged data the decoder works around: such an image still loads.
void IgnoreDecoderMessage(j_common_ptr, int) {}

// What a file may take follows its size. A Huffman-coded scan spends at least one bit on every
// 8 x 8 block, so a file of N bytes holds at most 512 N pixels (cjpeg's flat 16384 x 16384
// image takes 1 MiB, 256 per byte), and libjpeg's working memory, chiefly a progressive file's
// coefficients (128 bytes for each block of each component, and each block costs a bit of the
// first scan), at most 1 KiB per byte. Arithmetic coding can be far denser (a flat 16384 x
// 16384 image in 125 bytes), so that no size check would hold for it; the same bounds refuse
// such a file beyond the allowances.
constexpr std::uint64_t PixelsPerFileByte = 512, PixelsAllowance = 2048 * 2048;
constexpr std::uint64_t WorkingBytesPerFileByte = 1024, WorkingBytesAllowance = 16 << 20;

// What a decode holds, released however it ends: the decoder leaves by longjmp on errors.
struct TJpegDecoder {
    jpeg_decompress_struct Info{};
    TJpegErrorManager Error{};
    std::FILE *File = nullptr;
    std::uint64_t FileBytes = 0;

    ~TJpegDecoder() {
        jpeg_destroy_decompress(&Info); // also safe when its creation failed: Info starts zeroed
        if (File)
            std::fclose(File);
    }
};

// Adobe files store inverted CMYK: on the samples the decoder returns, R = c * k / 255.
void InvertedCmykToRgba(std::uint8_t *Pixel, std::size_t Count) {
    for (const std::uint8_t *End = Pixel + 4 * Count; Pixel != End; Pixel += 4) {
        const unsigned K = Pixel[3];
        for (int Channel = 0; Channel < 3; ++Channel)
            Pixel[Channel] = static_cast<std::uint8_t>((Pixel[Channel] * K + 127) / 255);
        Pixel[3] = 255;
    }
}

// False on any decoder error. The decoder's longjmp lands in this frame, so nothing here may
// need a destructor: every resource lives in Decoder or Image.
bool DecodeJpeg(TJpegDecoder &Decoder, TImage &Image) {
    jpeg_decompress_struct &Info = Decoder.Info;
    Info.err = jpeg_std_error(&Decoder.Error.Base);
    Decoder.Error.Base.error_exit = EscapeDecoder;
    Decoder.Error.Base.emit_message = IgnoreDecoderMessage;
    if (setjmp(Decoder.Error.Escape))
        return false;

    jpeg_create_decompress(&Info);
    jpeg_stdio_src(&Info, Decoder.File);
    jpeg_read_header(&Info, TRUE);
    // Both sizes are below 2^16: the product cannot overflow.
    const std::uint64_t Pixels = std::uint64_t{Info.image_width} * Info.image_height;
    if (Pixels > MaxTexturePixels ||
        Pixels > std::max(PixelsAllowance, PixelsPerFileByte * Decoder.FileBytes))
        return false;
    Info.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(
        LONG_MAX, WorkingBytesAllowance + WorkingBytesPerFileByte * Decoder.FileBytes));
    const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
    // Greyscale and RGB files expand to RGBA as well; alpha comes out 255.
    Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&Info);

    Image.Width = static_cast<int>(Info.output_width);
    Image.Height = static_cast<int>(Info.output_height);
    Image.Pixels = AllocatePixels(Image.Width, Image.Height);
    constexpr JDIMENSION RowsPerCall = 16;
    JSAMPROW Rows[RowsPerCall];
    while (Info.output_scanline < Info.output_height) {
        const JDIMENSION First = Info.output_scanline;
        const JDIMENSION Count = std::min(RowsPerCall, Info.output_height - First);
        for (JDIMENSION Row = 0; Row < Count; ++Row)
            Rows[Row] = RowBytes(Image, First + Row);
        const JDIMENSION Read = jpeg_read_scanlines(&Info, Rows, Count);
        if (Cmyk)
            InvertedCmykToRgba(Rows[0], static_cast<std::size_t>(Read) * Info.output_width);
    }
    jpeg_finish_decompress(&Info);
    return true;
}

TImage LoadJpeg(const AnsiString &FileName) {
    TJpegDecoder Decoder;
    TImage Image;
    Decoder.FileBytes = RegularFileBytes(FileName);
    Decoder.File = std::fopen(FileName.c_str(), "rb");
    if (!Decoder.File || !DecodeJpeg(Decoder, Image))
        return TImage();
    return Image;
}

// BMP

TImage LoadBmp(const AnsiString &FileName) {
    TBitmapReader Reader(FileName, MaxTexturePixels);
    TImage Image;
    Image.Width = Reader.Width();
    Image.Height = Reader.Height();
    Image.Pixels = AllocatePixels(Image.Width, Image.Height);
    Reader.Read(Image.Pixels.get(), TPixelLayout::Rgba);
    return Image;
}

} // namespace

std::uint32_t *Tavrix::LoadTexture(AnsiString FileName, int &Width, int &Height) {
    TImage Image;
    try {
        Image = IsJpegName(FileName) ? LoadJpeg(FileName) : LoadBmp(FileName);
    } catch (const std::exception &) {
        // Exception from the bitmap, std::bad_alloc: the image did not load.
    }
    if (!Image.Pixels) {
        ShowMessage("Brak pliku tekstury " + FileName);
        return nullptr;
    }
    Width = Image.Width;
    Height = Image.Height;
    return Image.Pixels.release();
}
