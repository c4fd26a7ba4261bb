// The small files the texture loader's tests make and the load they check, shared by the
// tests that run everywhere and those that load in a child process.
#pragma once

#include "ImageFiles.h"
#include "ShownMessages.h"
#include "Teksturowanie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace TextureTest {

using namespace TavrixImageFiles;

// The largest new[] since it was last set to 0, and the size above which new[] fails (the
// test's own operator new[] keeps both).
extern std::size_t LargestArray;
extern std::size_t FailArraysOver;

struct TRgb {
    int Red, Green, Blue;
};

inline void ExpectNear(TRgb Actual, TRgb Expected, int Tolerance) {
    EXPECT_NEAR(Actual.Red, Expected.Red, Tolerance);
    EXPECT_NEAR(Actual.Green, Expected.Green, Tolerance);
    EXPECT_NEAR(Actual.Blue, Expected.Blue, Tolerance);
}

inline std::uint8_t Byte(int Value) {
    return static_cast<std::uint8_t>(Value);
}

inline void WriteSolidJpeg(const std::string &Path, int Width, int Height, TRgb Colour) {
    WriteJpeg(Path, Width, Height, 95, [&](int, std::uint8_t *Rgb) {
        for (int X = 0; X < Width; ++X, Rgb += 3) {
            Rgb[0] = Byte(Colour.Red);
            Rgb[1] = Byte(Colour.Green);
            Rgb[2] = Byte(Colour.Blue);
        }
    });
}

inline void WriteSolidBmp(const std::string &Path, int Width, int Height, TRgb Colour) {
    WriteBmp(Path, {Width, Height}, [&](int, int) {
        return TBgra{Byte(Colour.Blue), Byte(Colour.Green), Byte(Colour.Red), 0};
    });
}

inline void WriteBytes(const std::string &Path, const std::string &Bytes) {
    std::ofstream(Path, std::ios::binary).write(Bytes.data(), static_cast<long>(Bytes.size()));
}

inline std::string ReadBytes(const std::string &Path) {
    std::ifstream Stream(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(Stream), {});
}

// Makes a JPEG's frame header (baseline, progressive or arithmetic-coded) claim another size.
inline void ClaimJpegSize(const std::string &Path, int Width, int Height) {
    std::string Bytes = ReadBytes(Path);
    std::size_t Frame = std::string::npos;
    for (const char *Marker : {"\xFF\xC0", "\xFF\xC2", "\xFF\xC9"})
        Frame = std::min(Frame, Bytes.find(Marker));
    ASSERT_LT(Frame + 9, Bytes.size());
    // After the marker: length, precision, then the height and the width.
    Bytes[Frame + 5] = static_cast<char>(Height >> 8);
    Bytes[Frame + 6] = static_cast<char>(Height);
    Bytes[Frame + 7] = static_cast<char>(Width >> 8);
    Bytes[Frame + 8] = static_cast<char>(Width);
    WriteBytes(Path, Bytes);
}

// A real small JPEG whose frame header claims another size; its data runs out early.
inline void WriteJpegClaimingSize(const std::string &Path, int Width, int Height) {
    WriteSolidJpeg(Path, 100, 75, {10, 20, 30});
    ClaimJpegSize(Path, Width, Height);
}

// The loaders' limits as a test sets them, the defaults again when it ends.
class TImageLimitsScope {
public:
    TImageLimitsScope(int MaxWidth, int MaxHeight, std::uint64_t MaxPixels) {
        SetImageLimits(MaxWidth, MaxHeight, MaxPixels);
    }
    ~TImageLimitsScope() { SetImageLimits(0, 0, MaxTexturePixels); }
    TImageLimitsScope(const TImageLimitsScope &) = delete;
    TImageLimitsScope &operator=(const TImageLimitsScope &) = delete;
};

// The area limit Debian's ImageMagick policy ships, for a program that opens untrusted files.
constexpr std::uint64_t UntrustedPixels = 128ull << 20;

struct TLoad {
    // Declared before Pixels, whose initialisation (the load) may set them.
    int Width = UntouchedWidth, Height = UntouchedHeight;
    std::unique_ptr<std::uint32_t[]> Pixels;

    explicit TLoad(const std::string &Path) : Pixels(LoadTexture(Path, Width, Height)) {}

    TRgb At(int X, int Y) const {
        const auto *Bytes = reinterpret_cast<const std::uint8_t *>(&Pixels[Y * Width + X]);
        EXPECT_EQ(Bytes[3], 255) << "alpha at " << X << "," << Y;
        return {Bytes[0], Bytes[1], Bytes[2]};
    }
};

inline std::string LittleEndian(std::uint64_t Value, int Bytes) {
    std::string Text;
    for (int Byte = 0; Byte < Bytes; ++Byte)
        Text += static_cast<char>(Value >> 8 * Byte);
    return Text;
}

// A BMP file: its header, an info header of HeaderBytes (40 or more, fields past the 40th byte
// zero), a palette of Colours grey entries, then Data.
inline std::string BmpBytes(std::uint32_t HeaderBytes, int Width, int Height, int Bits,
                            std::uint32_t Compression, int Colours, const std::string &Data) {
    const std::uint64_t PixelOffset = 14 + HeaderBytes + 4 * Colours;
    std::string Bytes = "BM" + LittleEndian(PixelOffset + Data.size(), 4) + LittleEndian(0, 4) +
                        LittleEndian(PixelOffset, 4);
    Bytes += LittleEndian(HeaderBytes, 4) + LittleEndian(static_cast<std::uint32_t>(Width), 4) +
             LittleEndian(static_cast<std::uint32_t>(Height), 4) + LittleEndian(1, 2) +
             LittleEndian(Bits, 2) + LittleEndian(Compression, 4) + LittleEndian(Data.size(), 4) +
             std::string(8, '\0') + LittleEndian(Colours, 4) + std::string(HeaderBytes - 36, '\0');
    for (int Colour = 0; Colour < Colours; ++Colour)
        Bytes += std::string(3, static_cast<char>(Colour)) + '\0';
    return Bytes + Data;
}

} // namespace TextureTest
