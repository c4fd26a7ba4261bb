// Bitmaps of the form library: a 32-bit device-independent bitmap loaded from a Windows BMP
// file through SDL2's reader: 1/2/4/8-bit palettes, RLE4/RLE8, 16/24/32-bit with or without
// BITFIELDS masks (masks of any order and width, which SDL itself has no pixel format for, are
// applied here), OS/2 and Windows v3 to v5 headers, bottom-up and top-down rows. Not read:
// embedded JPEG/PNG, OS/2 Huffman and RLE24, 64-bit files, OS/2 bitmap arrays.
#pragma once

#include "TavrixForms.h"

#include <cstdint>
#include <limits>
#include <memory>

struct SDL_Surface;

// One pixel of a 32-bit bitmap row, in the byte order of a Windows DIB. rgbReserved holds what
// the file's fourth byte or alpha bits gave, or 0; the colours are never blended by it.
struct TRGBQuad {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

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

    int Width() const;
    int Height() const;
    // Row 0 is the top row of the image, whichever way the file stores its rows; Width
    // pixels, valid until the next load.
    const TRGBQuad *ScanLine(int Row) const;

private:
    struct TSurfaceRelease {
        void operator()(SDL_Surface *Surface) const;
    };
    std::unique_ptr<SDL_Surface, TSurfaceRelease> FSurface;
    std::uint64_t FMaxPixels = std::numeric_limits<std::uint64_t>::max();
};
