// Files for LoadImageFile's tests: PNG files with any header, corpus files under other names,
// and the reference decodes they are compared with.
#pragma once

#include "PngFile.h"
#include "TextureTestFiles.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace ImageFileTest {

using namespace TextureTest;

inline const std::filesystem::path ImagesDirectory = TAVRIX_TEST_IMAGES;

inline std::string BigEndian(std::uint32_t Value) {
    return {static_cast<char>(Value >> 24), static_cast<char>(Value >> 16),
            static_cast<char>(Value >> 8), static_cast<char>(Value)};
}

inline std::string PngChunk(const std::string &Type, const std::string &Data) {
    const std::string Body = Type + Data;
    const uLong Crc =
        crc32(0, reinterpret_cast<const Bytef *>(Body.data()), static_cast<uInt>(Body.size()));
    return BigEndian(static_cast<std::uint32_t>(Data.size())) + Body +
           BigEndian(static_cast<std::uint32_t>(Crc));
}

// A PNG whose header declares Width x Height pixels of BitDepth and ColourType, and whose
// image data is Rows (the filtered rows before deflate), deflated.
inline std::string PngBytes(std::uint32_t Width, std::uint32_t Height, int BitDepth, int ColourType,
                            const std::string &Rows) {
    std::string Deflated(compressBound(static_cast<uLong>(Rows.size())), '\0');
    uLongf DeflatedBytes = static_cast<uLongf>(Deflated.size());
    compress(reinterpret_cast<Bytef *>(Deflated.data()), &DeflatedBytes,
             reinterpret_cast<const Bytef *>(Rows.data()), static_cast<uLong>(Rows.size()));
    Deflated.resize(DeflatedBytes);
    const std::string Header =
        BigEndian(Width) + BigEndian(Height) +
        std::string{static_cast<char>(BitDepth), static_cast<char>(ColourType), 0, 0, 0};
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", Header) +
           PngChunk("IDAT", Deflated) + PngChunk("IEND", "");
}

// The pixel at X, Y of the images PngImageData writes.
inline std::array<std::uint8_t, 4> PatternPixel(int X, int Y) {
    return {TextureTest::Byte(X), TextureTest::Byte(Y), TextureTest::Byte(X ^ Y),
            TextureTest::Byte(255 - X)};
}

// The filtered rows (filter 0) of a Width x Height 8-bit RGBA image of PatternPixel, in Adam7's
// seven passes when Interlaced.
inline std::string PatternRows(int Width, int Height, bool Interlaced) {
    struct TPass {
        int X, Y, StepX, StepY;
    };
    const std::vector<TPass> Passes =
        Interlaced ? std::vector<TPass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                   : std::vector<TPass>{{0, 0, 1, 1}};
    std::string Rows;
    for (const TPass &Pass : Passes)
        for (int Y = Pass.Y; Y < Height && Pass.X < Width; Y += Pass.StepY) {
            Rows += '\0';
            for (int X = Pass.X; X < Width; X += Pass.StepX)
                for (std::uint8_t Sample : PatternPixel(X, Y))
                    Rows += static_cast<char>(Sample);
        }
    return Rows;
}

// A PNG of PatternRows whose one zlib stream goes on with ExtraMiB MiB of zeros after the last
// row: valid, and as small as deflate makes zeros (1032 to 1). The zeros are one flushed MiB
// repeated, and the check of the whole stream combined, so that a bomb of 1 GiB takes
// milliseconds to write.
inline std::string PngInflateBomb(int Width, int Height, bool Interlaced, int ExtraMiB) {
    auto Deflate = [](z_stream &Stream, const std::string &Data, int Flush) {
        std::string Out(compressBound(static_cast<uLong>(Data.size())) + 64, '\0');
        Stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(Data.data()));
        Stream.avail_in = static_cast<uInt>(Data.size());
        Stream.next_out = reinterpret_cast<Bytef *>(Out.data());
        Stream.avail_out = static_cast<uInt>(Out.size());
        deflate(&Stream, Flush);
        Out.resize(Out.size() - Stream.avail_out);
        return Out;
    };
    const std::string Rows = PatternRows(Width, Height, Interlaced), Zeros(1 << 20, '\0');
    z_stream Stream{};
    deflateInit2(&Stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY); // raw: no header, no check
    std::string Data = "\x78\xDA" + Deflate(Stream, Rows, Z_FULL_FLUSH);
    const std::string ZerosDeflated = Deflate(Stream, Zeros, Z_FULL_FLUSH);
    uLong Check = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(Rows.data()),
                          static_cast<uInt>(Rows.size()));
    const uLong ZerosCheck =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(Zeros.data()),
                static_cast<uInt>(Zeros.size()));
    for (int MiB = 0; MiB < ExtraMiB; ++MiB) {
        Data += ZerosDeflated;
        Check = adler32_combine(Check, ZerosCheck, static_cast<z_off_t>(Zeros.size()));
    }
    Data += Deflate(Stream, "", Z_FINISH) + BigEndian(static_cast<std::uint32_t>(Check));
    deflateEnd(&Stream);
    const std::string Header = BigEndian(static_cast<std::uint32_t>(Width)) +
                               BigEndian(static_cast<std::uint32_t>(Height)) +
                               std::string{8, 6, 0, 0, static_cast<char>(Interlaced ? 1 : 0)};
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", Header) + PngChunk("IDAT", Data) +
           PngChunk("IEND", "");
}

// The image is Width x Height of PatternPixel.
inline void ExpectPatternPixels(const TImageData &Image, int Width, int Height) {
    ASSERT_EQ(Image.Width, Width);
    ASSERT_EQ(Image.Height, Height);
    for (int Y = 0; Y < Height; ++Y)
        for (int X = 0; X < Width; ++X)
            ASSERT_EQ(std::memcmp(&Image.Rgba[4 * (std::size_t(Y) * Width + X)],
                                  PatternPixel(X, Y).data(), 4),
                      0)
                << X << "," << Y;
}

// The corpus file at Relative (to the images directory) copied to Path.
inline void CopyCorpusFile(const std::string &Relative, const std::string &Path) {
    std::filesystem::copy_file(ImagesDirectory / Relative, Path);
}

// The reference decode of the corpus file at Relative: RGBA, alpha 255 where the reference
// has none (the JPEG and BMP ones are RGB).
inline TestSupport::TPngPicture Reference(const std::string &Relative) {
    return TestSupport::ReadPng((ImagesDirectory / "reference" / (Relative + ".png")).string());
}

// The image's pixels are the reference's, every channel within Tolerance levels.
inline void ExpectSamePixels(const TImageData &Image, const TestSupport::TPngPicture &Expected,
                             int Tolerance) {
    ASSERT_FALSE(Expected.Rgba.empty()) << "no reference";
    ASSERT_EQ(Image.Width, Expected.Width);
    ASSERT_EQ(Image.Height, Expected.Height);
    ASSERT_EQ(Image.Rgba.size(), Expected.Rgba.size());
    for (std::size_t Byte = 0; Byte < Image.Rgba.size(); ++Byte)
        if (std::abs(Image.Rgba[Byte] - Expected.Rgba[Byte]) > Tolerance) {
            const std::size_t Pixel = Byte / 4;
            FAIL() << "channel " << Byte % 4 << " of the pixel at x=" << Pixel % Image.Width
                   << " y=" << Pixel / Image.Width << ": " << int(Image.Rgba[Byte]) << ", not "
                   << int(Expected.Rgba[Byte]);
        }
}

} // namespace ImageFileTest
