// LoadTexture on small files made here: which way a name takes, row order and the fourth byte
// of BMPs, the compressions read, the size limit, allocation failure and the message of every
// failure; and TBitmap, which reads BMPs with the same reader. LoadTextureChildTest.cpp loads
// in a child process.
#include "TavrixGraphics.h"
#include "TextureTestFiles.h"

#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <string>
#include <vector>

// Every new[] of the program comes here, so that a test can see the largest buffer asked for
// and make large ones fail.
namespace TextureTest {
// Largest request in bytes that got past the limit below. A test sets it to 0 just before a load
// and reads it just after, so that other arrays do not count.
std::size_t LargestArray = 0;
// Requests above this many bytes fail. The greatest size_t lets every request through, so the
// limit does nothing until a test lowers it, and that test must put this value back.
std::size_t FailArraysOver = std::numeric_limits<std::size_t>::max();
} // namespace TextureTest

// Replaces the global array form only: std::vector takes its memory through plain operator new,
// and C libraries through malloc, so neither is measured or limited here.
void *operator new[](std::size_t Size) {
    // The limit itself still passes: at 1024, a request for 1024 bytes succeeds and one for 1025
    // throws. A refused request is not recorded in LargestArray.
    if (Size > TextureTest::FailArraysOver)
        throw std::bad_alloc();
    TextureTest::LargestArray = std::max(TextureTest::LargestArray, Size);
    // malloc may return null for 0 bytes, which would look like exhausted memory here, while new[]
    // of nothing must succeed; hence at least one byte.
    if (void *Memory = std::malloc(Size ? Size : 1))
        return Memory;
    throw std::bad_alloc();
}
// The memory comes from malloc, so both forms of delete[] have to be replaced along with new[] and
// hand it to free.
void operator delete[](void *Memory) noexcept {
    std::free(Memory);
}
// The compiler may call this form when it knows the size; it must release memory in the same way
// as the one above.
void operator delete[](void *Memory, std::size_t) noexcept {
    std::free(Memory);
}

namespace {

using namespace TextureTest;

// What stands at the path, chosen apart from the file's name so that the two can disagree.
enum class TContent { Nothing, Jpeg, Bmp, Directory, HuffmanCodedBmp };

struct TFailingCase {
    const char *Name;
    TContent Content;
};

class LoadTextureFailure : public testing::TestWithParam<TFailingCase> {};

// Each case puts something unloadable under the given name, then checks for null pixels, exactly
// one message and an untouched size.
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
    // The log has to exist before the load, since the message is shown during it.
    TShownMessages Shown;
    TLoad Load(Path);
    ExpectCleanFailure(Load.Pixels.get(), Shown, Path, Load.Width, Load.Height);
}

// The name alone picks the reader, with no second try by content: picture.jpg holds a sound BMP
// and still fails, as does a sound JPEG called photo.JPG.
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
    // The picture is one flat colour, but JPEG is lossy, so each channel may be off by up to 3
    // levels.
    for (int Y = 0; Y < 8; ++Y)
        for (int X = 0; X < 16; ++X)
            ExpectNear(Load.At(X, Y), {200, 40, 90}, 3);
}

INSTANTIATE_TEST_SUITE_P(Extensions, LoadTextureJpegName, testing::Values(".jpg", ".jpe", ".jpeg"));

// Six distinct colours, so that any mix-up of rows or columns shows.
TBgra SixColours(int X, int Y) {
    // The third value falls by 30 per pixel in reading order, from 250 at (0, 0) to 100 at (2, 1),
    // so it alone tells the six apart. At (2, 1) the first two are 10 + 80 = 90 and 20 + 100 =
    // 120. Larger images would soon leave the range of a byte.
    return TBgra{Byte(10 + 40 * X), Byte(20 + 100 * Y), Byte(250 - 30 * (X + 3 * Y)), 0x80};
}

class LoadTextureRowOrder : public testing::TestWithParam<TBmpLayout> {};

// Every layout holds the same picture, so the same pixels are expected whichever way the file
// stores them. A BMP stores these colours exactly, hence the tolerance of 0.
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

// At 24 bits a row of 3 pixels takes 9 bytes and is padded to 12, so a reader that forgot the
// padding would get the second row wrong; at 32 bits there is no padding.
INSTANTIATE_TEST_SUITE_P(Layouts, LoadTextureRowOrder,
                         testing::Values(TBmpLayout{3, 2, 24, false, false},
                                         TBmpLayout{3, 2, 24, false, true},
                                         TBmpLayout{3, 2, 32, false, true}));

// The fourth byte of a 32-bit BMP, declared alpha or not, neither blends nor comes through.
class LoadTextureFourthByte : public testing::TestWithParam<bool> {};

TEST_P(LoadTextureFourthByte, GivesOpaqueUnblendedColours) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File("alpha.bmp");
    // The fourth byte runs through 0, 85, 170 and 255 across a row, from fully transparent to
    // opaque if it were taken for alpha, so blending would change the colours of the first three
    // columns.
    auto Pixel = [](int X, int Y) {
        return TBgra{Byte(30 + 50 * Y), Byte(200 - 40 * X), Byte(220), Byte(85 * X)};
    };
    // The parameter says whether the header declares an alpha mask; the expected colours are the
    // same for both.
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
    // Makes sure the case really is over the limit. The product needs 64 bits: 65500 x 65500 is
    // 4290250000, more than an int can hold.
    ASSERT_GT(std::uint64_t(Case.Width) * std::uint64_t(Case.Height), MaxTexturePixels);
    TScratchDirectory Directory;
    const std::string Path = Directory.File(Case.Name);
    if (Case.Kind == TOversized::Jpeg)
        WriteJpegClaimingSize(Path, Case.Width, Case.Height);
    else
        WriteBlankRle8Bmp(Path, Case.Width, Case.Height);
    TShownMessages Shown;
    // Reset only after the file is written, so that arrays used in writing it do not count.
    LargestArray = 0;
    TLoad Load(Path);
    // One MiB leaves room for small working buffers but not for the image: even 16385 x 16384
    // pixels of four bytes need more than 1 GiB.
    EXPECT_LT(LargestArray, 1u << 20);
    ExpectCleanFailure(Load.Pixels.get(), Shown, Path, Load.Width, Load.Height);
}

// The just-over cases exceed 16384 x 16384 by a single column or row, 16384 pixels more, to pin
// down the edge of the limit; the huge ones lie far beyond it.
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

// The counterpart of the over-limit test: 8192 x 8192 is 67108864 pixels, a quarter of 16384 x
// 16384, and has to load.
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
    // Two passes cover all four corners: 0 gives (0, 0) and (8191, 0), 8191 gives (8191, 8191) and
    // (0, 8191). An image cut short or shifted would show there without a look at every pixel.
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
    // The 64 x 64 image needs 16384 bytes at four bytes a pixel, so its array is refused while
    // small ones still pass. Set after the file is written, so that only the load is affected.
    FailArraysOver = 1024;
    TLoad Load(Path);
    // Lifted before the checks, so that neither they nor later tests run under the limit.
    FailArraysOver = std::numeric_limits<std::size_t>::max();
    ExpectCleanFailure(Load.Pixels.get(), Shown, Path, Load.Width, Load.Height);
}

INSTANTIATE_TEST_SUITE_P(Formats, LoadTextureOutOfMemory,
                         testing::Values("small.jpg", "small.bmp"));

// HeaderBytes belongs to the case because the meaning of Compression depends on it; Read says
// whether the load has to succeed.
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
    // BMP rows are rounded up to whole groups of 4 bytes: 4 pixels at 24 bits are 96 bits, so 12
    // bytes; at 1 bit they are 4 bits, which still take 4 bytes.
    const int RowBytes = (4 * Case.Bits + 31) / 32 * 4;
    // Up to 8 bits a pixel is an index, so the file gets a full palette: 2 colours at 1 bit, 256
    // at 8 bits. Deeper images get none.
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

// The same number means different things by header: 3 is bit fields in a 40-byte header but
// Huffman coding in the 64-byte OS/2 one, and 4 is JPEG in the first but RLE24 in the second.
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

// The fourth byte of a 32-bit file with an alpha mask is kept in rgbReserved here.
TEST(Bitmap, GivesDibRowsAndKeepsItsImageWhenALoadFails) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File("six.bmp");
    WriteBmp(Path, {3, 2, 32, true, false}, SixColours);
    TBitmap Bitmap;
    // Run after the first load and again after the failed ones. An ASSERT in here leaves only the
    // lambda, not the test.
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
    // Rows run from 0 to 1, so 2 is the first one out of range.
    EXPECT_THROW(Bitmap.ScanLine(2), Exception);
    EXPECT_THROW(Bitmap.LoadFromFile(Directory.File("missing.bmp")), Exception);
    // The image has 3 x 2 = 6 pixels, one over this limit, so the file that loaded before is now
    // refused.
    Bitmap.SetMaxPixels(5);
    EXPECT_THROW(Bitmap.LoadFromFile(Path), Exception);
    // Both failed loads must have left the first image whole, in size and in pixels.
    ExpectSixColours();
}

} // namespace
