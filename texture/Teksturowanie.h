// Texture images for the viewer: JPEG and Windows BMP files decoded to RGBA pixels.
#pragma once

#include "TavrixForms.h"

#include <cstdint>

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
std::uint32_t *LoadTexture(AnsiString FileName, int &Width, int &Height);

} // namespace Names
} // namespace Tavrix

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
