// Files made to stall or swell the loader, each loaded in a child process under the limits its
// row names: refused (or loaded, where valid) within a generous time, its peak memory within
// the bound SetImageLimits states; a name swapped between a file and a FIFO while loads run; a
// file that grows while it is read. And valid files that a rule of thumb once refused.
#include "ChildLoad.h"
#include "JpegScans.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace {

using namespace TextureTest;

// A flat grey Side x Side JPEG of Value: progressive (libjpeg's six scans for grey) or
// arithmetic-coded, or both.
void WriteFlatGreyJpeg(const std::string &Path, int Side, int Value, bool Progressive,
                       bool Arithmetic) {
    WriteJpegWith(
        Path, Side, 1,
        [&](jpeg_compress_struct &Info) {
            Info.arith_code = Arithmetic ? TRUE : FALSE;
            if (Progressive)
                jpeg_simple_progression(&Info);
        },
        [&](std::vector<JSAMPLE> &Row) { std::fill(Row.begin(), Row.end(), Value); });
}

// A valid progressive JPEG whose last scan (a refinement) is repeated until it has Scans:
// decoders take it, at the cost of a pass over the image's blocks for every scan.
void WriteScanBomb(const std::string &Path, int Side, int Scans) {
    WriteFlatGreyJpeg(Path, Side, 90, true, false);
    const std::string Bytes = ReadBytes(Path);
    const int Written = static_cast<int>(ScanStarts(Bytes).size());
    WriteBytes(Path, RepeatScan(Bytes, static_cast<std::size_t>(Written - 1), Scans - Written));
}

// An 8-bit RLE bitmap of Width x Height whose data is Codes.
std::string Rle8Bmp(int Width, int Height, const std::string &Codes) {
    return BmpBytes(40, Width, Height, 8, 1, 256, Codes);
}

// What a row of the table is: its kind and size, the limit it runs under, whether it loads.
enum class THostile { ScanBomb, DcRefinements, BlankRle8Rows };

struct THostileCase {
    const char *Name;
    THostile Kind;
    int Width, Height, Scans;
    std::uint64_t MaxPixels;
    bool Loads;
};

void PrintTo(const THostileCase &Case, std::ostream *Stream) {
    *Stream << Case.Name << " under " << Case.MaxPixels << " pixels";
}

// The bound SetImageLimits states: the image at most MaxPixels x 4 bytes, 32 MiB besides, and
// a multi-scan JPEG's coefficients, 2 bytes a sample (one component here). AddressSanitizer
// adds its shadow, an eighth of the memory touched.
long BoundKiB(const THostileCase &Case) {
    const std::uint64_t Coefficients =
        Case.Kind != THostile::BlankRle8Rows ? 2 * std::uint64_t(Case.Width) * Case.Height : 0;
    std::uint64_t Bound = 4 * Case.MaxPixels + (32 << 20) + Coefficients;
#ifdef __SANITIZE_ADDRESS__
    Bound += Bound / 8;
#endif
    return static_cast<long>(Bound >> 10);
}

// The scan at which a JPEG was refused, from the cause the loader kept; 0 without one.
int RefusedAtScan(const std::string &Cause) {
    const std::string Mark = "refused at scan ";
    const std::size_t At = Cause.find(Mark);
    return At == std::string::npos ? 0 : std::atoi(Cause.c_str() + At + Mark.size());
}

class LoadTextureHostile : public testing::TestWithParam<THostileCase> {};

// The time allowed is ten times what a refusal takes on a loaded 2-core machine; before the scan
// cap and budget the first two files took 41 s and 155 s.
TEST_P(LoadTextureHostile, EndsWithinItsTimeAndMemory) {
    const THostileCase &Case = GetParam();
    TScratchDirectory Directory;
    const std::string Path = Directory.File(Case.Name);
    if (Case.Kind == THostile::ScanBomb)
        WriteScanBomb(Path, Case.Width, Case.Scans);
    else if (Case.Kind == THostile::DcRefinements) // the refinement of a DC first scan, repeated
        WriteBytes(Path, RepeatScan(FlatGreyClaiming(Path, Case.Width,
                                                     {Scan({0}, 0, 0, 0, 1), Scan({0}, 0, 0, 1, 0),
                                                      Scan({0}, 1, 63, 0, 0)}),
                                    1, Case.Scans - 1));
    else // every row ended by its end-of-line code: 2 bytes a row of any width
        WriteBytes(Path, Rle8Bmp(Case.Width, Case.Height, std::string(2 * Case.Height, '\0')));
    const TChildLoad Load = LoadInChild(Path, 20000, Case.MaxPixels);
    ASSERT_TRUE(Load.Finished);
    EXPECT_EQ(Load.Loaded, Case.Loads) << Load.Cause;
    EXPECT_EQ(Load.CleanFailure, !Case.Loads) << Load.Cause;
    EXPECT_LE(Load.PeakGrowthKiB, BoundKiB(Case));
    if (Case.Kind != THostile::BlankRle8Rows) {
        // At most the cap of 100 scans and the one that broke it were begun.
        const int Scans = RefusedAtScan(Load.Cause);
        EXPECT_GT(Scans, 0) << Load.Cause;
        EXPECT_LE(Scans, 101) << Load.Cause;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTextureHostile,
    testing::Values(
        // 345 KB: more scans than any encoder writes.
        THostileCase{"scans-2048.jpg", THostile::ScanBomb, 2048, 2048, 20000, MaxTexturePixels,
                     false},
        // 758 KB: fewer than 100 scans would already cost seconds at this size.
        THostileCase{"scans-8192.jpg", THostile::ScanBomb, 8192, 8192, 5000, MaxTexturePixels,
                     false},
        // 4 KB: a hundred DC refinements over the largest image, each scan cheaper than a full
        // one but still a pass over 4 million blocks.
        THostileCase{"dc-refinements-16384.jpg", THostile::DcRefinements, 16384, 16384, 100,
                     MaxTexturePixels, false},
        // 32 KB declaring the largest image: valid, so it loads under the default limit, and the
        // lowered limit refuses it before its memory is taken.
        THostileCase{"rle-16384.bmp", THostile::BlankRle8Rows, 16384, 16384, 0, MaxTexturePixels,
                     true},
        THostileCase{"rle-16384-untrusted.bmp", THostile::BlankRle8Rows, 16384, 16384, 0,
                     UntrustedPixels, false}));

// A small file declaring the largest image loads, the rows it lacks made up grey: its
// peak is the buffer, its coefficients the few it holds (a progressive file's 768 MiB were all
// written).
class LoadTextureDeclaringMore : public testing::TestWithParam<bool> {};

TEST_P(LoadTextureDeclaringMore, CostsItsBufferAndWhatItHolds) {
    const bool Progressive = GetParam();
    TScratchDirectory Directory;
    const std::string Path = Directory.File("short.jpg");
    if (Progressive)
        WriteProgressiveJpegClaiming(Path, 16384);
    else
        WriteJpegClaimingSize(Path, 16384, 16384);
    const TChildLoad Load = LoadInChild(Path, 60000);
    ASSERT_TRUE(Load.Finished);
    EXPECT_TRUE(Load.Loaded) << Load.Cause;
    long Bound = (1l << 20) + (128 << 10);
#ifdef __SANITIZE_ADDRESS__
    Bound += Bound / 8;
#endif
    EXPECT_LE(Load.PeakGrowthKiB, Bound);
}

INSTANTIATE_TEST_SUITE_P(Progressive, LoadTextureDeclaringMore, testing::Bool());

// A real progressive file may have many scans: 99, under the cap, still loads.
TEST(LoadTextureScans, LoadsAFileUnderTheCap) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File("scans-99.jpg");
    WriteScanBomb(Path, 512, 99);
    TLoad Load(Path);
    ASSERT_NE(Load.Pixels, nullptr) << LastPlatformError();
    ExpectNear(Load.At(511, 511), {90, 90, 90}, 1);
}

// The result of many loads in a child while the name is swapped.
struct TSwappedLoads {
    bool Finished = false;
    int Loaded = 0, Refused = 0, OtherFailures = 0;
};

struct TSwapCase {
    const char *Name;
    bool ImageFile; // LoadImageFile, else LoadTexture
};

void PrintTo(const TSwapCase &Case, std::ostream *Stream) {
    *Stream << Case.Name << (Case.ImageFile ? " by LoadImageFile" : " by LoadTexture");
}

class LoadSwappedName : public testing::TestWithParam<TSwapCase> {};

// A thread swaps the name between a regular file and a FIFO without a writer, atomically, while
// 10 000 loads run: each loads the file or refuses the FIFO at once, none waits on it.
TEST_P(LoadSwappedName, NeverBlocksOnTheFifo) {
    constexpr int Loads = 10000;
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name), Fifo = Directory.File("fifo");
    if (ExtractFileExt(Path) == ".jpg")
        WriteSolidJpeg(Path, 16, 16, {200, 100, 50});
    else
        WriteSolidBmp(Path, 16, 16, {200, 100, 50});
    ASSERT_EQ(mkfifo(Fifo.c_str(), 0600), 0);
    const TSwappedLoads Result = InChild<TSwappedLoads>(60000, [&] {
        std::atomic<bool> Done{false};
        std::thread Swapper([&] {
            while (!Done)
                renameat2(AT_FDCWD, Path.c_str(), AT_FDCWD, Fifo.c_str(), RENAME_EXCHANGE);
        });
        TSwappedLoads Counts;
        TShownMessages Shown;
        for (int Load = 0; Load < Loads; ++Load) {
            AnsiString Failure;
            if (GetParam().ImageFile) {
                try {
                    LoadImageFile(Path);
                } catch (const Exception &Error) {
                    Failure = Error.Message();
                }
            } else if (!TLoad(Path).Pixels) {
                Failure = LastPlatformError();
            }
            if (Failure.empty())
                ++Counts.Loaded;
            else if (Failure.find(Path + " is not a regular file") != std::string::npos)
                ++Counts.Refused;
            else
                ++Counts.OtherFailures;
        }
        Done = true;
        Swapper.join();
        Counts.Finished = true;
        return Counts;
    });
    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(Result.Loaded + Result.Refused, Loads);
    EXPECT_EQ(Result.OtherFailures, 0);
    // Both names were met, so the swap did race the loads.
    EXPECT_GT(Result.Loaded, 0);
    EXPECT_GT(Result.Refused, 0);
}

INSTANTIATE_TEST_SUITE_P(Names, LoadSwappedName,
                         testing::Values(TSwapCase{"swap.bmp", false}, TSwapCase{"swap.jpg", false},
                                         TSwapCase{"swap.jpg", true}));

// The bytes the process has read through read calls so far (/proc/self/io).
std::uint64_t BytesReadSoFar() {
    std::ifstream Io("/proc/self/io");
    for (std::string Line; std::getline(Io, Line);)
        if (Line.rfind("rchar:", 0) == 0)
            return std::stoull(Line.substr(6));
    return 0;
}

// Whether the process has Path open (/proc/self/fd).
bool OpenInThisProcess(const std::string &Path) {
    std::error_code Error;
    for (const auto &Entry : std::filesystem::directory_iterator("/proc/self/fd", Error))
        if (std::filesystem::read_symlink(Entry.path(), Error) == Path)
            return true;
    return false;
}

// A JPEG without its end marker, followed by 64 MiB of zeros, that grows by 1 GiB of zeros
// (at once: a hole) a moment after the loader has opened it. libjpeg skips zeros looking for a
// marker, so without a bound it would read all of them; the load reads what the file held
// when it was opened and finishes on that.
TEST(LoadGrowingFile, ReadsNoFurtherThanTheSizeAtOpen) {
    constexpr std::uintmax_t Lead = 64 << 20, Growth = std::uintmax_t{1} << 30;
    TScratchDirectory Directory;
    const std::string Path = Directory.File("grow.jpg");
    WriteSolidJpeg(Path, 64, 64, {30, 160, 220});
    const std::string Bytes = ReadBytes(Path);
    WriteBytes(Path, Bytes.substr(0, Bytes.size() - 2));
    std::filesystem::resize_file(Path, Bytes.size() - 2 + Lead);
    std::atomic<bool> Done{false};
    std::thread Writer([&] {
        while (!Done && !OpenInThisProcess(Path))
            std::this_thread::yield();
        // Past the open and its size check, into the zeros.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!Done)
            std::filesystem::resize_file(Path, std::filesystem::file_size(Path) + Growth);
    });
    const std::uint64_t ReadBefore = BytesReadSoFar();
    TShownMessages Shown;
    TLoad Load(Path);
    const std::uint64_t Read = BytesReadSoFar() - ReadBefore;
    Done = true;
    Writer.join();
    ASSERT_NE(Load.Pixels, nullptr) << LastPlatformError();
    ExpectNear(Load.At(63, 63), {30, 160, 220}, 3);
    ASSERT_GT(std::filesystem::file_size(Path), Growth) << "the file did not grow";
    EXPECT_LT(Read, Lead + Bytes.size() + 4096); // and the test's own reads of /proc
}

// Valid files that the rules of thumb on a file's size refused: each is the image it describes,
// the pixels an RLE file skips palette colour 0.
enum class TValid { Rle8EarlyEnd, Rle8BlankRows, FlatArithmeticJpeg };

struct TValidCase {
    const char *Name;
    TValid Kind;
    int Width, Height;
};

void PrintTo(const TValidCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

class LoadTextureValid : public testing::TestWithParam<TValidCase> {};

TEST_P(LoadTextureValid, LoadsWithItsPixels) {
    const TValidCase &Case = GetParam();
    TScratchDirectory Directory;
    const std::string Path = Directory.File(Case.Name);
    // The grey level of row Y (0 the top), as the file describes it.
    auto Expected = [&](int Y) {
        const int Stored = Case.Height - 1 - Y; // the bitmaps are stored bottom-up
        switch (Case.Kind) {
        case TValid::Rle8EarlyEnd: return Stored < 10 ? 10 * (Stored + 1) : 0;
        case TValid::Rle8BlankRows: return 0;
        case TValid::FlatArithmeticJpeg: return 77;
        }
        return -1;
    };
    switch (Case.Kind) {
    case TValid::Rle8EarlyEnd: { // ten rows of runs, then the end of the bitmap: 1 760 bytes
        std::string Codes;
        for (int Row = 0; Row < 10; ++Row) {
            for (int X = 0; X < Case.Width; X += 255)
                Codes += {static_cast<char>(std::min(255, Case.Width - X)),
                          static_cast<char>(10 * (Row + 1))};
            Codes += std::string("\0\0", 2);
        }
        WriteBytes(Path, Rle8Bmp(Case.Width, Case.Height, Codes + std::string("\0\1", 2)));
        break;
    }
    case TValid::Rle8BlankRows: // every row ended at once: 7 080 bytes
        WriteBytes(Path, Rle8Bmp(Case.Width, Case.Height,
                                 std::string(2 * Case.Height, '\0') + std::string("\0\1", 2)));
        break;
    case TValid::FlatArithmeticJpeg: // 214 bytes
        WriteFlatGreyJpeg(Path, Case.Width, 77, false, true);
        break;
    }
    TLoad Load(Path);
    ASSERT_NE(Load.Pixels, nullptr) << LastPlatformError();
    ASSERT_EQ(Load.Width, Case.Width);
    ASSERT_EQ(Load.Height, Case.Height);
    for (int Y = 0; Y < Case.Height; ++Y) {
        const std::uint8_t Grey = Byte(Expected(Y));
        const std::uint32_t Pixel = Grey | Grey << 8 | Grey << 16 | 0xFFu << 24;
        const std::uint32_t *Row = &Load.Pixels[std::size_t(Y) * Case.Width];
        const auto Wrong =
            std::find_if(Row, Row + Case.Width, [&](std::uint32_t Got) { return Got != Pixel; });
        ASSERT_EQ(Wrong, Row + Case.Width) << "row " << Y << ", column " << (Wrong - Row);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadTextureValid,
    testing::Values(TValidCase{"early-end.bmp", TValid::Rle8EarlyEnd, 8192, 8192},
                    TValidCase{"blank-rows.bmp", TValid::Rle8BlankRows, 20000, 3000},
                    TValidCase{"flat-arithmetic.jpg", TValid::FlatArithmeticJpeg, 8192, 8192}));

} // namespace
