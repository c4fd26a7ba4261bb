// Image files written by our own programs: the demo's texture, and the fixtures of the texture
// loader's tests, benchmark and fuzzer. Every writer throws std::runtime_error when it fails.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace TavrixImageFiles {

// Fills one row of 8-bit R,G,B samples; row 0 is the top row.
using TRgbRowFill = std::function<void(int Row, std::uint8_t *Rgb)>;

// A baseline YCbCr 4:2:0 JPEG, written one row at a time.
void WriteJpeg(const std::filesystem::path &Path, int Width, int Height, int Quality,
               const TRgbRowFill &FillRow);

struct TBgra {
    std::uint8_t Blue, Green, Red, Alpha;
};

// A Windows BMP of 24 or 32 bits per pixel. A 32-bit one carries Alpha as its fourth byte,
// in a 40-byte header without masks, or with AlphaMask in a BITMAPV4HEADER that declares it
// an alpha channel.
struct TBmpLayout {
    int Width = 0, Height = 0;
    int BitsPerPixel = 24;
    bool AlphaMask = false;
    bool TopDown = false; // rows stored top row first, height negative
};
void WriteBmp(const std::filesystem::path &Path, const TBmpLayout &Layout,
              const std::function<TBgra(int X, int Y)> &Pixel);

// A complete 8-bit RLE bitmap in which every pixel is skipped: any size in two bytes per row.
void WriteBlankRle8Bmp(const std::filesystem::path &Path, int Width, int Height);

// A fresh directory under the system's temporary one, removed with everything in it.
class TScratchDirectory {
public:
    TScratchDirectory();
    ~TScratchDirectory();
    TScratchDirectory(const TScratchDirectory &) = delete;
    TScratchDirectory &operator=(const TScratchDirectory &) = delete;

    std::string File(const std::string &Name) const { return (FPath / Name).string(); }

private:
    std::filesystem::path FPath;
};

} // namespace TavrixImageFiles
