// The BMP reader and TBitmap on it, in standard C++ on TRegularFile, so that every backend
// reads bitmaps the same way.
#include "TavrixGraphics.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace Tavrix {
inline namespace Names {

namespace {

constexpr std::uint32_t FileHeaderBytes = 14, CoreHeaderBytes = 12, Os2ShortHeaderBytes = 16,
                        InfoHeaderBytes = 40, V2HeaderBytes = 52, V3HeaderBytes = 56,
                        Os2HeaderBytes = 64, V5HeaderBytes = 124;
constexpr std::uint32_t BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6;
// Within the info header: where the colour masks are, inside it or right after it.
constexpr std::size_t RedMaskAt = 40, AlphaMaskAt = 52;

// Rows are read in blocks of about this size: small enough to stay in the cache while they
// are converted, large enough to take few reads.
constexpr std::size_t ReadBlockBytes = 256 << 10;

std::uint32_t Get16(const std::uint8_t *Bytes) {
    return Bytes[0] | Bytes[1] << 8;
}

std::uint32_t Get32(const std::uint8_t *Bytes) {
    return Get16(Bytes) | Get16(Bytes + 2) << 16;
}

using TPixel = std::array<std::uint8_t, 4>;

template <TPixelLayout Layout>
TPixel Pack(std::uint8_t Red, std::uint8_t Green, std::uint8_t Blue, std::uint8_t Alpha) {
    if constexpr (Layout == TPixelLayout::Rgba)
        return {Red, Green, Blue, 255};
    else if constexpr (Layout == TPixelLayout::RgbaWithAlpha)
        return {Red, Green, Blue, Alpha};
    else
        return {Blue, Green, Red, Alpha};
}

// The fourth byte of a pixel whose file has no alpha: opaque where the layout keeps alpha, 0 in
// a DIB's reserved byte.
template <TPixelLayout Layout> constexpr std::uint8_t NoAlpha() {
    return Layout == TPixelLayout::RgbaWithAlpha ? 255 : 0;
}

void Store(std::uint8_t *Target, const TPixel &Pixel) {
    std::memcpy(Target, Pixel.data(), Pixel.size());
}

// One channel of 16- or 32-bit pixel words, scaled to 8 bits as v * 255 / max, rounded down,
// the way Pillow and SDL widen 5-bit channels, so that 16-bit files come out as theirs do; a
// missing mask gives 0.
class TChannel {
public:
    TChannel() = default;
    explicit TChannel(std::uint32_t Mask) : FMask(Mask) {
        if (Mask == 0)
            return;
        while (!(Mask >> FShift & 1))
            ++FShift;
        FMax = Mask >> FShift;
    }

    std::uint8_t From(std::uint32_t Word) const {
        const std::uint32_t Value = (Word & FMask) >> FShift;
        if (FMax == 255 || FMax == 0)
            return static_cast<std::uint8_t>(Value);
        return static_cast<std::uint8_t>(std::uint64_t{Value} * 255 / FMax);
    }

private:
    std::uint32_t FMask = 0, FMax = 0;
    int FShift = 0;
};

// Where decoded rows go: row 0 of the image is the top row, whichever way the file runs.
struct TRows {
    std::uint8_t *Pixels;
    std::size_t Width;
    int Height;
    bool TopDown;

    std::uint8_t *Stored(int Row) const {
        const std::size_t Top = TopDown ? Row : Height - 1 - Row;
        return Pixels + 4 * Width * Top;
    }
};

// The file's bytes one at a time, read in blocks; -1 once they end.
class TByteStream {
public:
    explicit TByteStream(TRegularFile &File) : FFile(File), FBlock(ReadBlockBytes) {}

    int Next() {
        if (FAt == FEnd) {
            FAt = 0;
            FEnd = FFile.Read(FBlock.data(), FBlock.size());
            if (FEnd == 0)
                return -1;
        }
        return FBlock[FAt++];
    }

private:
    TRegularFile &FFile;
    std::vector<std::uint8_t> FBlock;
    std::size_t FAt = 0, FEnd = 0;
};

// The position of an RLE decode. Codes may run past a row's end: those pixels are dropped.
// Decoding only moves forward, so every pixel passed without a code is a skipped one.
class TRleCursor {
public:
    TRleCursor(const TRows &Rows, const TPixel &Skipped) : FRows(Rows), FSkipped(Skipped) {}

    bool Done() const { return FRow >= FRows.Height; }
    int Row() const { return FRow; }
    std::uint64_t X() const { return FX; }

    void Put(const TPixel &Pixel) {
        if (FX < FRows.Width)
            Store(FRows.Stored(FRow) + 4 * FX, Pixel);
        ++FX;
    }

    // Moves on to column X of Row, giving the pixels passed the colour of skipped ones.
    void SkipTo(std::uint64_t X, std::int64_t Row) {
        for (; FRow < Row && !Done(); ++FRow, FX = 0)
            Fill(FRows.Width);
        if (!Done()) {
            Fill(std::min<std::uint64_t>(X, FRows.Width));
            FX = X;
        }
    }

private:
    void Fill(std::uint64_t To) {
        for (std::uint64_t X = FX; X < To; ++X)
            Store(FRows.Stored(FRow) + 4 * X, FSkipped);
    }

    const TRows &FRows;
    const TPixel FSkipped;
    int FRow = 0;
    std::uint64_t FX = 0;
};

} // namespace

struct TBitmapReader::TDecoder {
    std::unique_ptr<TRegularFile> OwnFile; // when the reader opened the file itself
    TRegularFile *File = nullptr;
    AnsiString Name;
    std::uint64_t FileBytes = 0, PixelOffset = 0;
    int Width = 0, Height = 0;
    bool TopDown = false;
    std::uint32_t Bits = 0, Compression = BiRgb;
    std::array<TChannel, 4> Channels; // red, green, blue, alpha of 16- and 32-bit words
    bool AlphaMask = false;           // the file's masks give alpha, not just a reserved byte
    std::array<std::array<std::uint8_t, 3>, 256> Palette{}; // blue, green, red; missing: black

    [[noreturn]] void Refuse(const AnsiString &Why) const {
        throw Exception("The bitmap " + Name + " " + Why);
    }

    void ReadBytes(std::uint8_t *Bytes, std::size_t Count) {
        if (File->Read(Bytes, Count) != Count)
            Refuse("ends inside its headers");
    }

    void Use(TRegularFile &From);
    void ReadHeaders(std::uint64_t MaxPixels);
    void ReadPalette(std::uint64_t PaletteAt, std::uint32_t EntryBytes, std::uint32_t Colours);
    void CheckLength() const;

    template <TPixelLayout Layout> void Read(const TRows &Rows);
    template <TPixelLayout Layout>
    void DecodeRow(const std::uint8_t *__restrict Source, std::uint8_t *__restrict Target,
                   const std::array<TPixel, 256> &Colours) const;
    void DecodeRle(const TRows &Rows, const std::array<TPixel, 256> &Colours);
};

void TBitmapReader::TDecoder::Use(TRegularFile &From) {
    File = &From;
    Name = From.Name();
    FileBytes = From.Bytes();
    File->Seek(0);
}

void TBitmapReader::TDecoder::ReadHeaders(std::uint64_t MaxPixels) {
    std::array<std::uint8_t, FileHeaderBytes + V5HeaderBytes> Bytes{};
    std::uint8_t *const Info = Bytes.data() + FileHeaderBytes;
    if (File->Read(Bytes.data(), FileHeaderBytes + 4) != FileHeaderBytes + 4 || Bytes[0] != 'B' ||
        Bytes[1] != 'M')
        Refuse("is not a BMP file");
    PixelOffset = Get32(&Bytes[10]);
    const std::uint32_t InfoBytes = Get32(Info);
    std::int64_t DeclaredWidth, DeclaredHeight;
    std::uint32_t EntryBytes = 4, Colours = 0;
    if (InfoBytes == CoreHeaderBytes) { // OS/2 1.x: 16-bit sizes, 3-byte palette entries
        ReadBytes(Info + 4, CoreHeaderBytes - 4);
        DeclaredWidth = Get16(Info + 4);
        DeclaredHeight = Get16(Info + 6);
        Bits = Get16(Info + 10);
        EntryBytes = 3;
    } else if (InfoBytes >= Os2ShortHeaderBytes) {
        // Fields past a short OS/2 2.x header read as 0, as that header means them to.
        ReadBytes(Info + 4, std::min(InfoBytes, V5HeaderBytes) - 4);
        DeclaredWidth = static_cast<std::int32_t>(Get32(Info + 4));
        DeclaredHeight = static_cast<std::int32_t>(Get32(Info + 8));
        Bits = Get16(Info + 14);
        Compression = Get32(Info + 16);
        Colours = Get32(Info + 32);
    } else {
        Refuse("has an unknown header");
    }

    const bool Os2 = InfoBytes >= Os2ShortHeaderBytes && InfoBytes <= Os2HeaderBytes &&
                     InfoBytes != InfoHeaderBytes && InfoBytes != V2HeaderBytes &&
                     InfoBytes != V3HeaderBytes;
    const bool Masked = Compression == BiBitfields || Compression == BiAlphaBitfields;
    // OS/2 2.x means Huffman 1D by 3 and RLE24 by 4; 4 and 5 are embedded JPEG and PNG.
    const bool Readable =
        (Compression == BiRgb && (Bits == 1 || Bits == 2 || Bits == 4 || Bits == 8 || Bits == 16 ||
                                  Bits == 24 || Bits == 32)) ||
        (Compression == BiRle8 && Bits == 8) || (Compression == BiRle4 && Bits == 4) ||
        (Masked && !Os2 && (Bits == 16 || Bits == 32));
    if (!Readable)
        Refuse("has compression " + std::to_string(Compression) + " at " + std::to_string(Bits) +
               " bits per pixel, which is not read");
    if (DeclaredWidth <= 0 || DeclaredHeight == 0 || DeclaredHeight == INT32_MIN)
        Refuse("has no pixels");
    Width = static_cast<int>(DeclaredWidth);
    Height = static_cast<int>(std::abs(DeclaredHeight));
    TopDown = DeclaredHeight < 0;
    if (static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) > MaxPixels)
        Refuse("is too large");

    if (Masked) {
        // Masks past the header's end follow it: three, or four with an alpha mask.
        const std::size_t MasksEnd = Compression == BiAlphaBitfields || InfoBytes >= V3HeaderBytes
                                         ? AlphaMaskAt + 4
                                         : AlphaMaskAt;
        if (InfoBytes < MasksEnd)
            ReadBytes(Info + InfoBytes, MasksEnd - InfoBytes);
        for (std::size_t Channel = 0; Channel < 3; ++Channel)
            Channels[Channel] = TChannel(Get32(Info + RedMaskAt + 4 * Channel));
        const std::uint32_t Alpha = MasksEnd > AlphaMaskAt ? Get32(Info + AlphaMaskAt) : 0;
        Channels[3] = TChannel(Alpha);
        AlphaMask = Alpha != 0;
    } else if (Bits == 16) {
        Channels = {TChannel(0x7C00), TChannel(0x03E0), TChannel(0x001F), TChannel()};
    } else if (Bits == 32) {
        Channels = {TChannel(0x00FF0000), TChannel(0x0000FF00), TChannel(0x000000FF),
                    TChannel(0xFF000000)};
    }
    const std::uint64_t HeadersEnd = std::uint64_t{FileHeaderBytes} + InfoBytes;
    if (PixelOffset < HeadersEnd)
        Refuse("has its pixels inside its headers");
    if (Bits <= 8)
        ReadPalette(HeadersEnd, EntryBytes, Colours);
    CheckLength();
}

// A palette has the colours the header counts (all 2^Bits when it says 0 or more), as far as
// they lie before the pixels; an index past them is black.
void TBitmapReader::TDecoder::ReadPalette(std::uint64_t PaletteAt, std::uint32_t EntryBytes,
                                          std::uint32_t Colours) {
    const std::uint64_t Full = std::uint64_t{1} << Bits;
    const std::uint64_t Count = std::min(Colours == 0 || Colours > Full ? Full : Colours,
                                         (PixelOffset - PaletteAt) / EntryBytes);
    std::array<std::uint8_t, 4 * 256> Entries;
    File->Seek(PaletteAt);
    ReadBytes(Entries.data(), Count * EntryBytes);
    for (std::uint64_t Entry = 0; Entry < Count; ++Entry)
        std::memcpy(Palette[Entry].data(), &Entries[Entry * EntryBytes], 3);
}

// What the file must hold before anyone allocates the image, where the format says it exactly:
// its pixels' start, and every row of an uncompressed file (the last one may lack its padding).
// RLE data can stand for any number of pixels (an end-of-line code skips the rest of a row, an
// end-of-bitmap the rest of the image): only the caller's pixel limit bounds such a file, and
// data that ends too early is refused while it is decoded.
void TBitmapReader::TDecoder::CheckLength() const {
    if (FileBytes < PixelOffset)
        Refuse("ends before its pixels");
    const std::uint64_t Data = FileBytes - PixelOffset;
    if (Compression == BiRle8 || Compression == BiRle4)
        return;
    const std::uint64_t RowBits = std::uint64_t{Bits} * static_cast<std::uint64_t>(Width);
    const std::uint64_t RowBytes = (RowBits + 31) / 32 * 4, LastRowBytes = (RowBits + 7) / 8;
    if (Data < LastRowBytes || (Data - LastRowBytes) / RowBytes < std::uint64_t(Height - 1))
        Refuse("is shorter than its rows");
}

template <TPixelLayout Layout>
void TBitmapReader::TDecoder::DecodeRow(const std::uint8_t *__restrict Source,
                                        std::uint8_t *__restrict Target,
                                        const std::array<TPixel, 256> &Colours) const {
    switch (Bits) {
    case 1:
    case 2:
    case 4: {
        const unsigned PerByte = 8 / Bits, Mask = (1u << Bits) - 1;
        for (int X = 0; X < Width; ++X, Target += 4) {
            const unsigned Shift = 8 - Bits * (X % PerByte + 1);
            Store(Target, Colours[Source[X / PerByte] >> Shift & Mask]);
        }
        break;
    }
    case 8:
        for (int X = 0; X < Width; ++X, Target += 4)
            Store(Target, Colours[Source[X]]);
        break;
    case 24:
        for (int X = 0; X < Width; ++X, Source += 3, Target += 4)
            Store(Target, Pack<Layout>(Source[2], Source[1], Source[0], NoAlpha<Layout>()));
        break;
    default: { // 16 and 32 bits: words split by the masks
        const std::size_t WordBytes = Bits / 8;
        const bool Opaque = Layout == TPixelLayout::RgbaWithAlpha && !AlphaMask;
        for (int X = 0; X < Width; ++X, Source += WordBytes, Target += 4) {
            const std::uint32_t Word = WordBytes == 2 ? Get16(Source) : Get32(Source);
            Store(Target,
                  Pack<Layout>(Channels[0].From(Word), Channels[1].From(Word),
                               Channels[2].From(Word), Opaque ? 255 : Channels[3].From(Word)));
        }
        break;
    }
    }
}

// RLE8 and RLE4: a count and a colour (for RLE4 two, taken in turn), or 0 and an escape:
// 0 end of line, 1 end of bitmap, 2 and a move right and down, 3..255 that many colours as
// they are, padded to an even number of bytes.
void TBitmapReader::TDecoder::DecodeRle(const TRows &Rows, const std::array<TPixel, 256> &Colours) {
    TByteStream Data(*File);
    TRleCursor Cursor(Rows, Colours[0]);
    const bool Rle4 = Compression == BiRle4;
    auto Colour = [&](int Byte, int Index) {
        return Colours[Rle4 ? (Index % 2 ? Byte & 15 : Byte >> 4) : Byte];
    };
    auto Next = [&] {
        const int Byte = Data.Next();
        if (Byte < 0)
            Refuse("ends inside its RLE data");
        return Byte;
    };
    while (!Cursor.Done()) {
        const int Count = Next(), Value = Next();
        if (Count > 0) {
            for (int Index = 0; Index < Count; ++Index)
                Cursor.Put(Colour(Value, Index));
        } else if (Value == 0) {
            Cursor.SkipTo(0, Cursor.Row() + 1);
        } else if (Value == 1) {
            Cursor.SkipTo(0, Rows.Height);
        } else if (Value == 2) {
            const int Right = Next(), Down = Next();
            Cursor.SkipTo(Cursor.X() + Right, Cursor.Row() + Down);
        } else {
            int Byte = 0;
            for (int Index = 0; Index < Value; ++Index) {
                if (!Rle4 || Index % 2 == 0)
                    Byte = Next();
                Cursor.Put(Colour(Byte, Index));
            }
            if ((Rle4 ? (Value + 1) / 2 : Value) % 2)
                Next();
        }
    }
}

template <TPixelLayout Layout> void TBitmapReader::TDecoder::Read(const TRows &Rows) {
    std::array<TPixel, 256> Colours;
    for (std::size_t Index = 0; Index < Colours.size(); ++Index)
        Colours[Index] = Pack<Layout>(Palette[Index][2], Palette[Index][1], Palette[Index][0],
                                      NoAlpha<Layout>());
    File->Seek(PixelOffset);
    if (Compression == BiRle8 || Compression == BiRle4) {
        DecodeRle(Rows, Colours);
        return;
    }
    const std::size_t RowBits = std::size_t{Bits} * Rows.Width;
    const std::size_t RowBytes = (RowBits + 31) / 32 * 4, LastRowBytes = (RowBits + 7) / 8;
    const int BlockRows =
        static_cast<int>(std::clamp<std::size_t>(ReadBlockBytes / RowBytes, 1, Rows.Height));
    std::vector<std::uint8_t> Block(BlockRows * RowBytes);
    for (int Row = 0; Row < Rows.Height; Row += BlockRows) {
        const int Count = std::min(BlockRows, Rows.Height - Row);
        const std::size_t Wanted = Count * RowBytes;
        const std::size_t Read = File->Read(Block.data(), Wanted);
        const bool Last = Row + Count == Rows.Height;
        if (Read < Wanted - (Last ? RowBytes - LastRowBytes : 0))
            Refuse("ends inside its rows");
        for (int Each = 0; Each < Count; ++Each)
            DecodeRow<Layout>(Block.data() + Each * RowBytes, Rows.Stored(Row + Each), Colours);
    }
}

TBitmapReader::TBitmapReader(const AnsiString &FileName, std::uint64_t MaxPixels)
    : FDecoder(std::make_unique<TDecoder>()) {
    FDecoder->OwnFile = std::make_unique<TRegularFile>(FileName);
    FDecoder->Use(*FDecoder->OwnFile);
    FDecoder->ReadHeaders(MaxPixels);
}

TBitmapReader::TBitmapReader(TRegularFile &File, std::uint64_t MaxPixels)
    : FDecoder(std::make_unique<TDecoder>()) {
    FDecoder->Use(File);
    FDecoder->ReadHeaders(MaxPixels);
}

TBitmapReader::~TBitmapReader() = default;

int TBitmapReader::Width() const {
    return FDecoder->Width;
}

int TBitmapReader::Height() const {
    return FDecoder->Height;
}

void TBitmapReader::Read(void *Pixels, TPixelLayout Layout) {
    const TRows Rows{static_cast<std::uint8_t *>(Pixels), static_cast<std::size_t>(Width()),
                     Height(), FDecoder->TopDown};
    switch (Layout) {
    case TPixelLayout::Dib: FDecoder->Read<TPixelLayout::Dib>(Rows); break;
    case TPixelLayout::Rgba: FDecoder->Read<TPixelLayout::Rgba>(Rows); break;
    case TPixelLayout::RgbaWithAlpha: FDecoder->Read<TPixelLayout::RgbaWithAlpha>(Rows); break;
    }
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::LoadFromFile(const AnsiString &FileName) {
    TBitmapReader Reader(FileName, FMaxPixels);
    const std::uint64_t Count =
        static_cast<std::uint64_t>(Reader.Width()) * static_cast<std::uint64_t>(Reader.Height());
    if (Count > SIZE_MAX / sizeof(TRGBQuad))
        throw Exception("The bitmap " + FileName + " is too large");
    std::unique_ptr<TRGBQuad[]> Pixels(new TRGBQuad[Count]);
    Reader.Read(Pixels.get(), TPixelLayout::Dib);
    FPixels = std::move(Pixels);
    FWidth = Reader.Width();
    FHeight = Reader.Height();
}

const TRGBQuad *TBitmap::ScanLine(int Row) const {
    if (Row < 0 || Row >= FHeight)
        throw Exception("Scan line index out of range");
    return FPixels.get() + static_cast<std::size_t>(Row) * FWidth;
}

} // namespace Names
} // namespace Tavrix
