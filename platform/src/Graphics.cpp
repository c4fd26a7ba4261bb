#include "TavrixGraphics.h"

#include <SDL.h>

#include <cstdlib>

namespace {

// The file header and the info header's size fields: enough to know how big the image is.
constexpr int SizeHeaderBytes = 26;
constexpr std::uint32_t CoreHeaderSize = 12; // OS/2 v1: 16-bit unsigned width and height

std::uint32_t ReadLE16(const std::uint8_t *Bytes) { return Bytes[0] | Bytes[1] << 8; }

std::uint32_t ReadLE32(const std::uint8_t *Bytes) {
    return ReadLE16(Bytes) | ReadLE16(Bytes + 2) << 16;
}

// The pixel count the header declares, without reading further; the file is left at its start.
// False when the file is too short or not a BMP.
bool ReadDeclaredPixels(SDL_RWops *File, std::uint64_t &Pixels) {
    std::uint8_t Header[SizeHeaderBytes];
    if (SDL_RWread(File, Header, 1, SizeHeaderBytes) != SizeHeaderBytes ||
        SDL_RWseek(File, 0, RW_SEEK_SET) != 0 || Header[0] != 'B' || Header[1] != 'M')
        return false;
    std::uint64_t Width, Height;
    if (ReadLE32(Header + 14) == CoreHeaderSize) {
        Width = ReadLE16(Header + 18);
        Height = ReadLE16(Header + 20);
    } else {
        // Signed: a negative height marks a top-down file.
        Width = std::llabs(static_cast<std::int32_t>(ReadLE32(Header + 18)));
        Height = std::llabs(static_cast<std::int32_t>(ReadLE32(Header + 22)));
    }
    Pixels = Width * Height;
    return true;
}

} // namespace

void TBitmap::TSurfaceRelease::operator()(SDL_Surface *Surface) const { SDL_FreeSurface(Surface); }

TBitmap::TBitmap() = default;
TBitmap::~TBitmap() = default;

void TBitmap::LoadFromFile(const AnsiString &FileName) {
    SDL_RWops *File = SDL_RWFromFile(FileName.c_str(), "rb");
    if (!File)
        throw Exception("Cannot open the bitmap " + FileName + ": " + SDL_GetError());
    std::uint64_t Pixels = 0;
    if (!ReadDeclaredPixels(File, Pixels)) {
        SDL_RWclose(File);
        throw Exception(FileName + " is not a BMP file");
    }
    if (Pixels > FMaxPixels) {
        SDL_RWclose(File);
        throw Exception("The bitmap " + FileName + " is too large");
    }
    std::unique_ptr<SDL_Surface, TSurfaceRelease> Loaded(SDL_LoadBMP_RW(File, 1));
    if (!Loaded)
        throw Exception("Cannot read the bitmap " + FileName + ": " + SDL_GetError());
    // A conversion copies the samples; it never blends by the source's alpha.
    SDL_Surface *Converted = SDL_ConvertSurfaceFormat(Loaded.get(), SDL_PIXELFORMAT_BGRA32, 0);
    if (!Converted)
        throw Exception("Cannot convert the bitmap " + FileName + ": " + SDL_GetError());
    FSurface.reset(Converted);
}

int TBitmap::Width() const { return FSurface ? FSurface->w : 0; }

int TBitmap::Height() const { return FSurface ? FSurface->h : 0; }

const TRGBQuad *TBitmap::ScanLine(int Row) const {
    if (Row < 0 || Row >= Height())
        throw Exception("Scan line index out of range");
    const auto *Pixels = static_cast<const std::uint8_t *>(FSurface->pixels);
    return reinterpret_cast<const TRGBQuad *>(Pixels + static_cast<std::size_t>(Row) *
                                                           FSurface->pitch);
}
