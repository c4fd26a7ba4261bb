// Pixels of the form library: the frame being drawn, read back before its swap, and Windows BMP
// files, read by the library's own portable reader (standard C++ on TRegularFile, the same on
// every backend): 1/2/4/8-bit palettes, RLE4/RLE8, 16/24/32-bit with or without BITFIELDS masks
// (of any order and width), OS/2 1.x and 2.x and Windows v3 to v5 headers, bottom-up and
// top-down rows. Not read: embedded JPEG/PNG, OS/2 Huffman and RLE24, 64-bit files, OS/2
// bitmap arrays. And the regular files that every image reader opens.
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

// A regular file open for reading, closed with the object. The open never waits: a FIFO
// without a writer or a device is opened without blocking (and never as a controlling
// terminal), and what was opened, not the name, is checked before a byte is read, so that a
// name swapped for a FIFO in between cannot block a reader. Reads stop at the size the file had
// when it was opened, however it grows meanwhile.
class TRegularFile {
public:
    // Opens FileName; throws Exception (also kept for LastPlatformError) when it does not
    // exist, is not a regular file (a directory, FIFO, socket or device) or cannot be opened.
    explicit TRegularFile(const AnsiString &FileName);
    // Reads the Size bytes at Data as a file's content, Name standing for the file in messages;
    // nothing is opened, and the bytes must outlive the object.
    TRegularFile(const AnsiString &Name, const std::uint8_t *Data, std::size_t Size);
    // Closes the file.
    ~TRegularFile();
    TRegularFile(const TRegularFile &) = delete;
    TRegularFile &operator=(const TRegularFile &) = delete;

    // The name it was opened by.
    const AnsiString &Name() const { return FName; }
    // Its size in bytes when it was opened: no read goes past it.
    std::uint64_t Bytes() const { return FBytes; }
    // Where the next read starts, in bytes from the file's start.
    std::uint64_t Position() const { return FPosition; }
    // Moves the next read to Offset bytes from the start; at or past Bytes it reads nothing.
    void Seek(std::uint64_t Offset) { FPosition = Offset; }
    // Reads up to Count bytes into Buffer and moves on past them; fewer only at Bytes, 0 there.
    // Throws Exception when the system's read fails.
    std::size_t Read(void *Buffer, std::size_t Count);

private:
    // Reads up to Count bytes at Offset, fewer where the file has shrunk since its open; the
    // backend's own call.
    std::size_t ReadAt(void *Buffer, std::size_t Count, std::uint64_t Offset);

    AnsiString FName;
    std::intptr_t FHandle = 0;           // the system's descriptor or handle
    const std::uint8_t *FData = nullptr; // the content, for bytes read from memory
    std::uint64_t FBytes = 0, FPosition = 0;
};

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
    // Opens the file as TRegularFile and reads the headers and the palette; throws Exception
    // when TRegularFile refuses the file, it cannot be read, is not a BMP the reader supports,
    // declares more than MaxPixels pixels, or is too short for what it declares where the
    // format says so exactly: its pixels must start within it, and uncompressed rows must all
    // be in it (RLE data may stand for any number of pixels: MaxPixels bounds such a file).
    TBitmapReader(const AnsiString &FileName, std::uint64_t MaxPixels);
    // The same on a file the caller opened and keeps open while the reader lives, read from its
    // start.
    TBitmapReader(TRegularFile &File, std::uint64_t MaxPixels);
    // Closes the file if the reader opened it.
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
// first, 4 bytes R, G, B, A each, A 255 (opaque, as the frame is shown). Call it between a
// frame's flush and its swap (afterwards the picture is gone); the pixel store and the read
// buffer are left as they were.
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
