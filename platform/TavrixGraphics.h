// Pixels of the form library: the frame being drawn, read back before its swap, and bitmaps: a
// 32-bit device-independent bitmap loaded from a Windows BMP file through SDL2's reader:
// 1/2/4/8-bit palettes, RLE4/RLE8, 16/24/32-bit with or without BITFIELDS masks (masks of any order
// and width, which SDL itself has no pixel format for, are applied here), OS/2 and Windows v3 to v5
// headers, bottom-up and top-down rows. Not read: embedded JPEG/PNG, OS/2 Huffman and RLE24, 64-bit
// files, OS/2 bitmap arrays.
#pragma once

#include "TavrixForms.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

struct SDL_Surface;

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

// A 32-bit bitmap read from a Windows BMP file; empty (0 x 0) until a file is loaded.
class TBitmap : public TObject {
public:
    TBitmap();
    ~TBitmap() override;

    // A file whose header declares more pixels than this is refused before its pixels are
    // read, so that a short file cannot make the reader reserve memory for a huge image.
    void SetMaxPixels(std::uint64_t Pixels) { FMaxPixels = Pixels; }

    // Replaces the image with the file's; throws Exception (and keeps the old image) when the
    // file cannot be opened, is not a BMP the reader supports, is damaged or exceeds the pixel
    // limit.
    void LoadFromFile(const AnsiString &FileName);

    // The image's size in pixels; 0 while empty.
    int Width() const;
    int Height() const;
    // Row 0 is the top row of the image, whichever way the file stores its rows; Width
    // pixels, valid until the next load. Throws Exception for a row outside the image.
    const TRGBQuad *ScanLine(int Row) const;

private:
    struct TSurfaceRelease {
        void operator()(SDL_Surface *Surface) const;
    };
    std::unique_ptr<SDL_Surface, TSurfaceRelease> FSurface;
    std::uint64_t FMaxPixels = std::numeric_limits<std::uint64_t>::max();
};

// The current context's back buffer over its viewport: Width x Height pixels, the top row
// first, 4 bytes R, G, B, A each. Call it between a frame's flush and its swap (afterwards the
// picture is gone); the pixel store and the read buffer are left as they were.
void ReadBackBuffer(int &Width, int &Height, std::vector<std::uint8_t> &Rgba);

} // namespace Names
} // namespace Tavrix

using namespace Tavrix::Names;
