// Pixels of the form library: the frame being drawn, read back before its swap, and Windows BMP
// files, read by the library's own portable reader (standard C++ only, the same on every
// backend): 1/2/4/8-bit palettes, RLE4/RLE8, 16/24/32-bit with or without BITFIELDS masks (of
// any order and width), OS/2 1.x and 2.x and Windows v3 to v5 headers, bottom-up and top-down
// rows. Not read: embedded JPEG/PNG, OS/2 Huffman and RLE24, 64-bit files, OS/2 bitmap arrays.
#pragma once

#include "TavrixForms.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Tavrix {
inline namespace Names {

// One pixel of a 32-bit bitmap row, in the byte order of a Windows DIB. rgbReserved holds what
// the file's fourth byte or alpha bits gave, or 0; the colours are never blended by it.
struct TRGBQuad {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

// The size in bytes of the regular file FileName; throws Exception for anything else (missing,
// a directory, a FIFO, a device, a socket), checked without opening it, so that nothing blocks.
std::uint64_t RegularFileBytes(const AnsiString &FileName);

// How decoded pixels lie in memory, 4 bytes each: Dib as TRGBQuad (B, G, R, reserved); Rgba as
// R, G, B, 255, an OpenGL GL_RGBA texture's order, the file's fourth byte or alpha dropped;
// RgbaWithAlpha as R, G, B, A, A what the file's explicit alpha mask (BITFIELDS with an alpha
// mask, or ALPHABITFIELDS) gives, 255 in a file without one (a plain 32-bit file's fourth byte
// is not alpha).
enum class TPixelLayout { Dib, Rgba, RgbaWithAlpha };

// A Windows BMP file opened for decoding. Opening reads and checks everything but the pixels,
// so that a caller can allocate the image's memory and have Read decode straight into it.
class TBitmapReader {
public:
    // Reads the headers and the palette; throws Exception when RegularFileBytes refuses the
    // file, it cannot be read, is not a BMP the reader supports, declares more than MaxPixels
    // pixels, or is too short for what it declares, so that a few bytes cannot make a caller
    // allocate a huge image: uncompressed rows must all be in the file, and a byte of RLE data
    // may stand for at most 8192 pixels (a blank 16384-pixel row and its end-of-line code)
    // beyond 2048 x 2048.
    TBitmapReader(const AnsiString &FileName, std::uint64_t MaxPixels);
    // Closes the file.
    ~TBitmapReader();
    TBitmapReader(const TBitmapReader &) = delete;
    TBitmapReader &operator=(const TBitmapReader &) = delete;

    // The image's size in pixels, both at least 1.
    int Width() const;
    int Height() const;
    // Decodes the pixels in one pass into Pixels: Width * Height pixels of 4 bytes in Layout,
    // row 0 the top row. Pixels an RLE file skips get palette colour 0. Throws Exception when
    // the data is damaged or ends early, leaving Pixels partly written.
    void Read(void *Pixels, TPixelLayout Layout);

private:
    struct TDecoder;
    std::unique_ptr<TDecoder> FDecoder;
};

// A 32-bit bitmap read from a Windows BMP file; empty (0 x 0) until a file is loaded.
class TBitmap : public TObject {
public:
    TBitmap();
    ~TBitmap() override;

    // A file whose header declares more pixels than this is refused before its pixels are
    // read, so that a short file cannot make the reader reserve memory for a huge image.
    void SetMaxPixels(std::uint64_t Pixels) { FMaxPixels = Pixels; }

    // Replaces the image with the file's; throws Exception (and keeps the old image) when
    // TBitmapReader refuses the file or its data is damaged.
    void LoadFromFile(const AnsiString &FileName);

    // The image's size in pixels; 0 while empty.
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Row 0 is the top row of the image, whichever way the file stores its rows; Width
    // pixels, valid until the next load. Throws Exception for a row outside the image.
    const TRGBQuad *ScanLine(int Row) const;

private:
    std::unique_ptr<TRGBQuad[]> FPixels;
    int FWidth = 0, FHeight = 0;
    std::uint64_t FMaxPixels = std::numeric_limits<std::uint64_t>::max();
};

// The current context's back buffer over its viewport: Width x Height pixels, the top row
// first, 4 bytes R, G, B, A each. Call it between a frame's flush and its swap (afterwards the
// picture is gone); the pixel store and the read buffer are left as they were.
void ReadBackBuffer(int &Width, int &Height, std::vector<std::uint8_t> &Rgba);

// Advises the system that a fresh buffer about to be filled wants large (2 MiB) pages: with
// 4 KiB pages, filling a big texture costs more in page faults than decoding it. Only advice,
// a no-op where the system has none; it never changes the buffer's contents.
void PreferHugePages(void *Buffer, std::size_t Bytes);

} // namespace Names
} // namespace Tavrix

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
