/*
 * Writes JPEG and BMP files from pixels that the caller supplies through callbacks, and makes a
 * uniquely named directory that lasts as long as its owner object. The JPEG writer hands rows to
 * libjpeg over a C file handle. Both BMP writers share one path: create the stream, put the
 * headers, write masks or a palette, then the rows, and finish with a checked close. Failures to
 * create or write a file are thrown as std::runtime_error.
 */
#include "ImageFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace TavrixImageFiles {

namespace {

struct TFileClose {
    void operator()(std::FILE *File) const { std::fclose(File); }
};

std::ofstream CreateFile(const std::filesystem::path &Path) {
    std::ofstream Stream(Path, std::ios::binary);
    if (!Stream)
        throw std::runtime_error("cannot create " + Path.string());
    return Stream;
}

// Stream errors are sticky and close() flushes what is still buffered, so this one check after
// closing covers every earlier write. Leaving it to the destructor would lose a failure such as a
// full disk.
void Finish(std::ofstream &Stream, const std::filesystem::path &Path) {
    Stream.close();
    if (!Stream)
        throw std::runtime_error("cannot write " + Path.string());
}

void PutLE16(std::ofstream &Stream, std::uint32_t Value) {
    const char Bytes[2] = {static_cast<char>(Value), static_cast<char>(Value >> 8)};
    Stream.write(Bytes, sizeof Bytes);
}

// The low half goes first, so 0x73524742 is stored as the bytes 42 47 52 73 whatever the byte
// order of the host.
void PutLE32(std::ofstream &Stream, std::uint32_t Value) {
    PutLE16(Stream, Value & 0xFFFF);
    PutLE16(Stream, Value >> 16);
}

constexpr std::uint32_t FileHeaderSize = 14, InfoHeaderSize = 40, V4HeaderSize = 108;
constexpr std::uint32_t BiRgb = 0, BiRle8 = 1, BiBitfields = 3;

struct TInfoHeader {
    std::int32_t Width, Height;
    std::uint32_t BitsPerPixel, Compression, ImageBytes, PaletteColours;
};

// The file header and a 40-byte info header; the pixels follow the palette.
void PutHeaders(std::ofstream &Stream, const TInfoHeader &Info, std::uint32_t HeaderSize) {
    // The offset counts everything before the pixels: 14 + 40 + 4 = 58 with one palette colour, 14
    // + 108 = 122 for a V4 header without a palette.
    const std::uint32_t PixelOffset = FileHeaderSize + HeaderSize + 4 * Info.PaletteColours;
    Stream.write("BM", 2);
    PutLE32(Stream, PixelOffset + Info.ImageBytes);
    PutLE32(Stream, 0);
    PutLE32(Stream, PixelOffset);
    PutLE32(Stream, HeaderSize);
    PutLE32(Stream, static_cast<std::uint32_t>(Info.Width));
    // A negative height marks rows stored top first; the cast keeps its two's complement bits, so
    // -2 is written as FE FF FF FF.
    PutLE32(Stream, static_cast<std::uint32_t>(Info.Height));
    PutLE16(Stream, 1); // planes
    PutLE16(Stream, Info.BitsPerPixel);
    PutLE32(Stream, Info.Compression);
    PutLE32(Stream, Info.ImageBytes);
    PutLE32(Stream, 2835); // 72 dpi
    PutLE32(Stream, 2835);
    PutLE32(Stream, Info.PaletteColours);
    PutLE32(Stream, 0);
}

} // namespace

void WriteJpeg(const std::filesystem::path &Path, int Width, int Height, int Quality,
               const TRgbRowFill &FillRow) {
    std::unique_ptr<std::FILE, TFileClose> File(std::fopen(Path.string().c_str(), "wb"));
    if (!File)
        throw std::runtime_error("cannot create " + Path.string());
    jpeg_compress_struct Info;
    jpeg_error_mgr Error;
    Info.err = jpeg_std_error(&Error); // an encoder error on our own pixels ends the program
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, File.get());
    Info.image_width = static_cast<JDIMENSION>(Width);
    Info.image_height = static_cast<JDIMENSION>(Height);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, Quality, TRUE);
    jpeg_start_compress(&Info, TRUE);
    std::vector<std::uint8_t> Row(3 * static_cast<std::size_t>(Width));
    // jpeg_write_scanlines advances next_scanline, which ends the loop. FillRow sees rows from the
    // top down, and the one buffer is reused, so it must set all 3 * Width bytes or the previous
    // row shows through.
    while (Info.next_scanline < Info.image_height) {
        FillRow(static_cast<int>(Info.next_scanline), Row.data());
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&Info, Rows, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    // The deleter discards fclose's result, so buffered data is forced out here, while a failure
    // can still be reported.
    if (std::fflush(File.get()) != 0 || std::ferror(File.get()))
        throw std::runtime_error("cannot write " + Path.string());
}

void WriteBmp(const std::filesystem::path &Path, const TBmpLayout &Layout,
              const std::function<TBgra(int X, int Y)> &Pixel) {
    const int BytesPerPixel = Layout.BitsPerPixel / 8;
    // BMP rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits take 9 bytes and a stride
    // of 12.
    const std::size_t Stride =
        (static_cast<std::size_t>(Layout.Width) * BytesPerPixel + 3) & ~std::size_t{3};
    const bool V4 = Layout.BitsPerPixel == 32 && Layout.AlphaMask;
    std::ofstream Stream = CreateFile(Path);
    PutHeaders(Stream,
               {Layout.Width, Layout.TopDown ? -Layout.Height : Layout.Height,
                static_cast<std::uint32_t>(Layout.BitsPerPixel), V4 ? BiBitfields : BiRgb,
                static_cast<std::uint32_t>(Stride * Layout.Height), 0},
               V4 ? V4HeaderSize : InfoHeaderSize);
    if (V4) {
        for (std::uint32_t Mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u})
            PutLE32(Stream, Mask);
        PutLE32(Stream, 0x73524742); // 'sRGB'
        // 108 - 40 - 20 = 48 zero bytes complete the header; the 20 are the four masks and the
        // colour space just written.
        Stream.write(std::string(V4HeaderSize - InfoHeaderSize - 20, '\0').data(),
                     V4HeaderSize - InfoHeaderSize - 20); // endpoints and gamma, unused
    }
    // The pixel loop never touches the padding at the row's end, so it stays zero from here.
    std::vector<char> Row(Stride, '\0');
    for (int Stored = 0; Stored < Layout.Height; ++Stored) {
        // Bottom-up files start with the last row: with a height of 3, stored row 0 is Y 2. Pixel
        // is therefore called with Y descending unless TopDown is set.
        const int Y = Layout.TopDown ? Stored : Layout.Height - 1 - Stored;
        for (int X = 0; X < Layout.Width; ++X) {
            const TBgra Colour = Pixel(X, Y);
            char *Target = Row.data() + static_cast<std::size_t>(X) * BytesPerPixel;
            const char Bytes[4] = {static_cast<char>(Colour.Blue), static_cast<char>(Colour.Green),
                                   static_cast<char>(Colour.Red), static_cast<char>(Colour.Alpha)};
            // At 24 bits only the first three bytes are copied, which drops alpha.
            std::copy(Bytes, Bytes + BytesPerPixel, Target);
        }
        Stream.write(Row.data(), static_cast<std::streamsize>(Stride));
    }
    Finish(Stream, Path);
}

void WriteBlankRle8Bmp(const std::filesystem::path &Path, int Width, int Height) {
    const std::uint32_t Palette = 1;
    // Two bytes for each row's end marker and two for the bitmap's: a height of 3 gives 8 bytes,
    // whatever the width.
    const std::uint32_t ImageBytes = 2 * static_cast<std::uint32_t>(Height) + 2;
    std::ofstream Stream = CreateFile(Path);
    PutHeaders(Stream, {Width, Height, 8, BiRle8, ImageBytes, Palette}, InfoHeaderSize);
    PutLE32(Stream, 0); // the one palette colour, black
    for (int Row = 0; Row < Height; ++Row)
        Stream.write("\0\0", 2); // end of line: the whole row skipped
    Stream.write("\0\1", 2);     // end of bitmap
    Finish(Stream, Path);
}

// A name nobody has taken yet: create_directory fails for one that exists, as mkdtemp would.
TScratchDirectory::TScratchDirectory() {
    const std::filesystem::path Temporary = std::filesystem::temp_directory_path();
    std::random_device Seed;
    std::mt19937_64 Names(Seed());
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::filesystem::path Candidate =
            Temporary / ("tavrix-" + std::to_string(Names() % 1000000000));
        std::error_code Error;
        if (std::filesystem::create_directory(Candidate, Error)) {
            FPath = Candidate;
            return;
        }
        // An existing directory returns false without an error and another name is tried; a real
        // error ends the attempts at once.
        if (Error)
            break;
    }
    throw std::runtime_error("cannot create a directory in " + Temporary.string());
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TScratchDirectory::~TScratchDirectory() {
    std::error_code Ignored;
    std::filesystem::remove_all(FPath, Ignored);
}

} // namespace TavrixImageFiles
