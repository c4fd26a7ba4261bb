#include "Teksturowanie.h"

#include "TavrixGraphics.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes, for the one warning that matters here.
#include <jerror.h>
#include <png.h>

namespace {

// Where a reader puts its image: called once with the image's size, it gives the memory for
// Width * Height pixels of 4 bytes, row 0 the top row, owned by the caller.
using TPixelTarget = std::function<std::uint8_t *(int Width, int Height)>;

[[noreturn]] void Refuse(const char *Kind, const AnsiString &FileName, const AnsiString &Why) {
    throw Exception(AnsiString("The ") + Kind + " image " + FileName + " " + Why);
}

AnsiString OutOfMemory(const AnsiString &FileName) {
    return "The image " + FileName + " needs more memory than there is";
}

// A regular file opened for reading, closed however the read ends.
struct TOpenFile {
    std::uint64_t Bytes;
    std::FILE *Handle;

    explicit TOpenFile(const AnsiString &FileName)
        : Bytes(RegularFileBytes(FileName)), Handle(std::fopen(FileName.c_str(), "rb")) {
        if (!Handle)
            throw Exception("Cannot open " + FileName + ": " + std::strerror(errno));
    }
    ~TOpenFile() { std::fclose(Handle); }
    TOpenFile(const TOpenFile &) = delete;
    TOpenFile &operator=(const TOpenFile &) = delete;
};

// What a file may take follows its size, so that a few bytes cannot make the loader allocate a
// huge image: any file may declare PixelsAllowance pixels, and a decoder may use
// WorkingBytesAllowance of memory besides the image, beyond what each format's size allows.
constexpr std::uint64_t PixelsAllowance = 2048 * 2048;
constexpr std::uint64_t WorkingBytesPerFileByte = 1024, WorkingBytesAllowance = 16 << 20;

std::uint64_t WorkingBytesLimit(std::uint64_t FileBytes) {
    return WorkingBytesAllowance + WorkingBytesPerFileByte * FileBytes;
}

// Refuses an image over MaxTexturePixels, or one of more pixels than HeldPixels, the most
// its file's size can hold, beyond the allowance.
void CheckDeclaredSize(const char *Kind, const AnsiString &FileName, std::uint64_t Width,
                       std::uint64_t Height, std::uint64_t FileBytes, std::uint64_t HeldPixels) {
    const std::uint64_t Pixels = Width * Height;
    const AnsiString Size = std::to_string(Width) + " x " + std::to_string(Height) + " pixels";
    if (Pixels > MaxTexturePixels)
        Refuse(Kind, FileName,
               "has " + Size + ", more than the " + std::to_string(MaxTexturePixels) +
                   " that are read");
    if (Pixels > std::max(PixelsAllowance, HeldPixels))
        Refuse(Kind, FileName,
               "declares " + Size + ", more than its " + std::to_string(FileBytes) +
                   " bytes can hold");
}

// JPEG

struct TJpegErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Escape;
    char Words[JMSG_LENGTH_MAX];
    bool DataEnded; // the file ended early and the decoder made up the rest
};

[[noreturn]] void EscapeDecoder(j_common_ptr Info) {
    auto *Error = reinterpret_cast<TJpegErrorManager *>(Info->err);
    Info->err->format_message(Info, Error->Words);
    std::longjmp(Error->Escape, 1);
}

// Warnings are damaged data the decoder works around: such an image still loads. Only the
// file's early end is noted, for a reader that refuses a truncated file.
void NoteDecoderMessage(j_common_ptr Info, int Level) {
    if (Level < 0 && Info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<TJpegErrorManager *>(Info->err)->DataEnded = true;
}

// A Huffman-coded scan spends at least one bit on every 8 x 8 block, so a file of N bytes
// holds at most 512 N pixels (cjpeg's flat 16384 x 16384 image takes 1 MiB, 256 per byte), and
// libjpeg's working memory, chiefly a progressive file's coefficients (128 bytes for each block
// of each component, and each block costs a bit of the first scan), at most 1 KiB per byte.
// Arithmetic coding can be far denser (a flat 16384 x 16384 image in 125 bytes), so that no
// size check would hold for it; the same bounds refuse such a file beyond the allowances.
constexpr std::uint64_t JpegPixelsPerFileByte = 512;

// What a decode holds, released however it ends: the decoder leaves by longjmp on errors.
struct TJpegDecoder {
    TOpenFile File;
    jpeg_decompress_struct Info{};
    TJpegErrorManager Error{};

    explicit TJpegDecoder(const AnsiString &FileName) : File(FileName) {}
    ~TJpegDecoder() {
        jpeg_destroy_decompress(&Info); // also safe when its creation failed: Info starts zeroed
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

// Throws Exception with the decoder's words on any decoder error. The decoder's longjmp lands
// in this frame, so nothing here may need a destructor: every resource lives in Decoder or with
// Target's owner.
void DecodeJpeg(TJpegDecoder &Decoder, const AnsiString &FileName, const TPixelTarget &Target) {
    jpeg_decompress_struct &Info = Decoder.Info;
    Info.err = jpeg_std_error(&Decoder.Error.Base);
    Decoder.Error.Base.error_exit = EscapeDecoder;
    Decoder.Error.Base.emit_message = NoteDecoderMessage;
    if (setjmp(Decoder.Error.Escape))
        Refuse("JPEG", FileName, AnsiString("cannot be decoded: ") + Decoder.Error.Words);

    jpeg_create_decompress(&Info);
    jpeg_stdio_src(&Info, Decoder.File.Handle);
    jpeg_read_header(&Info, TRUE);
    // Both sizes are below 2^16: the products cannot overflow.
    CheckDeclaredSize("JPEG", FileName, Info.image_width, Info.image_height, Decoder.File.Bytes,
                      JpegPixelsPerFileByte * Decoder.File.Bytes);
    Info.mem->max_memory_to_use =
        static_cast<long>(std::min<std::uint64_t>(LONG_MAX, WorkingBytesLimit(Decoder.File.Bytes)));
    const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
    // Greyscale and RGB files expand to RGBA as well; alpha comes out 255.
    Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&Info);

    const std::size_t RowBytes = 4 * static_cast<std::size_t>(Info.output_width);
    std::uint8_t *const Pixels =
        Target(static_cast<int>(Info.output_width), static_cast<int>(Info.output_height));
    constexpr JDIMENSION RowsPerCall = 16;
    JSAMPROW Rows[RowsPerCall];
    while (Info.output_scanline < Info.output_height) {
        const JDIMENSION First = Info.output_scanline;
        const JDIMENSION Count = std::min(RowsPerCall, Info.output_height - First);
        for (JDIMENSION Row = 0; Row < Count; ++Row)
            Rows[Row] = Pixels + (First + Row) * RowBytes;
        const JDIMENSION Read = jpeg_read_scanlines(&Info, Rows, Count);
        if (Cmyk)
            InvertedCmykToRgba(Rows[0], static_cast<std::size_t>(Read) * Info.output_width);
    }
    jpeg_finish_decompress(&Info);
}

// Whether a JPEG whose data ends early loads, its missing part made up by the decoder.
enum class TTruncatedJpeg { Loads, Refused };

void ReadJpeg(const AnsiString &FileName, const TPixelTarget &Target, TTruncatedJpeg Truncated) {
    TJpegDecoder Decoder(FileName);
    DecodeJpeg(Decoder, FileName, Target);
    if (Truncated == TTruncatedJpeg::Refused && Decoder.Error.DataEnded)
        Refuse("JPEG", FileName, "ends early: it is truncated");
}

// BMP

void ReadBmp(const AnsiString &FileName, const TPixelTarget &Target, TPixelLayout Layout) {
    TBitmapReader Reader(FileName, MaxTexturePixels);
    Reader.Read(Target(Reader.Width(), Reader.Height()), Layout);
}

// PNG

// Deflate codes a run of 258 bytes in 2 bits at best: a file of N bytes holds at most 1032 N
// bytes of filtered rows.
constexpr std::uint64_t DeflateBytesPerFileByte = 1032;
// Every ancillary chunk but tRNS is skipped unread: a viewer wants none of them, and libpng
// would allocate what a text or calibration chunk's length says (a 57-byte file can ask for
// 1 GiB) and inflate compressed text. libpng's own limits stand behind that: no chunk it still
// reads may need more than the JPEG decoder's working memory, and none is kept, of at most
// this many.
constexpr png_uint_32 PngChunkCacheMax = 16;

struct TPngDecoder {
    TOpenFile File;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::jmp_buf Escape;
    std::array<char, 256> Words{};

    explicit TPngDecoder(const AnsiString &FileName) : File(FileName) {}
    ~TPngDecoder() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

[[noreturn]] void EscapePngDecoder(png_structp Png, png_const_charp Message) {
    auto *Decoder = static_cast<TPngDecoder *>(png_get_error_ptr(Png));
    std::snprintf(Decoder->Words.data(), Decoder->Words.size(), "%s", Message);
    std::longjmp(Decoder->Escape, 1);
}

// Warnings are damaged ancillary data that libpng skips: such an image still loads.
void IgnorePngWarning(png_structp, png_const_charp) {}

void ReadPngBytes(png_structp Png, png_bytep Data, std::size_t Size) {
    auto *Decoder = static_cast<TPngDecoder *>(png_get_io_ptr(Png));
    if (std::fread(Data, 1, Size, Decoder->File.Handle) != Size)
        png_error(Png, "the file ends early: it is truncated");
}

// As DecodeJpeg: libpng's longjmp lands in this frame, which holds nothing with a destructor.
void DecodePng(TPngDecoder &Decoder, const AnsiString &FileName, const TPixelTarget &Target) {
    if (setjmp(Decoder.Escape))
        Refuse("PNG", FileName, AnsiString("cannot be decoded: ") + Decoder.Words.data());
    png_structp Png = Decoder.Png;
    png_infop Info = Decoder.Info;
    png_set_keep_unknown_chunks(Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(Png, PngChunkCacheMax);
    png_set_chunk_malloc_max(Png, static_cast<png_alloc_size_t>(std::min<std::uint64_t>(
                                      PNG_SIZE_MAX, WorkingBytesLimit(Decoder.File.Bytes))));
    constexpr png_uint_32 MaxSide = std::min<std::uint64_t>(MaxTexturePixels, PNG_UINT_31_MAX);
    png_set_user_limits(Png, MaxSide, MaxSide);
    png_set_read_fn(Png, &Decoder, ReadPngBytes);
    png_read_info(Png, Info);

    const std::uint64_t Width = png_get_image_width(Png, Info),
                        Height = png_get_image_height(Png, Info);
    const std::uint64_t RowBits =
        Width * png_get_channels(Png, Info) * png_get_bit_depth(Png, Info);
    const std::uint64_t FilteredRowBytes = 1 + (RowBits + 7) / 8;
    CheckDeclaredSize("PNG", FileName, Width, Height, Decoder.File.Bytes,
                      DeflateBytesPerFileByte * Decoder.File.Bytes / FilteredRowBytes * Width);
    // Palettes, grey below 8 bits and tRNS expand, 16-bit samples round to 8 bits, grey
    // becomes RGB and an image without alpha gets an opaque one; no gamma is applied.
    png_set_expand(Png);
    png_set_scale_16(Png);
    png_set_gray_to_rgb(Png);
    png_set_add_alpha(Png, 0xFF, PNG_FILLER_AFTER);
    const int Passes = png_set_interlace_handling(Png);
    png_read_update_info(Png, Info);
    const std::size_t RowBytes = 4 * static_cast<std::size_t>(Width);
    if (png_get_rowbytes(Png, Info) != RowBytes)
        png_error(Png, "its rows do not come out as 8-bit RGBA");

    std::uint8_t *const Pixels = Target(static_cast<int>(Width), static_cast<int>(Height));
    // Each pass of an interlaced image adds its pixels to the rows the earlier ones filled.
    for (int Pass = 0; Pass < Passes; ++Pass)
        for (std::size_t Row = 0; Row < Height; ++Row)
            png_read_row(Png, Pixels + Row * RowBytes, nullptr);
    png_read_end(Png, nullptr);
}

void ReadPng(const AnsiString &FileName, const TPixelTarget &Target) {
    TPngDecoder Decoder(FileName);
    Decoder.Png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &Decoder, EscapePngDecoder, IgnorePngWarning);
    if (Decoder.Png)
        Decoder.Info = png_create_info_struct(Decoder.Png);
    if (!Decoder.Info)
        throw std::bad_alloc();
    DecodePng(Decoder, FileName, Target);
}

// Choosing by content

enum class TImageFormat { Jpeg, Bmp, Png };

struct TSignature {
    TImageFormat Format;
    const char *Bytes;
    std::size_t Length;
};
constexpr TSignature Signatures[] = {{TImageFormat::Jpeg, "\xFF\xD8", 2},
                                     {TImageFormat::Bmp, "BM", 2},
                                     {TImageFormat::Png, "\x89PNG\r\n\x1A\n", 8}};
constexpr std::size_t LongestSignature = 8;

TImageFormat FormatOfContent(const AnsiString &FileName) {
    const TOpenFile File(FileName);
    std::array<char, LongestSignature> Head{};
    const std::size_t Read = std::fread(Head.data(), 1, Head.size(), File.Handle);
    for (const TSignature &Signature : Signatures)
        if (Read >= Signature.Length &&
            std::memcmp(Head.data(), Signature.Bytes, Signature.Length) == 0)
            return Signature.Format;
    if (Read == 0)
        throw Exception("The image " + FileName + " is empty");
    for (const TSignature &Signature : Signatures)
        if (Read < Signature.Length && std::memcmp(Head.data(), Signature.Bytes, Read) == 0)
            throw Exception("The image " + FileName + " ends after " + std::to_string(Read) +
                            " bytes: it is truncated");
    AnsiString Hex;
    for (std::size_t Byte = 0; Byte < Read; ++Byte) {
        char Digits[4];
        std::snprintf(Digits, sizeof Digits, " %02X", static_cast<unsigned char>(Head[Byte]));
        Hex += Digits;
    }
    throw Exception("The image " + FileName +
                    " is of no format that is read (JPEG, BMP, PNG): it begins with" + Hex);
}

// LoadTexture's choice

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

} // namespace

std::uint32_t *Tavrix::LoadTexture(AnsiString FileName, int &Width, int &Height) {
    std::unique_ptr<std::uint32_t[]> Pixels;
    int LoadedWidth = 0, LoadedHeight = 0;
    const TPixelTarget Target = [&](int TargetWidth, int TargetHeight) {
        Pixels = AllocatePixels(TargetWidth, TargetHeight);
        LoadedWidth = TargetWidth;
        LoadedHeight = TargetHeight;
        return reinterpret_cast<std::uint8_t *>(Pixels.get());
    };
    try {
        if (IsJpegName(FileName))
            ReadJpeg(FileName, Target, TTruncatedJpeg::Loads);
        else
            ReadBmp(FileName, Target, TPixelLayout::Rgba);
    } catch (const std::exception &Error) {
        // Exception from a reader, std::bad_alloc: the image did not load.
        const bool NoMemory = dynamic_cast<const std::bad_alloc *>(&Error) != nullptr;
        RecordPlatformError("LoadTexture: " + (NoMemory ? OutOfMemory(FileName) : Error.what()));
        ShowMessage("Brak pliku tekstury " + FileName);
        return nullptr;
    }
    Width = LoadedWidth;
    Height = LoadedHeight;
    return Pixels.release();
}

TImageData Tavrix::LoadImageFile(const AnsiString &FileName) {
    TImageData Image;
    const TPixelTarget Target = [&](int TargetWidth, int TargetHeight) {
        const std::size_t Bytes =
            4 * static_cast<std::size_t>(TargetWidth) * static_cast<std::size_t>(TargetHeight);
        Image.Rgba.reserve(Bytes);
        PreferHugePages(Image.Rgba.data(), Bytes);
        Image.Rgba.resize(Bytes);
        Image.Width = TargetWidth;
        Image.Height = TargetHeight;
        return Image.Rgba.data();
    };
    try {
        switch (FormatOfContent(FileName)) {
        case TImageFormat::Jpeg: ReadJpeg(FileName, Target, TTruncatedJpeg::Refused); break;
        case TImageFormat::Bmp: ReadBmp(FileName, Target, TPixelLayout::RgbaWithAlpha); break;
        case TImageFormat::Png: ReadPng(FileName, Target); break;
        }
    } catch (const std::bad_alloc &) {
        throw Exception(OutOfMemory(FileName));
    }
    return Image;
}
