// Files for LoadImageFile's tests: PNG files with any header, corpus files under other names,
// and the reference decodes they are compared with.
#pragma once

#include "PngFile.h"
#include "TextureTestFiles.h"

#include <zlib.h>

#include <filesystem>
#include <string>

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
