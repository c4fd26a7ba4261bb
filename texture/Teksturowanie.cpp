#include "Teksturowanie.h"

#include "TavrixGraphics.h"

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes, for the one warning that matters here.
#include <jerror.h>
#include <png.h>

namespace {

// Where a reader puts its image: Start is called once with the image's size, then Rows(End)
// gives the memory of the image's rows, of which rows 0 to End - 1 may be written: Width * Height
// pixels of 4 bytes, row 0 the top row, owned by the caller. A reader asks for rows as it
// decodes them, so that a file that fails early has cost only what it decoded.
class TPixelTarget {
public:
    virtual void Start(int Width, int Height) = 0;
    virtual std::uint8_t *Rows(std::size_t End) = 0;

protected:
    ~TPixelTarget() = default;
};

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

// What a damaged JPEG does: LoadTexture loads whatever the decoder finishes, the decoder making
// up what the file lacks; LoadImageFile refuses a file whose rows would be made up.
enum class TJpegDamage { Loads, Refused };

struct TJpegErrorManager {
    jpeg_error_mgr Base;
    std::jmp_buf Escape;
    char Words[JMSG_LENGTH_MAX + 32]; // room for the decoder's message after our own words
    bool Refused;                     // Words are our own refusal, not the decoder's error
    bool OutOfMemory;                 // the decoder's memory could not be had
    TJpegDamage Damage;
};

[[noreturn]] void EscapeDecoder(j_common_ptr Info) {
    auto *Error = reinterpret_cast<TJpegErrorManager *>(Info->err);
    Error->OutOfMemory = Info->err->msg_code == JERR_OUT_OF_MEMORY;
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

// Warnings are damaged data the decoder works around, and such an image loads, except where a
// reader refuses made-up rows: when the data ran out (the file ended, or a scan's data ended
// before its last block at any marker but a restart marker: a file that declares more than it
// holds), the rest would be grey; when a scan refines coefficients that the scans before it did
// not leave as it expects, the rest would be noise. Both are refused at once, before anything
// is made up. Data lost inside a restart interval is not: the decoder goes on at the next
// interval, as djpeg does.
void NoteDecoderMessage(j_common_ptr Info, int Level) {
    auto *Error = reinterpret_cast<TJpegErrorManager *>(Info->err);
    if (Level >= 0 || Error->Damage == TJpegDamage::Loads)
        return;
    const int Code = Info->err->msg_code,
              Marker = reinterpret_cast<j_decompress_ptr>(Info)->unread_marker;
    const bool AtRestart = Marker >= JPEG_RST0 && Marker <= JPEG_RST0 + 7;
    if (Code == JWRN_JPEG_EOF || (Code == JWRN_HIT_MARKER && !AtRestart)) {
        std::snprintf(Error->Words, sizeof Error->Words, "ends early: it is truncated");
        AbandonDecoder(Info);
    }
    if (Code == JWRN_BOGUS_PROGRESSION) {
        char Message[JMSG_LENGTH_MAX];
        Info->err->format_message(Info, Message);
        std::snprintf(Error->Words, sizeof Error->Words, "cannot be decoded: %s", Message);
        AbandonDecoder(Info);
    }
}

// The decoder's work is bounded as its memory is. A scan's work is that of each block it codes:
// a fixed part, and a part for each coefficient of its spectral band (Ss to Se). A file may
// repeat a scan any number of times, and a scan over flat data takes the least room for its
// work: measured on such scans of a 4096 x 4096 grey image, a block costs about 9 ns in a DC
// scan or a refinement of one coefficient and 22 ns in a refinement of all 63 AC coefficients,
// 0.2 ns a coefficient and a fixed part worth BlockCost of them.
constexpr std::uint64_t BlockCost = 45, PassCost = BlockCost + DCTSIZE2;
// Encoders write a few dozen scans at most (libjpeg's progression 10 for colour, 6 for grey; the
// corpus has at most 10), so a file of more than MaxJpegScans is no real image (djpeg's
// -maxscans refuses such files the same way). Besides, all scans together may cost
// ScanPassesPerImage full passes over the image's own blocks, the work of a real file several
// times over (libjpeg's progression costs about 3, a progression of 99 scans of two coefficients
// about 14), plus MaxJpegScans full passes over a 2048 x 2048 greyscale image (about 0.3 s): a
// cap alone would let a 8192 x 8192 file buy 100 scans of 30 to 50 ms each. Refinements of two to
// four coefficients cost libjpeg-turbo more than their band says (37 ns a block over flat data):
// a file of nothing else gets up to about twice the time of the costliest other scans.
constexpr int MaxJpegScans = 100;
constexpr std::uint64_t ScanPassesPerImage = 16,
                        ScanBlocksAllowance = MaxJpegScans * (2048 * 2048 / 64);

// The scans decoded so far and their cost, against the image's budget.
struct TJpegWork {
    int Scan = 0;
    std::uint64_t Cost = 0, Budget = 0;
};

std::uint64_t BlocksOf(const jpeg_component_info &Component) {
    return std::uint64_t{Component.width_in_blocks} * Component.height_in_blocks;
}

// libjpeg keeps a multi-scan file's coefficients in virtual arrays of blocks, whose own memory
// manager zeroes each strip the first time it is accessed: as every scan sweeps the whole image,
// a small file declaring a large one had every page of its coefficients written. These arrays
// take their memory from calloc instead, whose pages stay the system's zero page until a block
// in them is written: a file costs the coefficients it holds.
struct TCoefficientArray {
    TCoefficientArray *Next;
    JDIMENSION Rows, BlocksPerRow, MaxAccess;
    JBLOCKROW Blocks;     // null until realized
    JBLOCKARRAY RowStart; // each row's first block
};

// libjpeg reads the file through this source: what the file held at its open, in blocks.
struct TJpegSource {
    jpeg_source_mgr Base;
    TRegularFile *File;
    std::array<JOCTET, 64 << 10> Block;
};

// What a decode holds, released however it ends: the decoder leaves by longjmp on errors.
struct TJpegDecoder {
    TRegularFile &File;
    jpeg_decompress_struct Info{};
    TJpegErrorManager Error{};
    TJpegSource Source{};
    jpeg_progress_mgr Progress{};
    TJpegWork Work;
    bool HeaderRead = false;
    TCoefficientArray *Coefficients = nullptr;
    void (*RealizeOwnArrays)(j_common_ptr) = nullptr; // libjpeg's, for its sample arrays

    explicit TJpegDecoder(TRegularFile &From) : File(From) {}
    ~TJpegDecoder() {
        while (TCoefficientArray *Array = Coefficients) {
            Coefficients = Array->Next;
            std::free(Array->Blocks);
            std::free(Array->RowStart);
            std::free(Array);
        }
        jpeg_destroy_decompress(&Info); // also safe when its creation failed: Info starts zeroed
    }
};

TJpegDecoder &DecoderOf(j_common_ptr Info) {
    return *static_cast<TJpegDecoder *>(Info->client_data);
}

// The memory manager's methods for block arrays, as libjpeg calls them.
jvirt_barray_ptr RequestCoefficients(j_common_ptr Info, int, boolean, JDIMENSION BlocksPerRow,
                                     JDIMENSION Rows, JDIMENSION MaxAccess) {
    auto *Array = static_cast<TCoefficientArray *>(std::calloc(1, sizeof(TCoefficientArray)));
    if (!Array)
        ERREXIT1(Info, JERR_OUT_OF_MEMORY, 0);
    TJpegDecoder &Decoder = DecoderOf(Info);
    *Array = {Decoder.Coefficients, Rows, BlocksPerRow, MaxAccess, nullptr, nullptr};
    Decoder.Coefficients = Array;
    return reinterpret_cast<jvirt_barray_ptr>(Array);
}

void RealizeCoefficients(j_common_ptr Info) {
    TJpegDecoder &Decoder = DecoderOf(Info);
    Decoder.RealizeOwnArrays(Info);
    for (TCoefficientArray *Array = Decoder.Coefficients; Array; Array = Array->Next) {
        if (Array->Blocks)
            continue;
        Array->Blocks = static_cast<JBLOCKROW>(
            std::calloc(std::size_t{Array->Rows} * Array->BlocksPerRow, sizeof(JBLOCK)));
        Array->RowStart = static_cast<JBLOCKARRAY>(std::calloc(Array->Rows, sizeof(JBLOCKROW)));
        if (!Array->Blocks || !Array->RowStart)
            ERREXIT1(Info, JERR_OUT_OF_MEMORY, 0);
        for (JDIMENSION Row = 0; Row < Array->Rows; ++Row)
            Array->RowStart[Row] = Array->Blocks + std::size_t{Row} * Array->BlocksPerRow;
    }
}

JBLOCKARRAY AccessCoefficients(j_common_ptr Info, jvirt_barray_ptr Handle, JDIMENSION First,
                               JDIMENSION Count, boolean) {
    const auto *Array = reinterpret_cast<const TCoefficientArray *>(Handle);
    if (!Array->Blocks || Count > Array->MaxAccess || First > Array->Rows ||
        Count > Array->Rows - First)
        ERREXIT(Info, JERR_BAD_VIRTUAL_ACCESS);
    return Array->RowStart + First;
}

// libjpeg's progress monitor, called before each step of the input: at each new scan it counts
// the scan and its cost, and ends the decode past the cap or the budget before the scan is
// decoded.
void WatchDecodeWork(j_common_ptr Common) {
    auto *Info = reinterpret_cast<j_decompress_ptr>(Common);
    TJpegWork &Work = DecoderOf(Common).Work;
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
    const std::uint64_t Band = static_cast<std::uint64_t>(Info->Se - Info->Ss + 1);
    for (int Component = 0; Component < Info->comps_in_scan; ++Component)
        Work.Cost += BlocksOf(*Info->cur_comp_info[Component]) * (BlockCost + Band);
    if (Work.Cost > Work.Budget) {
        std::snprintf(Words, WordsSize,
                      "needs more decoding than its size allows: refused at scan %d, which brings "
                      "the scans' cost to %llu of %llu",
                      Work.Scan, static_cast<unsigned long long>(Work.Cost),
                      static_cast<unsigned long long>(Work.Budget));
        AbandonDecoder(Common);
    }
}

void StartJpegSource(j_decompress_ptr) {}

// A file that ends inside its header is refused; one that ends later ends as libjpeg's own file
// source ends it: a warning, and an end-of-image marker for the decoder to finish on.
boolean FillJpegSource(j_decompress_ptr Info) {
    auto *Source = reinterpret_cast<TJpegSource *>(Info->src);
    char *const Words = reinterpret_cast<TJpegErrorManager *>(Info->err)->Words;
    constexpr std::size_t WordsSize = sizeof TJpegErrorManager::Words;
    char Why[JMSG_LENGTH_MAX] = "";
    std::size_t Read = ReadWithoutThrowing(*Source->File, Source->Block.data(),
                                           Source->Block.size(), Why, sizeof Why);
    if (*Why) {
        std::snprintf(Words, WordsSize, "cannot be read: %s", Why);
        AbandonDecoder(reinterpret_cast<j_common_ptr>(Info));
    }
    if (Read == 0 && !DecoderOf(reinterpret_cast<j_common_ptr>(Info)).HeaderRead) {
        const unsigned long long Bytes = Source->File->Bytes();
        if (Bytes == 0)
            std::snprintf(Words, WordsSize, "is empty");
        else
            std::snprintf(Words, WordsSize,
                          "is too short: it ends after %llu byte%s, in its header", Bytes,
                          Bytes == 1 ? "" : "s");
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
void DecodeJpeg(TJpegDecoder &Decoder, const AnsiString &FileName, TPixelTarget &Target) {
    jpeg_decompress_struct &Info = Decoder.Info;
    Info.err = jpeg_std_error(&Decoder.Error.Base);
    Decoder.Error.Base.error_exit = EscapeDecoder;
    Decoder.Error.Base.emit_message = NoteDecoderMessage;
    if (setjmp(Decoder.Error.Escape)) {
        if (Decoder.Error.OutOfMemory)
            throw Exception(OutOfMemory(FileName));
        Refuse("JPEG", FileName,
               Decoder.Error.Refused ? AnsiString(Decoder.Error.Words)
                                     : AnsiString("cannot be decoded: ") + Decoder.Error.Words);
    }

    jpeg_create_decompress(&Info);
    Info.client_data = &Decoder;
    Decoder.RealizeOwnArrays = Info.mem->realize_virt_arrays;
    Info.mem->request_virt_barray = RequestCoefficients;
    Info.mem->realize_virt_arrays = RealizeCoefficients;
    Info.mem->access_virt_barray = AccessCoefficients;
    TJpegSource &Source = Decoder.Source;
    Source.File = &Decoder.File;
    Source.Base.init_source = StartJpegSource;
    Source.Base.fill_input_buffer = FillJpegSource;
    Source.Base.skip_input_data = SkipJpegSource;
    Source.Base.resync_to_restart = jpeg_resync_to_restart;
    Source.Base.term_source = EndJpegSource;
    Info.src = &Source.Base;
    jpeg_read_header(&Info, TRUE);
    Decoder.HeaderRead = true;
    // Both sizes are below 2^16: the products cannot overflow.
    CheckDeclaredSize("JPEG", FileName, Info.image_width, Info.image_height);
    std::uint64_t ImageBlocks = 0;
    for (int Component = 0; Component < Info.num_components; ++Component)
        ImageBlocks += BlocksOf(Info.comp_info[Component]);
    Decoder.Work.Budget = (ScanBlocksAllowance + ScanPassesPerImage * ImageBlocks) * PassCost;
    Decoder.Progress.progress_monitor = WatchDecodeWork;
    Info.progress = &Decoder.Progress;
    const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
    // Greyscale and RGB files expand to RGBA as well; alpha comes out 255.
    Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&Info);

    const std::size_t RowBytes = 4 * static_cast<std::size_t>(Info.output_width);
    Target.Start(static_cast<int>(Info.output_width), static_cast<int>(Info.output_height));
    constexpr JDIMENSION RowsPerCall = 16;
    JSAMPROW Rows[RowsPerCall];
    while (Info.output_scanline < Info.output_height) {
        const JDIMENSION First = Info.output_scanline;
        const JDIMENSION Count = std::min(RowsPerCall, Info.output_height - First);
        std::uint8_t *const Pixels = Target.Rows(First + Count);
        for (JDIMENSION Row = 0; Row < Count; ++Row)
            Rows[Row] = Pixels + (First + Row) * RowBytes;
        const JDIMENSION Read = jpeg_read_scanlines(&Info, Rows, Count);
        if (Cmyk)
            InvertedCmykToRgba(Rows[0], static_cast<std::size_t>(Read) * Info.output_width);
    }
    jpeg_finish_decompress(&Info);
}

void ReadJpeg(TRegularFile &File, TPixelTarget &Target, TJpegDamage Damage) {
    File.Seek(0);
    TJpegDecoder Decoder(File);
    Decoder.Error.Damage = Damage;
    DecodeJpeg(Decoder, File.Name(), Target);
}

// BMP

void ReadBmp(TRegularFile &File, TPixelTarget &Target, TPixelLayout Layout) {
    // The reader takes any size, so that every format is refused in the same words.
    TBitmapReader Reader(File, std::numeric_limits<std::uint64_t>::max());
    CheckDeclaredSize("BMP", File.Name(), static_cast<std::uint64_t>(Reader.Width()),
                      static_cast<std::uint64_t>(Reader.Height()));
    // Bottom-up rows come last row first, and uncompressed files hold every row: the whole
    // image at once.
    Target.Start(Reader.Width(), Reader.Height());
    Reader.Read(Target.Rows(static_cast<std::size_t>(Reader.Height())), Layout);
}

// PNG

// Every ancillary chunk but tRNS is skipped unread: a viewer wants none of them, and libpng
// would allocate what a text or calibration chunk's length says (a 57-byte file can ask for
// 1 GiB) and inflate compressed text. libpng's own limits stand behind that: no chunk it still
// reads may need more than the decoders' working memory, and none is kept, of at most this
// many.
constexpr png_uint_32 PngChunkCacheMax = 16;

// libpng inflates the rest of the image data after the last row, in the last row's read, only to
// check it: a real file has a few bytes left there, a file that inflates to far more than its
// image (1 MB of data can stand for 1 GiB) as much as it holds. The load stops at the last row
// once this much data has been read past it (at most 17 MB inflated, some 30 ms).
constexpr std::uint64_t PngDataAfterRowsMax = 16 << 10;
constexpr png_uint_32 PngImageDataChunk = 0x49444154; // "IDAT"
constexpr int PngPasses = 7;                          // of an interlaced image

struct TPngDecoder {
    TRegularFile &File;
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    std::jmp_buf Escape;
    std::array<char, 256> Words{};
    // libpng asks for a few bytes at a time (a chunk's header, its data, its CRC): the file is
    // read in blocks.
    std::array<png_byte, 64 << 10> Block;
    std::size_t At = 0, End = 0;
    png_uint_32 Rows = 0; // once the rows are being read
    bool Interlaced = false, StoppedAfterRows = false;
    std::uint64_t DataAfterRows = 0;

    // Whether libpng has delivered the last row (its row and pass move on before it checks the
    // rest of the data).
    bool PastLastRow() const {
        return Rows && (Interlaced ? png_get_current_pass_number(Png) >= PngPasses
                                   : png_get_current_row_number(Png) >= Rows);
    }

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
    TPngDecoder &Decoder = *static_cast<TPngDecoder *>(png_get_io_ptr(Png));
    if (png_get_io_chunk_type(Png) == PngImageDataChunk && Decoder.PastLastRow() &&
        (Decoder.DataAfterRows += Size) > PngDataAfterRowsMax) {
        Decoder.StoppedAfterRows = true;
        png_error(Png, "image data goes on after the last row");
    }
    while (Size > 0) {
        if (Decoder.At == Decoder.End) {
            char Why[256] = "";
            Decoder.At = 0;
            Decoder.End = ReadWithoutThrowing(Decoder.File, Decoder.Block.data(),
                                              Decoder.Block.size(), Why, sizeof Why);
            if (*Why)
                png_error(Png, Why);
            if (Decoder.End == 0)
                png_error(Png, "the file ends early: it is truncated");
        }
        const std::size_t Count = std::min(Size, Decoder.End - Decoder.At);
        std::memcpy(Data, Decoder.Block.data() + Decoder.At, Count);
        Decoder.At += Count;
        Data += Count;
        Size -= Count;
    }
}

// As DecodeJpeg: libpng's longjmp lands in this frame, which holds nothing with a destructor.
void DecodePng(TPngDecoder &Decoder, const AnsiString &FileName, TPixelTarget &Target) {
    if (setjmp(Decoder.Escape)) {
        if (Decoder.StoppedAfterRows)
            return; // every row is in
        Refuse("PNG", FileName, AnsiString("cannot be decoded: ") + Decoder.Words.data());
    }
    png_structp Png = Decoder.Png;
    png_infop Info = Decoder.Info;
    png_set_keep_unknown_chunks(Png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_cache_max(Png, PngChunkCacheMax);
    png_set_chunk_malloc_max(Png, DecoderWorkingBytes);
    // The sides are checked below, in the words of every format; libpng's own limit would refuse
    // them first in its own. Nothing of the image's size is allocated before.
    png_set_user_limits(Png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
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

    Target.Start(static_cast<int>(Width), static_cast<int>(Height));
    Decoder.Interlaced = Passes > 1;
    Decoder.Rows = static_cast<png_uint_32>(Height);
    // Each pass of an interlaced image adds its pixels to the rows the earlier ones filled.
    for (int Pass = 0; Pass < Passes; ++Pass)
        for (std::size_t Row = 0; Row < Height; ++Row)
            png_read_row(Png, Target.Rows(Row + 1) + Row * RowBytes, nullptr);
    png_read_end(Png, nullptr);
}

void ReadPng(TRegularFile &File, TPixelTarget &Target) {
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
                            (Read == 1 ? " byte" : " bytes") + ": it is truncated");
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

// LoadTexture's buffer, new[] as its callers release it, taken whole and never filled: the
// decoders write every pixel.
class TTextureTarget final : public TPixelTarget {
public:
    void Start(int TargetWidth, int TargetHeight) override {
        const std::size_t Count =
            static_cast<std::size_t>(TargetWidth) * static_cast<std::size_t>(TargetHeight);
        Pixels.reset(new std::uint32_t[Count]);
        PreferHugePages(Pixels.get(), Count * sizeof(std::uint32_t));
        Width = TargetWidth;
        Height = TargetHeight;
    }
    std::uint8_t *Rows(std::size_t) override {
        return reinterpret_cast<std::uint8_t *>(Pixels.get());
    }

    std::unique_ptr<std::uint32_t[]> Pixels;
    int Width = 0, Height = 0;
};

// LoadImageFile's vector, its memory reserved at the start and its rows added as they are asked
// for: the zeros a vector's rows start as are written only where the decoder writes next.
class TImageTarget final : public TPixelTarget {
public:
    explicit TImageTarget(TImageData &Into) : Image(Into) {}

    void Start(int TargetWidth, int TargetHeight) override {
        RowBytes = 4 * static_cast<std::size_t>(TargetWidth);
        const std::size_t Bytes = RowBytes * static_cast<std::size_t>(TargetHeight);
        Image.Rgba.reserve(Bytes);
        PreferHugePages(Image.Rgba.data(), Bytes);
        Image.Width = TargetWidth;
        Image.Height = TargetHeight;
    }
    std::uint8_t *Rows(std::size_t End) override {
        if (Image.Rgba.size() < End * RowBytes)
            Image.Rgba.resize(End * RowBytes); // within the reserve: the rows stay where they are
        return Image.Rgba.data();
    }

private:
    TImageData &Image;
    std::size_t RowBytes = 0;
};

} // namespace

std::uint32_t *Tavrix::LoadTexture(AnsiString FileName, int &Width, int &Height) {
    TTextureTarget Target;
    try {
        TRegularFile File(FileName);
        if (IsJpegName(FileName))
            ReadJpeg(File, Target, TJpegDamage::Loads);
        else
            ReadBmp(File, Target, TPixelLayout::Rgba);
    } catch (const std::exception &Error) {
        // Exception from a reader, std::bad_alloc: the image did not load.
        const bool NoMemory = dynamic_cast<const std::bad_alloc *>(&Error) != nullptr;
        RecordPlatformError("LoadTexture: " + (NoMemory ? OutOfMemory(FileName) : Error.what()));
        ShowMessage("Brak pliku tekstury " + FileName);
        return nullptr;
    }
    Width = Target.Width;
    Height = Target.Height;
    return Target.Pixels.release();
}

namespace {

// LoadImageFile's and LoadImageMemory's decoding, by the content's first bytes.
TImageData ReadImage(TRegularFile &File) {
    TImageData Image;
    TImageTarget Target(Image);
    try {
        switch (FormatOfContent(File)) {
        case TImageFormat::Jpeg: ReadJpeg(File, Target, TJpegDamage::Refused); break;
        case TImageFormat::Bmp: ReadBmp(File, Target, TPixelLayout::RgbaWithAlpha); break;
        case TImageFormat::Png: ReadPng(File, Target); break;
        }
    } catch (const std::bad_alloc &) {
        throw Exception(OutOfMemory(File.Name()));
    }
    return Image;
}

} // namespace

TImageData Tavrix::LoadImageFile(const AnsiString &FileName) {
    TRegularFile File(FileName);
    return ReadImage(File);
}

TImageData Tavrix::LoadImageMemory(const std::uint8_t *Data, std::size_t Size,
                                   const AnsiString &Name) {
    TRegularFile Content(Name, Data, Size);
    return ReadImage(Content);
}

void Tavrix::SetImageLimits(int MaxWidth, int MaxHeight, std::uint64_t MaxPixels) {
    if (MaxWidth < 0 || MaxHeight < 0 || MaxPixels == 0 || MaxPixels > MaxTexturePixels)
        throw Exception("SetImageLimits: the sides must be 0 or more and the pixels 1 to " +
                        std::to_string(MaxTexturePixels));
    GLimits = {static_cast<std::uint64_t>(MaxWidth), static_cast<std::uint64_t>(MaxHeight),
               MaxPixels};
}
