#include "Teksturowanie.h"

#include "TavrixGraphics.h"

#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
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

// The largest image the loaders accept, as the program set it (SetImageLimits): sides of 0
// are not limited beyond the formats' own.
struct TImageLimits {
    std::uint64_t Width = 0, Height = 0, Pixels = MaxTexturePixels;
};
TImageLimits GLimits;

// Besides the image (4 bytes a pixel) a decoder needs a little memory whatever the image:
// tables, a few rows, read buffers. A multi-scan JPEG also holds its coefficients (below).
constexpr std::uint64_t DecoderWorkingBytes = 32 << 20;

// Refuses an image over the program's limits before any of its memory is taken.
void CheckDeclaredSize(const char *Kind, const AnsiString &FileName, std::uint64_t Width,
                       std::uint64_t Height) {
    const AnsiString Size = std::to_string(Width) + " x " + std::to_string(Height) + " pixels";
    if (GLimits.Width && Width > GLimits.Width)
        Refuse(Kind, FileName,
               "has " + Size + ", wider than the " + std::to_string(GLimits.Width) +
                   " that are read");
    if (GLimits.Height && Height > GLimits.Height)
        Refuse(Kind, FileName,
               "has " + Size + ", taller than the " + std::to_string(GLimits.Height) +
                   " that are read");
    if (Width * Height > GLimits.Pixels)
        Refuse(Kind, FileName,
               "has " + Size + ", more than the " + std::to_string(GLimits.Pixels) +
                   " that are read");
}

// Reads as TRegularFile::Read does, for a decoder's callback, which no exception may leave (it
// would cross the decoder's C frames): a failure gives 0 bytes and its reason in Why.
std::size_t ReadWithoutThrowing(TRegularFile &File, void *Buffer, std::size_t Count, char *Why,
                                std::size_t WhyBytes) {
    try {
        return File.Read(Buffer, Count);
    } catch (const std::exception &Error) {
        std::snprintf(Why, WhyBytes, "%s", Error.what());
        return 0;
    }
}

// JPEG

struct TJpegErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Escape;
    char Words[JMSG_LENGTH_MAX];
    bool Refused;   // Words are our own refusal, not the decoder's error
    bool DataEnded; // the file ended early and the decoder made up the rest
};

[[noreturn]] void EscapeDecoder(j_common_ptr Info) {
    auto *Error = reinterpret_cast<TJpegErrorManager *>(Info->err);
    Info->err->format_message(Info, Error->Words);
    std::longjmp(Error->Escape, 1);
}

// Leaves the decoder as its errors do, the reason already in Words. The frames it leaves must
// hold nothing with a destructor, so the reason is written there without a string.
[[noreturn]] void AbandonDecoder(j_common_ptr Info) {
    auto *Error = reinterpret_cast<TJpegErrorManager *>(Info->err);
    Error->Refused = true;
    std::longjmp(Error->Escape, 1);
}

// Warnings are damaged data the decoder works around: such an image still loads. Only an early
// end is noted, of the file or of a scan's data before its last block (a file that declares
// more than it holds), for a reader that refuses a truncated file.
void NoteDecoderMessage(j_common_ptr Info, int Level) {
    if (Level < 0 &&
        (Info->err->msg_code == JWRN_JPEG_EOF || Info->err->msg_code == JWRN_HIT_MARKER))
        reinterpret_cast<TJpegErrorManager *>(Info->err)->DataEnded = true;
}

// The decoder's work is bounded as its memory is: a scan costs 30 to 50 ns for each 8 x 8
// block it codes, and a file may repeat a scan any number of times, minutes of work in a few
// hundred KB. Encoders write a few dozen scans at most (libjpeg's progression 10 for colour, 6
// for grey; the corpus has at most 10), so a file of more than MaxJpegScans is no real image
// (djpeg's -maxscans refuses such files the same way). Besides, the blocks all scans code may
// be those of ScanPassesPerImage passes over the image's own blocks, the work of a real file
// many times over, plus those of MaxJpegScans passes over a 2048 x 2048 greyscale image (about
// 0.3 s): a cap alone would let a 8192 x 8192 file buy 100 scans of 30 to 50 ms each.
constexpr int MaxJpegScans = 100;
constexpr std::uint64_t ScanPassesPerImage = 20,
                        ScanBlocksAllowance = MaxJpegScans * (2048 * 2048 / 64);

// The scans decoded so far and the blocks they coded, against the image's budget.
struct TJpegWork {
    int Scan = 0;
    std::uint64_t Blocks = 0, Budget = 0;
};

std::uint64_t BlocksOf(const jpeg_component_info &Component) {
    return std::uint64_t{Component.width_in_blocks} * Component.height_in_blocks;
}

// libjpeg's progress monitor, called before each step of the input: at each new scan it counts
// the scan and the blocks of the components the scan codes, and ends the decode past the cap
// or the budget before the scan is decoded.
void WatchDecodeWork(j_common_ptr Common) {
    auto *Info = reinterpret_cast<j_decompress_ptr>(Common);
    auto &Work = *static_cast<TJpegWork *>(Info->client_data);
    if (Info->input_scan_number == Work.Scan)
        return;
    Work.Scan = Info->input_scan_number;
    char *const Words = reinterpret_cast<TJpegErrorManager *>(Common->err)->Words;
    constexpr std::size_t WordsSize = sizeof TJpegErrorManager::Words;
    if (Work.Scan > MaxJpegScans) {
        std::snprintf(Words, WordsSize,
                      "has more than %d scans, more than any encoder writes: refused at scan %d",
                      MaxJpegScans, Work.Scan);
        AbandonDecoder(Common);
    }
    for (int Component = 0; Component < Info->comps_in_scan; ++Component)
        Work.Blocks += BlocksOf(*Info->cur_comp_info[Component]);
    if (Work.Blocks > Work.Budget) {
        std::snprintf(Words, WordsSize,
                      "needs more decoding than its size allows: refused at scan %d, whose blocks "
                      "bring the scans' blocks to %llu of %llu",
                      Work.Scan, static_cast<unsigned long long>(Work.Blocks),
                      static_cast<unsigned long long>(Work.Budget));
        AbandonDecoder(Common);
    }
}

// The coefficients a multi-scan file keeps until its last scan: 64 of 2 bytes for each block
// of each component, the blocks padded to whole MCUs.
std::uint64_t CoefficientBytes(const jpeg_decompress_struct &Info) {
    std::uint64_t Bytes = 0;
    for (int Index = 0; Index < Info.num_components; ++Index) {
        const jpeg_component_info &Component = Info.comp_info[Index];
        const std::uint64_t Across = (Component.width_in_blocks + Component.h_samp_factor - 1) /
                                     Component.h_samp_factor * Component.h_samp_factor,
                            Down = (Component.height_in_blocks + Component.v_samp_factor - 1) /
                                   Component.v_samp_factor * Component.v_samp_factor;
        Bytes += Across * Down * DCTSIZE2 * sizeof(JCOEF);
    }
    return Bytes;
}

// libjpeg reads the file through this source: what the file held at its open, in blocks.
struct TJpegSource {
    jpeg_source_mgr Base;
    TRegularFile *File;
    std::array<JOCTET, 64 << 10> Block;
};

void StartJpegSource(j_decompress_ptr) {}

// At the file's end, as libjpeg's own file source does: a warning, and an end-of-image marker
// for the decoder to finish on.
boolean FillJpegSource(j_decompress_ptr Info) {
    auto *Source = reinterpret_cast<TJpegSource *>(Info->src);
    char Why[JMSG_LENGTH_MAX] = "";
    std::size_t Read = ReadWithoutThrowing(*Source->File, Source->Block.data(),
                                           Source->Block.size(), Why, sizeof Why);
    if (*Why) {
        std::snprintf(reinterpret_cast<TJpegErrorManager *>(Info->err)->Words,
                      sizeof TJpegErrorManager::Words, "cannot be read: %s", Why);
        AbandonDecoder(reinterpret_cast<j_common_ptr>(Info));
    }
    if (Read == 0) {
        WARNMS(Info, JWRN_JPEG_EOF);
        Source->Block[0] = 0xFF;
        Source->Block[1] = JPEG_EOI;
        Read = 2;
    }
    Source->Base.next_input_byte = Source->Block.data();
    Source->Base.bytes_in_buffer = Read;
    return TRUE;
}

void SkipJpegSource(j_decompress_ptr Info, long Count) {
    jpeg_source_mgr &Source = *Info->src;
    while (Count > static_cast<long>(Source.bytes_in_buffer)) {
        Count -= static_cast<long>(Source.bytes_in_buffer);
        Source.fill_input_buffer(Info);
    }
    if (Count > 0) {
        Source.next_input_byte += Count;
        Source.bytes_in_buffer -= static_cast<std::size_t>(Count);
    }
}

void EndJpegSource(j_decompress_ptr) {}

// What a decode holds, released however it ends: the decoder leaves by longjmp on errors.
struct TJpegDecoder {
    TRegularFile &File;
    jpeg_decompress_struct Info{};
    TJpegErrorManager Error{};
    TJpegSource Source{};
    jpeg_progress_mgr Progress{};
    TJpegWork Work;

    explicit TJpegDecoder(TRegularFile &From) : File(From) {}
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
        Refuse("JPEG", FileName,
               Decoder.Error.Refused ? AnsiString(Decoder.Error.Words)
                                     : AnsiString("cannot be decoded: ") + Decoder.Error.Words);

    jpeg_create_decompress(&Info);
    TJpegSource &Source = Decoder.Source;
    Source.File = &Decoder.File;
    Source.Base.init_source = StartJpegSource;
    Source.Base.fill_input_buffer = FillJpegSource;
    Source.Base.skip_input_data = SkipJpegSource;
    Source.Base.resync_to_restart = jpeg_resync_to_restart;
    Source.Base.term_source = EndJpegSource;
    Info.src = &Source.Base;
    jpeg_read_header(&Info, TRUE);
    // Both sizes are below 2^16: the products cannot overflow.
    CheckDeclaredSize("JPEG", FileName, Info.image_width, Info.image_height);
    // The decoder's memory besides the image: the coefficients of a multi-scan file, and the
    // fixed amount, all of it taken when the decode starts (libjpeg has no backing store here,
    // so that more is an error).
    const std::uint64_t Coefficients = jpeg_has_multiple_scans(&Info) ? CoefficientBytes(Info) : 0;
    Info.mem->max_memory_to_use =
        static_cast<long>(std::min<std::uint64_t>(LONG_MAX, DecoderWorkingBytes + Coefficients));
    std::uint64_t ImageBlocks = 0;
    for (int Component = 0; Component < Info.num_components; ++Component)
        ImageBlocks += BlocksOf(Info.comp_info[Component]);
    Decoder.Work.Budget = ScanBlocksAllowance + ScanPassesPerImage * ImageBlocks;
    Info.client_data = &Decoder.Work;
    Decoder.Progress.progress_monitor = WatchDecodeWork;
    Info.progress = &Decoder.Progress;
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

void ReadJpeg(TRegularFile &File, const TPixelTarget &Target, TTruncatedJpeg Truncated) {
    const AnsiString &FileName = File.Name();
    File.Seek(0);
    TJpegDecoder Decoder(File);
    DecodeJpeg(Decoder, FileName, Target);
    if (Truncated == TTruncatedJpeg::Refused && Decoder.Error.DataEnded)
        Refuse("JPEG", FileName, "ends early: it is truncated");
}

// BMP

void ReadBmp(TRegularFile &File, const TPixelTarget &Target, TPixelLayout Layout) {
    // The reader takes any size, so that every format is refused in the same words.
    TBitmapReader Reader(File, std::numeric_limits<std::uint64_t>::max());
    CheckDeclaredSize("BMP", File.Name(), static_cast<std::uint64_t>(Reader.Width()),
                      static_cast<std::uint64_t>(Reader.Height()));
    Reader.Read(Target(Reader.Width(), Reader.Height()), Layout);
}

// PNG

// Every ancillary chunk but tRNS is skipped unread: a viewer wants none of them, and libpng
// would allocate what a text or calibration chunk's length says (a 57-byte file can ask for
// 1 GiB) and inflate compressed text. libpng's own limits stand behind that: no chunk it still
// reads may need more than the decoders' working memory, and none is kept, of at most this
// many.
constexpr png_uint_32 PngChunkCacheMax = 16;

struct TPngDecoder {
    TRegularFile &File;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::jmp_buf Escape;
    std::array<char, 256> Words{};

    explicit TPngDecoder(TRegularFile &From) : File(From) {}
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
    char Why[256] = "";
    const std::size_t Read = ReadWithoutThrowing(Decoder->File, Data, Size, Why, sizeof Why);
    if (*Why)
        png_error(Png, Why);
    if (Read != Size)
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
    png_set_chunk_malloc_max(Png, DecoderWorkingBytes);
    // libpng refuses a side over its limit itself, as early as the header is read.
    const auto SideLimit = [](std::uint64_t Side) {
        return static_cast<png_uint_32>(
            std::min<std::uint64_t>(Side ? Side : PNG_UINT_31_MAX,
                                    std::min<std::uint64_t>(GLimits.Pixels, PNG_UINT_31_MAX)));
    };
    png_set_user_limits(Png, SideLimit(GLimits.Width), SideLimit(GLimits.Height));
    png_set_read_fn(Png, &Decoder, ReadPngBytes);
    png_read_info(Png, Info);

    const std::uint64_t Width = png_get_image_width(Png, Info),
                        Height = png_get_image_height(Png, Info);
    CheckDeclaredSize("PNG", FileName, Width, Height);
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

void ReadPng(TRegularFile &File, const TPixelTarget &Target) {
    const AnsiString &FileName = File.Name();
    File.Seek(0);
    TPngDecoder Decoder(File);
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

TImageFormat FormatOfContent(TRegularFile &File) {
    const AnsiString &FileName = File.Name();
    std::array<char, LongestSignature> Head{};
    const std::size_t Read = File.Read(Head.data(), Head.size());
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
        TRegularFile File(FileName);
        if (IsJpegName(FileName))
            ReadJpeg(File, Target, TTruncatedJpeg::Loads);
        else
            ReadBmp(File, Target, TPixelLayout::Rgba);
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
        TRegularFile File(FileName);
        switch (FormatOfContent(File)) {
        case TImageFormat::Jpeg: ReadJpeg(File, Target, TTruncatedJpeg::Refused); break;
        case TImageFormat::Bmp: ReadBmp(File, Target, TPixelLayout::RgbaWithAlpha); break;
        case TImageFormat::Png: ReadPng(File, Target); break;
        }
    } catch (const std::bad_alloc &) {
        throw Exception(OutOfMemory(FileName));
    }
    return Image;
}

void Tavrix::SetImageLimits(int MaxWidth, int MaxHeight, std::uint64_t MaxPixels) {
    if (MaxWidth < 0 || MaxHeight < 0 || MaxPixels == 0 || MaxPixels > MaxTexturePixels)
        throw Exception("SetImageLimits: the sides must be 0 or more and the pixels 1 to " +
                        std::to_string(MaxTexturePixels));
    GLimits = {static_cast<std::uint64_t>(MaxWidth), static_cast<std::uint64_t>(MaxHeight),
               MaxPixels};
}
