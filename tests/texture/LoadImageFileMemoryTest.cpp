// LoadImageFile's memory on Linux, where the process's peak is readable: a file declaring an
// image over the limits the program set, or a huge chunk, or rows it does not hold, is refused
// before the memory is taken, while a real file as dense as zlib writes one loads; and files
// that are not regular are refused without being read.
#include "ImageFileFixtures.h"

#include <sys/stat.h>

#include <fstream>
#include <string>

namespace {

using namespace ImageFileTest;

enum class TClaim { Png, PngChunk, Jpeg, Bmp };

struct TClaimCase {
    const char *Name;
    TClaim Kind;
    std::uint64_t MaxPixels; // the limit the program set
};

void PrintTo(const TClaimCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

class LoadImageFileClaim : public testing::TestWithParam<TClaimCase> {};

TEST_P(LoadImageFileClaim, IsRefusedBeforeItsMemoryIsTaken) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name);
    switch (GetParam().Kind) {
    case TClaim::Png: // 16384 x 16384 pixels with the data of one row
        WriteBytes(Path, PngBytes(16384, 16384, 8, 6, std::string(1 + 4 * 16384, '\0')));
        break;
    case TClaim::PngChunk: // a 1 x 1 image with a pCAL chunk that claims 1 GiB
        CopyCorpusFile("png/crashers/huge_pCAL_chunk.png", Path);
        break;
    case TClaim::Jpeg: WriteJpegClaimingSize(Path, 16384, 16384); break;
    case TClaim::Bmp: // 256 bytes of rows: 64 rows of one pixel
        WriteBytes(Path, BmpBytes(40, 1, 268435456, 24, 0, 0, std::string(256, '\x7F')));
        break;
    }
    const TImageLimitsScope Limits(0, 0, GetParam().MaxPixels);
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const long Resident = StatusKiB("VmRSS:");
    EXPECT_THROW(LoadImageFile(Path), Exception);
    EXPECT_LT(StatusKiB("VmHWM:") - Resident, 64 << 10);
}

INSTANTIATE_TEST_SUITE_P(Files, LoadImageFileClaim,
                         testing::Values(TClaimCase{"huge.png", TClaim::Png, UntrustedPixels},
                                         TClaimCase{"huge-chunk.png", TClaim::PngChunk,
                                                    MaxTexturePixels},
                                         TClaimCase{"huge.jpg", TClaim::Jpeg, UntrustedPixels},
                                         TClaimCase{"huge.bmp", TClaim::Bmp, MaxTexturePixels}));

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
