// LoadImageFile's memory and reads on Linux, where the process's peak and its reads are
// readable: a file declaring an image over the limits the program set, or a huge chunk, or rows
// it does not hold, is refused before the memory is taken, while a real file as dense as zlib
// writes one loads; a PNG is read in blocks, and not inflated past its last row; memory that
// cannot be had is said so; and files that are not regular are refused without being read.
#include "ChildLoad.h"
#include "ImageFileFixtures.h"
#include "JpegScans.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

using namespace ImageFileTest;

enum class TClaim { Png, PngWithoutData, PngChunk, Jpeg, ProgressiveJpeg, Bmp };

struct TClaimCase {
    const char *Name;
    TClaim Kind;
    std::uint64_t MaxPixels; // the limit the program set
    const char *Reason;
};

void PrintTo(const TClaimCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

// A small file of Kind declaring Side x Side pixels (the BMP 268435456 x 1).
void WriteClaim(const std::string &Path, TClaim Kind, std::uint32_t Side) {
    switch (Kind) {
    case TClaim::Png: // the data of one row
        WriteBytes(Path, PngBytes(Side, Side, 8, 6, std::string(1 + 4 * Side, '\0')));
        break;
    case TClaim::PngWithoutData: // 65 bytes: an empty zlib stream, header and check
        WriteBytes(Path, PngBytes(Side, Side, 8, 6, ""));
        break;
    case TClaim::PngChunk: // a 1 x 1 image with a pCAL chunk that claims 1 GiB
        CopyCorpusFile("png/crashers/huge_pCAL_chunk.png", Path);
        break;
    case TClaim::Jpeg: WriteJpegClaimingSize(Path, Side, Side); break;
    case TClaim::ProgressiveJpeg: WriteProgressiveJpegClaiming(Path, Side); break;
    case TClaim::Bmp: // 256 bytes of rows: 64 rows of one pixel
        WriteBytes(Path, BmpBytes(40, 1, 268435456, 24, 0, 0, std::string(256, '\x7F')));
        break;
    }
}

class LoadImageFileClaim : public testing::TestWithParam<TClaimCase> {};

TEST_P(LoadImageFileClaim, IsRefusedBeforeItsMemoryIsTaken) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name);
    WriteClaim(Path, GetParam().Kind, 16384);
    const TImageLimitsScope Limits(0, 0, GetParam().MaxPixels);
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const long Resident = StatusKiB("VmRSS:");
    try {
        LoadImageFile(Path);
        ADD_FAILURE() << "loaded";
    } catch (const Exception &Error) {
        EXPECT_NE(Error.Message().find(GetParam().Reason), std::string::npos) << Error.Message();
    }
    long BoundKiB = 64 << 10;
#ifdef __SANITIZE_ADDRESS__
    BoundKiB += (1 << 20) / 8; // the shadow of the 1 GiB reserved for the image
#endif
    EXPECT_LT(StatusKiB("VmHWM:") - Resident, BoundKiB);
}

// Under the lowered limit a file is refused by its header; under the default one, which the
// image's 1 GiB is within, by its data, at the first row it lacks.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadImageFileClaim,
    testing::Values(
        TClaimCase{"huge.png", TClaim::Png, UntrustedPixels, "more than the"},
        TClaimCase{"huge-chunk.png", TClaim::PngChunk, MaxTexturePixels, "cannot be decoded"},
        TClaimCase{"huge.jpg", TClaim::Jpeg, UntrustedPixels, "more than the"},
        TClaimCase{"huge.bmp", TClaim::Bmp, MaxTexturePixels, "is shorter than its rows"},
        TClaimCase{"one-row.png", TClaim::Png, MaxTexturePixels, "Not enough image data"},
        TClaimCase{"no-data.png", TClaim::PngWithoutData, MaxTexturePixels,
                   "Not enough image data"},
        TClaimCase{"short.jpg", TClaim::Jpeg, MaxTexturePixels, "ends early: it is truncated"},
        TClaimCase{"short-progressive.jpg", TClaim::ProgressiveJpeg, MaxTexturePixels,
                   "ends early: it is truncated"}));

// The bytes and the read calls of the process so far (/proc/self/io).
struct TReadsSoFar {
    std::uint64_t Bytes = 0, Calls = 0;
};

TReadsSoFar ReadsSoFar() {
    std::ifstream Io("/proc/self/io");
    TReadsSoFar Reads;
    for (std::string Line; std::getline(Io, Line);) {
        if (Line.rfind("rchar:", 0) == 0)
            Reads.Bytes = std::stoull(Line.substr(6));
        if (Line.rfind("syscr:", 0) == 0)
            Reads.Calls = std::stoull(Line.substr(6));
    }
    return Reads;
}

// libpng asks for 8 bytes, then the data, then 4: read as asked, 800 000 empty chunks (9.6 MB)
// took 1.6 million reads.
TEST(LoadImageFilePngReads, AreMadeInBlocks) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File("chunks.png");
    std::string Bytes = PngBytes(4, 4, 8, 6, std::string(4 * 17, '\0'));
    const std::string Empty = PngChunk("zzZz", "");
    std::string Chunks;
    for (int Chunk = 0; Chunk < 800000; ++Chunk)
        Chunks += Empty;
    Bytes.insert(8 + 25, Chunks); // after the header's chunk
    WriteBytes(Path, Bytes);
    const TReadsSoFar Before = ReadsSoFar();
    const TImageData Image = LoadImageFile(Path);
    const TReadsSoFar After = ReadsSoFar();
    EXPECT_EQ(Image.Width, 4);
    // 147 blocks of 64 KiB, the test's own read of /proc, the open's checks.
    EXPECT_LT(After.Calls - Before.Calls, 1000u);
}

class LoadImageFileInflateBomb : public testing::TestWithParam<bool> {};

// 1 MB whose 100 x 100 rows come first and 1 GiB of zeros after them: libpng would inflate all of
// it (2.1 s) to check it; the load stops at the last row with the file's pixels, having read a
// few blocks.
TEST_P(LoadImageFileInflateBomb, StopsAtItsLastRow) {
    const bool Interlaced = GetParam();
    TScratchDirectory Directory;
    const std::string Path = Directory.File("bomb.png");
    WriteBytes(Path, PngInflateBomb(100, 100, Interlaced, 1024));
    ASSERT_GT(ReadBytes(Path).size(), 1000000u);
    const TReadsSoFar Before = ReadsSoFar();
    const TImageData Image = LoadImageFile(Path);
    const TReadsSoFar After = ReadsSoFar();
    ExpectPatternPixels(Image, 100, 100);
    EXPECT_LT(After.Bytes - Before.Bytes, 256u << 10);
}

INSTANTIATE_TEST_SUITE_P(Interlaced, LoadImageFileInflateBomb, testing::Bool());

// The decoder's own memory failing (libjpeg's "Insufficient memory (case 4)"), in a child whose
// address space ends 16 MiB past what it uses: a progressive file whose coefficients need 48 MiB,
// before its image's 64 MiB is asked for, is said to need memory, as when new[] fails.
TEST(LoadImageFileWithoutMemory, SaysSo) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer reserves the address space a limit would take away";
#endif
    TScratchDirectory Directory;
    const std::string Path = Directory.File("coefficients.jpg");
    WriteClaim(Path, TClaim::ProgressiveJpeg, 4096);
    struct TResult {
        bool Finished;
        char Message[512];
    };
    const TResult Result = InChild<TResult>(20000, [&] {
        TResult Outcome{true, {}};
        const long Used = StatusKiB("VmSize:");
        const rlim_t Limit = static_cast<rlim_t>(Used + (16 << 10)) << 10;
        const rlimit Space{Limit, Limit};
        setrlimit(RLIMIT_AS, &Space);
        try {
            LoadImageFile(Path);
        } catch (const Exception &Error) {
            std::snprintf(Outcome.Message, sizeof Outcome.Message, "%s", Error.Message().c_str());
        }
        return Outcome;
    });
    ASSERT_TRUE(Result.Finished);
    EXPECT_EQ(std::string(Result.Message),
              "The image " + Path + " needs more memory than there is");
}

// zlib's densest output comes near deflate's limit of 1032 bytes a byte; such a file, of more
// pixels than the allowance, still loads.
TEST(LoadImageFileDensePng, Loads) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File("blank.png");
    constexpr int Width = 4096, Height = 2048;
    WriteBytes(Path, PngBytes(Width, Height, 1, 0, std::string(Height * (1 + Width / 8), '\0')));
    ASSERT_LT(ReadBytes(Path).size() * 900, std::size_t{Height} * (1 + Width / 8));
    const TImageData Image = LoadImageFile(Path);
    ASSERT_EQ(Image.Width, Width);
    ASSERT_EQ(Image.Height, Height);
    for (std::size_t Byte = 0; Byte < Image.Rgba.size(); ++Byte)
        ASSERT_EQ(Image.Rgba[Byte], Byte % 4 == 3 ? 255 : 0) << Byte;
}

class LoadImageFileSpecialFile : public testing::TestWithParam<const char *> {};

// Opening a FIFO would wait for a writer; a device may never end.
TEST_P(LoadImageFileSpecialFile, IsRefusedAtOnce) {
    TScratchDirectory Directory;
    std::string Path = GetParam();
    if (Path == "fifo") {
        Path = Directory.File("fifo.png");
        ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
    }
    try {
        LoadImageFile(Path);
        ADD_FAILURE() << "loaded";
    } catch (const Exception &Error) {
        EXPECT_EQ(Error.Message(), Path + " is not a regular file");
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, LoadImageFileSpecialFile, testing::Values("fifo", "/dev/zero"));

} // namespace
