#include "Teksturowanie.h"

#include "TavrixGraphics.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <sys/mman.h>

namespace {

struct TImage {
    std::unique_ptr<std::uint32_t[]> Pixels; // null when the file did not load
    int Width = 0, Height = 0;
};

bool IsJpegName(const AnsiString &FileName) {
    const AnsiString Extension = ExtractFileExt(FileName);
    return Extension == ".jpg" || Extension == ".jpe" || Extension == ".jpeg";
}

bool WithinLimit(std::uint64_t Width, std::uint64_t Height) {
    return Width * Height <= MaxTexturePixels; // both below 2^32: the product cannot overflow
}

// A fresh buffer is faulted in page by page as it is filled. For a large one, 2 MiB pages (where
// the kernel grants them on request) take 512 times fewer faults: with 4 KiB pages, filling a
// 4096 x 2048 texture costs more in faults than in copying. Only advice: a refusal changes
// nothing.
void PreferHugePages(void *Buffer, std::size_t Bytes) {
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    const std::uintptr_t Start = reinterpret_cast<std::uintptr_t>(Buffer);
    const std::uintptr_t First = (Start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t End = (Start + Bytes) & ~(HugePage - 1);
    if (First < End)
        madvise(reinterpret_cast<void *>(First), End - First, MADV_HUGEPAGE);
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

// What a decode holds, released however it ends: the decoder leaves by longjmp on errors.
struct TJpegDecoder {
    jpeg_decompress_struct Info{};
    TJpegErrorManager Error{};
    std::FILE *File = nullptr;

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
    if (!WithinLimit(Info.image_width, Info.image_height))
        return false;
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
    Decoder.File = std::fopen(FileName.c_str(), "rb");
    if (!Decoder.File || !DecodeJpeg(Decoder, Image))
        return TImage();
    return Image;
}

// BMP

// A bitmap pixel's B,G,R,X bytes as R,G,B,255: the file's fourth byte is not alpha to us.
std::uint32_t TexelOf(const TRGBQuad &Pixel) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "a word holds B,G,R,X as 0xXXRRGGBB");
    std::uint32_t Word;
    std::memcpy(&Word, &Pixel, sizeof Word);
    return 0xFF000000u | (Word & 0xFF) << 16 | (Word & 0xFF00) | (Word >> 16 & 0xFF);
}

// In blocks of a fixed length, which the compiler turns into vector code even at -O2 (the
// scalar loop takes twice as long, a tenth of a whole BMP load on its own).
void CopyBitmapRow(const TRGBQuad *__restrict Source, std::uint32_t *__restrict Target, int Width) {
    constexpr int Block = 16;
    int X = 0;
    for (; X + Block <= Width; X += Block)
        for (int Offset = 0; Offset < Block; ++Offset)
            Target[X + Offset] = TexelOf(Source[X + Offset]);
    for (; X < Width; ++X)
        Target[X] = TexelOf(Source[X]);
}

TImage LoadBmp(const AnsiString &FileName) {
    TBitmap Bitmap;
    Bitmap.SetMaxPixels(MaxTexturePixels);
    Bitmap.LoadFromFile(FileName);
    TImage Image;
    Image.Width = Bitmap.Width();
    Image.Height = Bitmap.Height();
    Image.Pixels = AllocatePixels(Image.Width, Image.Height);
    for (int Row = 0; Row < Image.Height; ++Row)
        CopyBitmapRow(Bitmap.ScanLine(Row),
                      Image.Pixels.get() + static_cast<std::size_t>(Row) * Image.Width,
                      Image.Width);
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
