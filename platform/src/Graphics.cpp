#include "TavrixGraphics.h"

#include <SDL.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Tavrix {
inline namespace Names {

namespace {

constexpr std::uint32_t CoreHeaderSize = 12, InfoHeaderSize = 40, V3HeaderSize = 56,
                        Os2V2HeaderSize = 64;
constexpr std::uint32_t BiBitfields = 3, BiAlphaBitfields = 6;
constexpr std::size_t SizeFieldsEnd = 26, MasksAt = 54, AlphaMaskAt = 66, HeadersEnd = 70;

// Past the headers and the palette a supported file needs at most 4 bytes per pixel plus a
// little per row; what lies beyond is never read, however long the file is.
constexpr std::uint64_t HeaderAllowance = 1 << 20, ReadBytesPerPixel = 5;

struct TRWClose {
    void operator()(SDL_RWops *File) const { SDL_RWclose(File); }
};
using TSurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

std::uint32_t Get16(const std::vector<std::uint8_t> &Bytes, std::size_t At) {
    return Bytes[At] | Bytes[At + 1] << 8;
}

std::uint32_t Get32(const std::vector<std::uint8_t> &Bytes, std::size_t At) {
    return Get16(Bytes, At) | Get16(Bytes, At + 2) << 16;
}

void Put32(std::vector<std::uint8_t> &Bytes, std::size_t At, std::uint32_t Value) {
    for (int Byte = 0; Byte < 4; ++Byte)
        Bytes[At + Byte] = static_cast<std::uint8_t>(Value >> 8 * Byte);
}

std::uint64_t DeclaredPixels(const std::vector<std::uint8_t> &Header) {
    if (Get32(Header, 14) == CoreHeaderSize) // OS/2 v1: 16-bit unsigned width and height
        return std::uint64_t{Get16(Header, 18)} * Get16(Header, 20);
    // Signed: a negative height marks a top-down file.
    return static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(Get32(Header, 18)))) *
           static_cast<std::uint64_t>(std::llabs(static_cast<std::int32_t>(Get32(Header, 22))));
}

// Reads up to Count bytes more onto the end of Bytes.
void ReadMore(SDL_RWops *File, std::vector<std::uint8_t> &Bytes, std::size_t Count) {
    const std::size_t Start = Bytes.size();
    Bytes.resize(Start + Count);
    Bytes.resize(Start + SDL_RWread(File, Bytes.data() + Start, 1, Count));
}

// The file, as far as an image of its declared size can need it; refused when the header
// declares more than MaxPixels.
std::vector<std::uint8_t> ReadBmpFile(const AnsiString &FileName, std::uint64_t MaxPixels) {
    std::unique_ptr<SDL_RWops, TRWClose> File(SDL_RWFromFile(FileName.c_str(), "rb"));
    if (!File)
        throw Exception("Cannot open the bitmap " + FileName + ": " + SDL_GetError());
    std::vector<std::uint8_t> Bytes;
    ReadMore(File.get(), Bytes, HeadersEnd);
    if (Bytes.size() < SizeFieldsEnd || Bytes[0] != 'B' || Bytes[1] != 'M')
        throw Exception(FileName + " is not a BMP file");
    const std::uint64_t Pixels = DeclaredPixels(Bytes);
    if (Pixels > MaxPixels)
        throw Exception("The bitmap " + FileName + " is too large");
    const std::int64_t FileSize = SDL_RWsize(File.get());
    const std::uint64_t Needed = Pixels > INT_MAX / ReadBytesPerPixel
                                     ? INT_MAX
                                     : HeaderAllowance + ReadBytesPerPixel * Pixels;
    const std::uint64_t Limit = std::min<std::uint64_t>(Needed, INT_MAX); // SDL's memory files
    if (FileSize > static_cast<std::int64_t>(Bytes.size()))
        ReadMore(File.get(), Bytes,
                 std::min<std::uint64_t>(static_cast<std::uint64_t>(FileSize), Limit) -
                     Bytes.size());
    return Bytes;
}

struct TChannel {
    std::uint32_t Mask;

    std::uint8_t From(std::uint32_t Word) const {
        if (Mask == 0)
            return 0;
        const int Shift = __builtin_ctz(Mask);
        const std::uint64_t Max = Mask >> Shift, Value = (Word & Mask) >> Shift;
        return static_cast<std::uint8_t>((Value * 255 + Max / 2) / Max);
    }
};

// Compression 3 is BITFIELDS at 16 and 32 bits per pixel; at 1 bit (OS/2 v2) it is Huffman 1D,
// which SDL would read as plain rows of garbage.
bool IsHuffmanCoded(const std::vector<std::uint8_t> &Bytes) {
    return Bytes.size() >= HeadersEnd && Get32(Bytes, 14) >= InfoHeaderSize &&
           Get32(Bytes, 30) == BiBitfields && Get16(Bytes, 28) != 16 && Get16(Bytes, 28) != 32;
}

// SDL has pixel formats only for the usual BITFIELDS masks. Any other layout is handed to it
// with standard masks instead, so that it keeps the file's pixel words as they are, and the
// words are split with the file's own masks afterwards. False for files without masks.
bool TakeOverMasks(std::vector<std::uint8_t> &Bytes, std::array<TChannel, 3> &Rgb) {
    if (Bytes.size() < HeadersEnd)
        return false;
    const std::uint32_t HeaderSize = Get32(Bytes, 14), Bits = Get16(Bytes, 28),
                        Compression = Get32(Bytes, 30);
    if (HeaderSize < InfoHeaderSize || HeaderSize == Os2V2HeaderSize ||
        (Bits != 16 && Bits != 32) ||
        (Compression != BiBitfields && Compression != BiAlphaBitfields))
        return false;
    const std::array<std::uint32_t, 3> Standard =
        Bits == 16 ? std::array<std::uint32_t, 3>{0xF800, 0x07E0, 0x001F}
                   : std::array<std::uint32_t, 3>{0x00FF0000, 0x0000FF00, 0x000000FF};
    for (std::size_t Channel = 0; Channel < 3; ++Channel) {
        Rgb[Channel].Mask = Get32(Bytes, MasksAt + 4 * Channel);
        Put32(Bytes, MasksAt + 4 * Channel, Standard[Channel]);
    }
    Put32(Bytes, 30, BiBitfields);
    if (HeaderSize >= V3HeaderSize)
        Put32(Bytes, AlphaMaskAt, 0);
    return true;
}

SDL_Surface *SplitWords(const SDL_Surface &Words, const std::array<TChannel, 3> &Rgb) {
    SDL_Surface *Split =
        SDL_CreateRGBSurfaceWithFormat(0, Words.w, Words.h, 32, SDL_PIXELFORMAT_BGRA32);
    if (!Split)
        return nullptr;
    const int WordBytes = Words.format->BytesPerPixel;
    for (int Row = 0; Row < Words.h; ++Row) {
        const auto *Source = static_cast<const std::uint8_t *>(Words.pixels) + Row * Words.pitch;
        auto *Target = reinterpret_cast<TRGBQuad *>(static_cast<std::uint8_t *>(Split->pixels) +
                                                    Row * Split->pitch);
        for (int X = 0; X < Words.w; ++X, Source += WordBytes) {
            std::uint32_t Word;
            if (WordBytes == 2) {
                std::uint16_t Half;
                std::memcpy(&Half, Source, 2);
                Word = Half;
            } else {
                std::memcpy(&Word, Source, 4);
            }
            Target[X] = {Rgb[2].From(Word), Rgb[1].From(Word), Rgb[0].From(Word), 0};
        }
    }
    return Split;
}

} // namespace

void TBitmap::TSurfaceRelease::operator()(SDL_Surface *Surface) const {
    SDL_FreeSurface(Surface);
}

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::LoadFromFile(const AnsiString &FileName) {
    std::vector<std::uint8_t> Bytes = ReadBmpFile(FileName, FMaxPixels);
    if (IsHuffmanCoded(Bytes))
        throw Exception("The bitmap " + FileName + " is Huffman coded, which is not supported");
    std::array<TChannel, 3> Rgb{};
    const bool OwnMasks = TakeOverMasks(Bytes, Rgb);
    TSurfacePtr Loaded(
        SDL_LoadBMP_RW(SDL_RWFromConstMem(Bytes.data(), static_cast<int>(Bytes.size())), 1),
        SDL_FreeSurface);
    std::vector<std::uint8_t>().swap(Bytes); // the surface has the pixels now
    if (!Loaded)
        throw Exception("Cannot read the bitmap " + FileName + ": " + SDL_GetError());
    // A conversion copies the samples; it never blends by the source's alpha.
    SDL_Surface *Converted =
        OwnMasks ? SplitWords(*Loaded, Rgb)
                 : SDL_ConvertSurfaceFormat(Loaded.get(), SDL_PIXELFORMAT_BGRA32, 0);
    if (!Converted)
        throw Exception("Cannot convert the bitmap " + FileName + ": " + SDL_GetError());
    FSurface.reset(Converted);
}

int TBitmap::Width() const {
    return FSurface ? FSurface->w : 0;
}

int TBitmap::Height() const {
    return FSurface ? FSurface->h : 0;
}

const TRGBQuad *TBitmap::ScanLine(int Row) const {
    if (Row < 0 || Row >= Height())
        throw Exception("Scan line index out of range");
    const auto *Pixels = static_cast<const std::uint8_t *>(FSurface->pixels);
    return reinterpret_cast<const TRGBQuad *>(Pixels +
                                              static_cast<std::size_t>(Row) * FSurface->pitch);
}

} // namespace Names
} // namespace Tavrix
