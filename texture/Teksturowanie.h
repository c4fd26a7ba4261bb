// Texture images for the viewer: JPEG, Windows BMP and PNG files decoded to RGBA pixels.
#pragma once

#include "TavrixForms.h"

#include <cstdint>
#include <vector>

namespace Tavrix {
inline namespace Names {

// The largest image LoadTexture accepts: 16384 x 16384 pixels, a 1 GiB buffer. A file whose
// header declares more is refused before any pixel is decoded. A BMP decodes straight into the
// buffer; a progressive JPEG needs the decoder's coefficient memory as well (2 bytes per
// sample).
constexpr std::uint64_t MaxTexturePixels = 16384ull * 16384ull;

// Files named ".jpg", ".jpe" or ".jpeg" (exactly so, lower case) are read as JPEG: baseline,
// progressive and arithmetic-coded, 8 bits per sample, greyscale, YCbCr, RGB, and Adobe CMYK
// or YCCK. Every other name is read as a Windows BMP.
//
// Returns Width * Height pixels, row 0 the top row, each pixel the bytes R, G, B, 255 in
// memory, allocated with new[]: the caller releases them with delete[]. A damaged JPEG that
// the decoder can still finish loads. On any failure (a missing or unreadable file, not a
// regular file, not an image of its kind, a decoder error, an image over the size limit or
// more than the file's size can hold, not enough memory) shows "Brak pliku tekstury
// <FileName>", returns null and leaves Width and Height as they were. What the file's size
// allows: a BMP must hold all its uncompressed rows, and its RLE data at most 8192 pixels per
// byte; a JPEG of N bytes may declare up to 512 N pixels; both at least 2048 x 2048. A JPEG's
// decoder may use up to 1 KiB of memory per byte (at least 16 MiB).
// The cause of a failure is also kept for LastPlatformError ("LoadTexture: " and the reason).
std::uint32_t *LoadTexture(AnsiString FileName, int &Width, int &Height);

// An image as LoadImageFile gives it: Width x Height pixels (both at least 1), 4 bytes R, G,
// B, A each, the top row first.
struct TImageData {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgba;
};

// Reads the image in the file, whatever its name, by its first bytes: JPEG (as LoadTexture
// reads it, opaque), BMP (as LoadTexture reads it; alpha from an explicit alpha mask, else
// 255) or PNG (every colour type and bit depth, interlaced or not; palettes, grey and tRNS
// transparency expanded, 16-bit samples rounded to 8 bits, gamma left as the file has it,
// alpha 255 where the file has none). The limits are LoadTexture's: MaxTexturePixels, and what
// the file's size can hold (a PNG of N bytes may declare rows of up to 1032 N bytes, at least
// 2048 x 2048 pixels). Never shows a box. Throws Exception naming the file and the reason: it
// does not exist or is not a regular file, it is empty, of no format read here (its first bytes
// in hex), truncated, too large, declares more than it can hold, the decoder's own words, or
// not enough memory.
TImageData LoadImageFile(const AnsiString &FileName);

} // namespace Names
} // namespace Tavrix

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
