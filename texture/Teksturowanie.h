// Texture images for the viewer: JPEG, Windows BMP and PNG files decoded to RGBA pixels.
#pragma once

#include "TavrixForms.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tavrix {
inline namespace Names {

// The most pixels the loaders ever accept, and their limit until SetImageLimits lowers it:
// 16384 x 16384 pixels, a 1 GiB buffer.
constexpr std::uint64_t MaxTexturePixels = 16384ull * 16384ull;

// Sets the largest image LoadTexture and LoadImageFile accept from now on: at most MaxWidth
// pixels wide and MaxHeight high (0: no limit beyond the format's own) and MaxPixels pixels in
// all (1 to MaxTexturePixels); the defaults are 0, 0, MaxTexturePixels. A file whose header
// declares more is refused before any of the image's memory is taken; within the limits a
// load takes at most MaxPixels x 4 bytes for the image and 32 MiB besides, plus a multi-scan
// (progressive) JPEG's coefficients, 2 bytes a sample. Call it from the thread that loads (the
// UI thread), never during a load. Throws Exception for a negative side or MaxPixels out of
// range, the limits left as they were.
void SetImageLimits(int MaxWidth, int MaxHeight, std::uint64_t MaxPixels);

// Files named ".jpg", ".jpe" or ".jpeg" (exactly so, lower case) are read as JPEG: baseline,
// progressive and arithmetic-coded, 8 bits per sample, greyscale, YCbCr, RGB, and Adobe CMYK
// or YCCK. Every other name is read as a Windows BMP.
//
// Returns Width * Height pixels, row 0 the top row, each pixel the bytes R, G, B, 255 in
// memory, allocated with new[]: the caller releases them with delete[]. A damaged JPEG that
// the decoder can still finish loads. On any failure (a missing or unreadable file, not a
// regular file, not an image of its kind, a decoder error, an image over SetImageLimits' limits,
// a BMP shorter than its uncompressed rows, a JPEG of more than 100 scans or whose scans would
// code more blocks than 20 passes over its own and a small allowance, not enough memory) shows
// "Brak pliku tekstury <FileName>", returns null and leaves Width and Height as they were. The
// file is read as it was when opened: what it grows by meanwhile is not read.
// The cause of a failure is also kept for LastPlatformError ("LoadTexture: " and the reason).
std::uint32_t *LoadTexture(AnsiString FileName, int &Width, int &Height);

// An image as LoadImageFile gives it: Width x Height pixels (both at least 1), 4 bytes R, G,
// B, A each, the top row first.
struct TImageData {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Rgba;
};

// Reads the image in the file, whatever its name, by its first bytes: JPEG (as LoadTexture
// reads it, opaque, but refused where the decoder would make up rows: data that runs out, an
// inconsistent progression; data lost inside a restart interval still loads, as djpeg loads
// it), BMP (as LoadTexture reads it; alpha from an explicit alpha mask, else
// 255) or PNG (every colour type and bit depth, interlaced or not; palettes, grey and tRNS
// transparency expanded, 16-bit samples rounded to 8 bits, gamma left as the file has it,
// alpha 255 where the file has none). The limits are LoadTexture's (SetImageLimits, the JPEG
// scans). Never shows a box. Throws Exception naming the file and the reason: it does not exist
// or is not a regular file, it is empty, of no format read here (its first bytes in hex),
// truncated, too large, too many scans or too much decoding, the decoder's own words, or not
// enough memory.
TImageData LoadImageFile(const AnsiString &FileName);

// Reads the image in the Size bytes at Data (an image a file carries inside itself) as
// LoadImageFile reads a file's, with the same formats and limits; Name stands for it in the
// messages. Throws Exception naming it and the reason, as LoadImageFile does.
TImageData LoadImageMemory(const std::uint8_t *Data, std::size_t Size, const AnsiString &Name);

} // namespace Names
} // namespace Tavrix

#ifndef TAVRIX_NO_GLOBAL_NAMES
using namespace Tavrix::Names;
#endif
