// LoadTexture on small files made here: which way a name takes, row order and the fourth byte
// of BMPs, the compressions read, the size limit, the memory a file's own size allows, files
// that are not regular files, allocation failure and the message of every failure; and
// TBitmap, which reads BMPs with the same reader.
#include "ImageFiles.h"
#include "ShownMessages.h"
#include "TavrixGraphics.h"
#include "Teksturowanie.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

// Every new[] of the program comes here, so that a test can see the largest buffer asked for
// and make large ones fail.
namespace {
std::size_t LargestArray = 0;
std::size_t FailArraysOver = std::numeric_limits<std::size_t>::max();
} // namespace

void *operator new[](std::size_t Size) {
    if (Size > FailArraysOver)
        throw std::bad_alloc();
    LargestArray = std::max(LargestArray, Size);
    if (void *Memory = std::malloc(Size ? Size : 1))
        return Memory;
    throw std::bad_alloc();
}
void operator delete[](void *Memory) noexcept {
    std::free(Memory);
}
void operator delete[](void *Memory, std::size_t) noexcept {
    std::free(Memory);
}

namespace {

using namespace TavrixImageFiles;

struct TRgb {
    int Red, Green, Blue;
};

std::uint8_t Byte(int Value) {
    return static_cast<std::uint8_t>(Value);
}

void WriteSolidJpeg(const std::string &Path, int Width, int Height, TRgb Colour) {
    WriteJpeg(Path, Width, Height, 95, [&](int, std::uint8_t *Rgb) {
        for (int X = 0; X < Width; ++X, Rgb += 3) {
            Rgb[0] = Byte(Colour.Red);
            Rgb[1] = Byte(Colour.Green);
            Rgb[2] = Byte(Colour.Blue);
        }
    });
}

void WriteSolidBmp(const std::string &Path, int Width, int Height, TRgb Colour) {
    WriteBmp(Path, {Width, Height}, [&](int, int) {
        return TBgra{Byte(Colour.Blue), Byte(Colour.Green), Byte(Colour.Red), 0};
    });
}

void WriteBytes(const std::string &Path, const std::string &Bytes) {
    std::ofstream(Path, std::ios::binary).write(Bytes.data(), static_cast<long>(Bytes.size()));
}

std::string ReadBytes(const std::string &Path) {
    std::ifstream Stream(Path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(Stream), {});
}

// Makes a JPEG's frame header (baseline, progressive or arithmetic-coded) claim another size.
void ClaimJpegSize(const std::string &Path, int Width, int Height) {
    std::string Bytes = ReadBytes(Path);
    std::size_t Frame = std::string::npos;
    for (const char *Marker : {"\xFF\xC0", "\xFF\xC2", "\xFF\xC9"})
        Frame = std::min(Frame, Bytes.find(Marker));
    ASSERT_LT(Frame + 9, Bytes.size());
    // After the marker: length, precision, then the height and the width.
    Bytes[Frame + 5] = static_cast<char>(Height >> 8);
    Bytes[Frame + 6] = static_cast<char>(Height);
    Bytes[Frame + 7] = static_cast<char>(Width >> 8);
    Bytes[Frame + 8] = static_cast<char>(Width);
    WriteBytes(Path, Bytes);
}

// A real small JPEG whose frame header claims another size; its data runs out early.
void WriteJpegClaimingSize(const std::string &Path, int Width, int Height) {
    WriteSolidJpeg(Path, 100, 75, {10, 20, 30});
    ClaimJpegSize(Path, Width, Height);
}

struct TLoad {
    // Declared before Pixels, whose initialisation (the load) may set them.
    int Width = UntouchedWidth, Height = UntouchedHeight;
    std::unique_ptr<std::uint32_t[]> Pixels;

    explicit TLoad(const std::string &Path) : Pixels(LoadTexture(Path, Width, Height)) {}

    TRgb At(int X, int Y) const {
        const auto *Bytes = reinterpret_cast<const std::uint8_t *>(&Pixels[Y * Width + X]);
        EXPECT_EQ(Bytes[3], 255) << "alpha at " << X << "," << Y;
        return {Bytes[0], Bytes[1], Bytes[2]};
    }
};

void ExpectNear(TRgb Actual, TRgb Expected, int Tolerance) {
    EXPECT_NEAR(Actual.Red, Expected.Red, Tolerance);
    EXPECT_NEAR(Actual.Green, Expected.Green, Tolerance);
    EXPECT_NEAR(Actual.Blue, Expected.Blue, Tolerance);
}

enum class TContent { Nothing, Jpeg, Bmp, Directory, HuffmanCodedBmp };

struct TFailingCase {
    const char *Name;
    TContent Content;
};

class LoadTextureFailure : public testing::TestWithParam<TFailingCase> {};

TEST_P(LoadTextureFailure, ShowsTheMessageOnceAndLeavesTheSize) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name);
    switch (GetParam().Content) {
    case TContent::Nothing: break;
    case TContent::Jpeg: WriteSolidJpeg(Path, 8, 8, {1, 2, 3}); break;
    case TContent::Bmp: WriteSolidBmp(Path, 8, 8, {1, 2, 3}); break;
    case TContent::Directory: std::filesystem::create_directory(Path); break;
    case TContent::HuffmanCodedBmp: // OS/2 1-bit Huffman: SDL's reader would take it for rows
        std::filesystem::copy_file(TAVRIX_TEST_IMAGES "/bmp/questionable/pal1huffmsb.bmp", Path);
        break;
    }
    TShownMessages Shown;
    TLoad Load(Path);
    ExpectCleanFailure(Load.Pixels.get(), Shown, Path, Load.Width, Load.Height);
}

INSTANTIATE_TEST_SUITE_P(Names, LoadTextureFailure,
                         testing::Values(TFailingCase{"missing.bmp", TContent::Nothing},
                                         TFailingCase{"missing.jpg", TContent::Nothing},
                                         // Only the three lower-case extensions read as JPEG.
                                         TFailingCase{"photo.JPG", TContent::Jpeg},
                                         TFailingCase{"photo.Jpeg", TContent::Jpeg},
                                         TFailingCase{"photo", TContent::Jpeg},
                                         TFailingCase{"picture.jpg", TContent::Bmp},
                                         TFailingCase{"folder.jpg", TContent::Directory},
                                         TFailingCase{"folder.bmp", TContent::Directory},
                                         TFailingCase{"huffman.bmp", TContent::HuffmanCodedBmp}));

class LoadTextureJpegName : public testing::TestWithParam<const char *> {};

TEST_P(LoadTextureJpegName, ReadsTheFileAsJpeg) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File(std::string("photo") + GetParam());
    WriteSolidJpeg(Path, 16, 8, {200, 40, 90});
    TShownMessages Shown;
    TLoad Load(Path);
    ASSERT_NE(Load.Pixels, nullptr);
    EXPECT_TRUE(Shown.Take().empty());
    EXPECT_EQ(Load.Width, 16);
    EXPECT_EQ(Load.Height, 8);
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 16; ++X)
            ExpectNear(Load.At(X, Y), {200, 40, 90}, 3);
}

INSTANTIATE_TEST_SUITE_P(Extensions, LoadTextureJpegName, testing::Values(".jpg", ".jpe", ".jpeg"));

// Six distinct colours, so that any mix-up of rows or columns shows.
TBgra SixColours(int X, int Y) {
    return TBgra{Byte(10 + 40 * X), Byte(20 + 100 * Y), Byte(250 - 30 * (X + 3 * Y)), 0x80};
}

class LoadTextureRowOrder : public testing::TestWithParam<TBmpLayout> {};

TEST_P(LoadTextureRowOrder, GivesTheTopLeftPixelFirst) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File("six.bmp");
    WriteBmp(Path, GetParam(), SixColours);
    TLoad Load(Path);
    ASSERT_NE(Load.Pixels, nullptr);
    ASSERT_EQ(Load.Width, 3);
    ASSERT_EQ(Load.Height, 2);
    for (int Y = 0; Y < 2; ++Y)
        for (int X = 0; X < 3; ++X) {
            const TBgra Expected = SixColours(X, Y);
            ExpectNear(Load.At(X, Y), {Expected.Red, Expected.Green, Expected.Blue}, 0);
        }
}

INSTANTIATE_TEST_SUITE_P(Layouts, LoadTextureRowOrder,
                         testing::Values(TBmpLayout{3, 2, 24, false, false},
                                         TBmpLayout{3, 2, 24, false, true},
                                         TBmpLayout{3, 2, 32, false, true}));

// The fourth byte of a 32-bit BMP, declared alpha or not, neither blends nor comes through.
class LoadTextureFourthByte : public testing::TestWithParam<bool> {};

TEST_P(LoadTextureFourthByte, GivesOpaqueUnblendedColours) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File("alpha.bmp");
    auto Pixel = [](int X, int Y) {
        return TBgra{Byte(30 + 50 * Y), Byte(200 - 40 * X), Byte(220), Byte(85 * X)};
    };
    WriteBmp(Path, {4, 3, 32, GetParam(), false}, Pixel);
    TLoad Load(Path);
    ASSERT_NE(Load.Pixels, nullptr);
    ASSERT_EQ(Load.Width, 4);
    ASSERT_EQ(Load.Height, 3);
    for (int Y = 0; Y < 3; ++Y)
        for (int X = 0; X < 4; ++X) {
            const TBgra Expected = Pixel(X, Y);
            ExpectNear(Load.At(X, Y), {Expected.Red, Expected.Green, Expected.Blue}, 0);
        }
}

INSTANTIATE_TEST_SUITE_P(AlphaMask, LoadTextureFourthByte, testing::Bool());

enum class TOversized { Jpeg, BlankRle8Bmp };

struct TOversizedCase {
    const char *Name;
    TOversized Kind;
    int Width, Height;
};

class LoadTextureOverLimit : public testing::TestWithParam<TOversizedCase> {};

TEST_P(LoadTextureOverLimit, FailsBeforeAllocatingTheImage) {
    const TOversizedCase &Case = GetParam();
    ASSERT_GT(std::uint64_t(Case.Width) * std::uint64_t(Case.Height), MaxTexturePixels);
    TScratchDirectory Directory;
    const std::string Path = Directory.File(Case.Name);
    if (Case.Kind == TOversized::Jpeg)
        WriteJpegClaimingSize(Path, Case.Width, Case.Height);
    else
        WriteBlankRle8Bmp(Path, Case.Width, Case.Height);
    TShownMessages Shown;
    LargestArray = 0;
    TLoad Load(Path);
    EXPECT_LT(LargestArray, 1u << 20);
    ExpectCleanFailure(Load.Pixels.get(), Shown, Path, Load.Width, Load.Height);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, LoadTextureOverLimit,
    testing::Values(TOversizedCase{"huge.jpg", TOversized::Jpeg, 65500, 65500},
                    TOversizedCase{"just-over.jpg", TOversized::Jpeg, 16385, 16384},
                    TOversizedCase{"huge.bmp", TOversized::BlankRle8Bmp, 100000, 100000},
                    TOversizedCase{"just-over.bmp", TOversized::BlankRle8Bmp, 16384, 16385}));

struct TLargeCase {
    const char *Name;
    TRgb Colour;
};

class LoadTextureLarge : public testing::TestWithParam<TLargeCase> {};

TEST_P(LoadTextureLarge, Loads8192By8192) {
    constexpr int Side = 8192;
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name);
    if (ExtractFileExt(Path) == ".jpg")
        WriteSolidJpeg(Path, Side, Side, GetParam().Colour);
    else
        WriteBlankRle8Bmp(Path, Side, Side); // palette colour 0 everywhere
    TLoad Load(Path);
    ASSERT_NE(Load.Pixels, nullptr);
    ASSERT_EQ(Load.Width, Side);
    ASSERT_EQ(Load.Height, Side);
    for (int Corner : {0, Side - 1}) {
        ExpectNear(Load.At(Corner, Corner), GetParam().Colour, 3);
        ExpectNear(Load.At(Side - 1 - Corner, Corner), GetParam().Colour, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadTextureLarge,
                         testing::Values(TLargeCase{"large.jpg", {30, 160, 220}},
                                         TLargeCase{"large.bmp", {0, 0, 0}}));

class LoadTextureOutOfMemory : public testing::TestWithParam<const char *> {};

TEST_P(LoadTextureOutOfMemory, FailsCleanly) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam());
    if (ExtractFileExt(Path) == ".jpg")
        WriteSolidJpeg(Path, 64, 64, {1, 2, 3});
    else
        WriteSolidBmp(Path, 64, 64, {1, 2, 3});
    TShownMessages Shown;
    FailArraysOver = 1024;
    TLoad Load(Path);
    FailArraysOver = std::numeric_limits<std::size_t>::max();
    ExpectCleanFailure(Load.Pixels.get(), Shown, Path, Load.Width, Load.Height);
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadTextureOutOfMemory,
                         testing::Values("small.jpg", "small.bmp"));

std::string LittleEndian(std::uint64_t Value, int Bytes) {
    std::string Text;
    for (int Byte = 0; Byte < Bytes; ++Byte)
        Text += static_cast<char>(Value >> 8 * Byte);
    return Text;
}

// A BMP file: its header, an info header of HeaderBytes (40 or more, fields past the 40th byte
// zero), a palette of Colours grey entries, then Data.
std::string BmpBytes(std::uint32_t HeaderBytes, int Width, int Height, int Bits,
                     std::uint32_t Compression, int Colours, const std::string &Data) {
    const std::uint64_t PixelOffset = 14 + HeaderBytes + 4 * Colours;
    std::string Bytes = "BM" + LittleEndian(PixelOffset + Data.size(), 4) + LittleEndian(0, 4) +
                        LittleEndian(PixelOffset, 4);
    Bytes += LittleEndian(HeaderBytes, 4) + LittleEndian(static_cast<std::uint32_t>(Width), 4) +
             LittleEndian(static_cast<std::uint32_t>(Height), 4) + LittleEndian(1, 2) +
             LittleEndian(Bits, 2) + LittleEndian(Compression, 4) + LittleEndian(Data.size(), 4) +
             std::string(8, '\0') + LittleEndian(Colours, 4) + std::string(HeaderBytes - 36, '\0');
    for (int Colour = 0; Colour < Colours; ++Colour)
        Bytes += std::string(3, static_cast<char>(Colour)) + '\0';
    return Bytes + Data;
}

struct TCompressionCase {
    const char *What;
    std::uint32_t HeaderBytes;
    int Bits;
    std::uint32_t Compression;
    bool Read;
};

void PrintTo(const TCompressionCase &Case, std::ostream *Stream) {
    *Stream << Case.What;
}

class LoadTextureCompression : public testing::TestWithParam<TCompressionCase> {};

// A 4 x 2 image whose rows are all there, as if uncompressed: only the compression decides.
TEST_P(LoadTextureCompression, ReadsOnlyTheKnownOnes) {
    const TCompressionCase &Case = GetParam();
    TScratchDirectory Directory;
    const std::string Path = Directory.File("compressed.bmp");
    const int RowBytes = (4 * Case.Bits + 31) / 32 * 4;
    WriteBytes(Path,
               BmpBytes(Case.HeaderBytes, 4, 2, Case.Bits, Case.Compression,
                        Case.Bits <= 8 ? 1 << Case.Bits : 0, std::string(2 * RowBytes, '\1')));
    TShownMessages Shown;
    TLoad Load(Path);
    if (Case.Read) {
        EXPECT_NE(Load.Pixels, nullptr);
        EXPECT_TRUE(Shown.Take().empty());
    } else {
        ExpectCleanFailure(Load.Pixels.get(), Shown, Path, Load.Width, Load.Height);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, LoadTextureCompression,
    testing::Values(TCompressionCase{"none", 40, 24, 0, true},
                    TCompressionCase{"none in an OS/2 2.x header", 64, 24, 0, true},
                    TCompressionCase{"bit fields at 16 bits", 40, 16, 3, true},
                    TCompressionCase{"bit fields at 24 bits", 40, 24, 3, false},
                    TCompressionCase{"embedded JPEG", 40, 24, 4, false},
                    TCompressionCase{"embedded PNG", 40, 24, 5, false},
                    TCompressionCase{"7", 124, 24, 7, false},
                    TCompressionCase{"99", 40, 8, 99, false},
                    TCompressionCase{"OS/2 Huffman 1D", 64, 1, 3, false},
                    TCompressionCase{"OS/2 RLE24", 64, 24, 4, false}));

// What a load in a child process did, so that its memory peak is its own and a load that
// blocks cannot hang the test.
struct TChildLoad {
    bool Finished = false;     // within the time allowed
    bool CleanFailure = false; // no pixels, the message once, the size left alone
    long PeakGrowthKiB = 0;
    std::size_t LargestArray = 0;
};

long StatusKiB(const char *Field) {
    std::ifstream Status("/proc/self/status");
    for (std::string Line; std::getline(Status, Line);)
        if (Line.rfind(Field, 0) == 0)
            return std::atol(Line.c_str() + std::strlen(Field));
    return 0;
}

TChildLoad LoadInChild(const std::string &Path, int AllowedMs) {
    int Pipe[2];
    if (pipe(Pipe) != 0)
        return {};
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
        const long Resident = StatusKiB("VmRSS:");
        TChildLoad Result;
        Result.Finished = true;
        LargestArray = 0;
        {
            TShownMessages Shown;
            TLoad Load(Path);
            Result.CleanFailure =
                !Load.Pixels &&
                Shown.Take() == std::vector<AnsiString>{"Brak pliku tekstury " + Path} &&
                Load.Width == UntouchedWidth && Load.Height == UntouchedHeight;
        }
        Result.PeakGrowthKiB = StatusKiB("VmHWM:") - Resident;
        Result.LargestArray = LargestArray;
        _exit(write(Pipe[1], &Result, sizeof Result) == sizeof Result ? 0 : 1);
    }
    close(Pipe[1]);
    TChildLoad Result;
    pollfd Reply{Pipe[0], POLLIN, 0};
    if (Child < 0 || poll(&Reply, 1, AllowedMs) != 1 ||
        read(Pipe[0], &Result, sizeof Result) != sizeof Result)
        Result = TChildLoad();
    if (Child > 0) {
        kill(Child, SIGKILL);
        waitpid(Child, nullptr, 0);
    }
    close(Pipe[0]);
    return Result;
}

// A 4:4:4 progressive JPEG of noise: about 110 KB for 256 x 256.
void WriteProgressiveJpeg(const std::string &Path, int Side) {
    std::FILE *File = std::fopen(Path.c_str(), "wb");
    ASSERT_NE(File, nullptr);
    jpeg_compress_struct Info;
    jpeg_error_mgr Error;
    Info.err = jpeg_std_error(&Error);
    jpeg_create_compress(&Info);
    jpeg_stdio_dest(&Info, File);
    Info.image_width = Info.image_height = static_cast<JDIMENSION>(Side);
    Info.input_components = 3;
    Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&Info);
    jpeg_set_quality(&Info, 90, TRUE);
    for (int Component = 0; Component < 3; ++Component)
        Info.comp_info[Component].h_samp_factor = Info.comp_info[Component].v_samp_factor = 1;
    jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    std::vector<std::uint8_t> Row(3 * static_cast<std::size_t>(Side));
    std::uint32_t Noise = 12345;
    while (Info.next_scanline < Info.image_height) {
        for (std::uint8_t &Sample : Row)
            Sample = static_cast<std::uint8_t>((Noise = Noise * 1103515245 + 12345) >> 24);
        JSAMPROW Rows[1] = {Row.data()};
        jpeg_write_scanlines(&Info, Rows, 1);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
    std::fclose(File);
}

enum class TClaim { Bmp24, Rle8EndOnly, Rle8BlankRows, SolidJpeg, ArithmeticJpeg, ProgressiveJpeg };

// Writes a file that declares Width x Height; it holds the pixels of RealWidth x RealHeight.
struct TClaimCase {
    const char *Name;
    TClaim Kind;
    int RealWidth, RealHeight, Width, Height;
};

void PrintTo(const TClaimCase &Case, std::ostream *Stream) {
    *Stream << Case.Name << " " << Case.Width << "x" << Case.Height;
}

void WriteClaim(const std::string &Path, const TClaimCase &Case, int Width, int Height) {
    switch (Case.Kind) {
    case TClaim::Bmp24: // 256 bytes of rows: 64 rows of one pixel
        WriteBytes(Path, BmpBytes(40, Width, Height, 24, 0, 0, std::string(256, '\x7F')));
        break;
    case TClaim::Rle8EndOnly: // nothing but the end of the bitmap
        WriteBytes(Path, BmpBytes(40, Width, Height, 8, 1, 256, std::string("\0\1", 2)));
        break;
    case TClaim::Rle8BlankRows: // an end-of-line code for every row
        WriteBytes(Path, BmpBytes(40, Width, Height, 8, 1, 256, std::string(2 * Height, '\0')));
        break;
    case TClaim::SolidJpeg: WriteJpegClaimingSize(Path, Width, Height); break;
    case TClaim::ArithmeticJpeg:
        std::filesystem::copy_file(TAVRIX_TEST_IMAGES "/jpeg/good/testimgari.jpg", Path);
        ClaimJpegSize(Path, Width, Height);
        break;
    case TClaim::ProgressiveJpeg:
        WriteProgressiveJpeg(Path, Case.RealWidth);
        ClaimJpegSize(Path, Width, Height);
        break;
    }
}

class LoadTextureClaim : public testing::TestWithParam<TClaimCase> {};

// A file may take memory as its own size allows: rows must be in the file, a byte of RLE data
// stands for at most 8192 pixels, a Huffman-coded JPEG needs one bit per 8 x 8 block, and
// libjpeg's coefficients of a progressive one a block per bit. The same file at its real size
// loads.
TEST_P(LoadTextureClaim, RefusesMoreThanTheFileCanHold) {
    const TClaimCase &Case = GetParam();
    TScratchDirectory Directory;
    const std::string Real = Directory.File(std::string("real-") + Case.Name);
    WriteClaim(Real, Case, Case.RealWidth, Case.RealHeight);
    {
        TLoad Load(Real);
        ASSERT_NE(Load.Pixels, nullptr);
        EXPECT_EQ(Load.Width, Case.RealWidth);
        EXPECT_EQ(Load.Height, Case.RealHeight);
    }
    ASSERT_LE(std::uint64_t(Case.Width) * std::uint64_t(Case.Height), MaxTexturePixels);
    const std::string Claiming = Directory.File(Case.Name);
    WriteClaim(Claiming, Case, Case.Width, Case.Height);
    const TChildLoad Load = LoadInChild(Claiming, 60000);
    ASSERT_TRUE(Load.Finished);
    EXPECT_TRUE(Load.CleanFailure);
    EXPECT_LT(Load.PeakGrowthKiB, 64 << 10);
    EXPECT_LT(Load.LargestArray, 1u << 20);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTextureClaim,
    testing::Values(TClaimCase{"tall.bmp", TClaim::Bmp24, 1, 64, 1, 268435456},
                    TClaimCase{"rle8.bmp", TClaim::Rle8EndOnly, 1024, 1024, 16000, 16000},
                    TClaimCase{"wide-rle8.bmp", TClaim::Rle8BlankRows, 16000, 64, 4194304, 64},
                    TClaimCase{"solid.jpg", TClaim::SolidJpeg, 100, 75, 16384, 16384},
                    TClaimCase{"arithmetic.jpg", TClaim::ArithmeticJpeg, 227, 149, 16384, 16384},
                    // 36 M pixels pass the Huffman check for 110 KB; their coefficients do not.
                    TClaimCase{"progressive.jpg", TClaim::ProgressiveJpeg, 256, 256, 6000, 6000}));

enum class TSpecial { Fifo, Socket, Device };

struct TSpecialCase {
    const char *Name;
    TSpecial Kind;
};

void PrintTo(const TSpecialCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

class LoadTextureSpecialFile : public testing::TestWithParam<TSpecialCase> {};

// Opening a FIFO would wait for a writer; a device may never end.
TEST_P(LoadTextureSpecialFile, IsRefusedAtOnce) {
    TScratchDirectory Directory;
    std::string Path = Directory.File(GetParam().Name);
    int Socket = -1;
    switch (GetParam().Kind) {
    case TSpecial::Fifo: ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0); break;
    case TSpecial::Socket: {
        Socket = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un Address{};
        Address.sun_family = AF_UNIX;
        ASSERT_LT(Path.size(), sizeof Address.sun_path);
        Path.copy(Address.sun_path, Path.size());
        ASSERT_EQ(bind(Socket, reinterpret_cast<sockaddr *>(&Address), sizeof Address), 0);
        break;
    }
    case TSpecial::Device: Path = "/dev/zero"; break;
    }
    const TChildLoad Load = LoadInChild(Path, 1000);
    if (Socket >= 0)
        close(Socket);
    ASSERT_TRUE(Load.Finished);
    EXPECT_TRUE(Load.CleanFailure);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoadTextureSpecialFile,
                         testing::Values(TSpecialCase{"fifo.bmp", TSpecial::Fifo},
                                         TSpecialCase{"fifo.jpg", TSpecial::Fifo},
                                         TSpecialCase{"socket.bmp", TSpecial::Socket},
                                         TSpecialCase{"zero", TSpecial::Device}));

// The fourth byte of a 32-bit file with an alpha mask is kept in rgbReserved here.
TEST(Bitmap, GivesDibRowsAndKeepsItsImageWhenALoadFails) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File("six.bmp");
    WriteBmp(Path, {3, 2, 32, true, false}, SixColours);
    TBitmap Bitmap;
    auto ExpectSixColours = [&] {
        ASSERT_EQ(Bitmap.Width(), 3);
        ASSERT_EQ(Bitmap.Height(), 2);
        for (int Y = 0; Y < 2; ++Y)
            for (int X = 0; X < 3; ++X) {
                const TRGBQuad Pixel = Bitmap.ScanLine(Y)[X];
                const TBgra Expected = SixColours(X, Y);
                EXPECT_EQ(Pixel.rgbBlue, Expected.Blue);
                EXPECT_EQ(Pixel.rgbGreen, Expected.Green);
                EXPECT_EQ(Pixel.rgbRed, Expected.Red);
                EXPECT_EQ(Pixel.rgbReserved, Expected.Alpha);
            }
    };
    Bitmap.LoadFromFile(Path);
    ExpectSixColours();
    EXPECT_THROW(Bitmap.ScanLine(2), Exception);
    EXPECT_THROW(Bitmap.LoadFromFile(Directory.File("missing.bmp")), Exception);
    Bitmap.SetMaxPixels(5);
    EXPECT_THROW(Bitmap.LoadFromFile(Path), Exception);
    ExpectSixColours();
}

} // namespace
