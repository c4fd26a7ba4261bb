// Frame capture: the pixels of a frame, read back from the back buffer between the frame's
// flush and its swap, and a PNG writer for them that needs no library.
#include "Tavrix.h"
#include "TavrixGraphics.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// --- PNG, written with stored (uncompressed) deflate blocks -------------------------------

std::uint32_t Crc32(const std::uint8_t *Data, size_t Size, std::uint32_t Crc = 0) {
    static const std::array<std::uint32_t, 256> Table = [] {
        std::array<std::uint32_t, 256> T{};
        for (std::uint32_t N = 0; N < 256; ++N) {
            std::uint32_t C = N;
            for (int K = 0; K < 8; ++K)
                C = (C & 1) ? 0xEDB88320u ^ (C >> 1) : C >> 1;
            T[N] = C;
        }
        return T;
    }();
    Crc = ~Crc;
    for (size_t I = 0; I < Size; ++I)
        Crc = Table[(Crc ^ Data[I]) & 0xFF] ^ (Crc >> 8);
    return ~Crc;
}

void PutBigEndian(std::vector<std::uint8_t> &Out, std::uint32_t Value) {
    for (int Shift = 24; Shift >= 0; Shift -= 8)
        Out.push_back(static_cast<std::uint8_t>(Value >> Shift));
}

void Chunk(std::vector<std::uint8_t> &Out, const char Type[4],
           const std::vector<std::uint8_t> &Data) {
    PutBigEndian(Out, static_cast<std::uint32_t>(Data.size()));
    const size_t TypeAt = Out.size();
    Out.insert(Out.end(), Type, Type + 4);
    Out.insert(Out.end(), Data.begin(), Data.end());
    PutBigEndian(Out, Crc32(&Out[TypeAt], Data.size() + 4));
}

// A zlib stream of stored blocks: each row of the picture, behind its filter byte 0.
std::vector<std::uint8_t> ZlibStored(const TFrameCapture &Capture) {
    const size_t RowBytes = static_cast<size_t>(Capture.Width) * 4;
    std::vector<std::uint8_t> Raw;
    Raw.reserve((RowBytes + 1) * Capture.Height);
    for (int Row = 0; Row < Capture.Height; ++Row) {
        Raw.push_back(0);
        const auto *Start = &Capture.Rgba[static_cast<size_t>(Row) * RowBytes];
        Raw.insert(Raw.end(), Start, Start + RowBytes);
    }
    std::vector<std::uint8_t> Out = {0x78, 0x01};
    constexpr size_t MaxBlock = 65535;
    size_t Done = 0;
    do {
        const size_t Size = std::min(MaxBlock, Raw.size() - Done);
        Out.push_back(Done + Size == Raw.size() ? 1 : 0); // the last block says so
        Out.push_back(static_cast<std::uint8_t>(Size));
        Out.push_back(static_cast<std::uint8_t>(Size >> 8));
        Out.push_back(static_cast<std::uint8_t>(~Size));
        Out.push_back(static_cast<std::uint8_t>(~Size >> 8));
        Out.insert(Out.end(), Raw.begin() + static_cast<std::ptrdiff_t>(Done),
                   Raw.begin() + static_cast<std::ptrdiff_t>(Done + Size));
        Done += Size;
    } while (Done < Raw.size());
    std::uint32_t A = 1, B = 0; // Adler-32
    for (const std::uint8_t Byte : Raw) {
        A = (A + Byte) % 65521;
        B = (B + A) % 65521;
    }
    PutBigEndian(Out, (B << 16) | A);
    return Out;
}

std::vector<std::uint8_t> Png(const TFrameCapture &Capture) {
    std::vector<std::uint8_t> Out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> Header;
    PutBigEndian(Header, static_cast<std::uint32_t>(Capture.Width));
    PutBigEndian(Header, static_cast<std::uint32_t>(Capture.Height));
    Header.insert(Header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter, no interlace
    Chunk(Out, "IHDR", Header);
    Chunk(Out, "IDAT", ZlibStored(Capture));
    Chunk(Out, "IEND", {});
    return Out;
}

} // namespace

TFrameCapture TTavrix::CaptureFrame() {
    if (!FRenderContext || wglGetCurrentContext() != FRenderContext)
        throw Exception("The frame cannot be captured: the form's rendering context is not "
                        "current");
    TFrameCapture Capture;
    FPendingCapture = &Capture;
    try {
        RenderFrame();
    } catch (...) {
        FPendingCapture = nullptr;
        throw;
    }
    const bool Read = FPendingCapture == nullptr;
    FPendingCapture = nullptr;
    if (!Read)
        throw Exception("The frame cannot be captured: RenderFrame did not swap a frame");
    return Capture;
}

void TTavrix::SaveFrameAsPng(const AnsiString &FileName) {
    const TFrameCapture Capture = CaptureFrame();
    if (Capture.Width <= 0 || Capture.Height <= 0)
        throw Exception("The frame cannot be saved: the client area is empty");
    const std::vector<std::uint8_t> File = Png(Capture);
    const std::unique_ptr<std::FILE, int (*)(std::FILE *)> Out(std::fopen(FileName.c_str(), "wb"),
                                                               std::fclose);
    if (!Out)
        throw Exception("Cannot write " + FileName + ": " + std::strerror(errno));
    if (std::fwrite(File.data(), 1, File.size(), Out.get()) != File.size() ||
        std::fflush(Out.get()) != 0)
        throw Exception("Cannot write " + FileName + ": " + std::strerror(errno));
}

void TTavrix::TakePendingCapture() {
    if (!FPendingCapture)
        return;
    ReadBackBuffer(FPendingCapture->Width, FPendingCapture->Height, FPendingCapture->Rgba);
    FPendingCapture = nullptr;
}
