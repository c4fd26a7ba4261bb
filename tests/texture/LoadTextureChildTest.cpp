// LoadTexture in a child process, for what a load in the test's own would hide or never end:
// the memory a file may take under the limits the program set, and files that are not regular
// files.
#include "ChildLoad.h"
#include "JpegWriter.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

using namespace TextureTest;

// A 4:4:4 progressive JPEG of noise: about 110 KB for 256 x 256.
void WriteProgressiveJpeg(const std::string &Path, int Side) {
    std::uint32_t Noise = 12345;
    WriteJpegWith(
        Path, Side, 3,
        [](jpeg_compress_struct &Info) {
            jpeg_set_quality(&Info, 90, TRUE);
            for (int Component = 0; Component < 3; ++Component)
                Info.comp_info[Component].h_samp_factor = Info.comp_info[Component].v_samp_factor =
                    1;
            jpeg_simple_progression(&Info);
        },
        [&](std::vector<JSAMPLE> &Row) {
            for (JSAMPLE &Sample : Row)
                Sample = static_cast<JSAMPLE>((Noise = Noise * 1103515245 + 12345) >> 24);
        });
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

// A program that opens untrusted files lowers the area limit: a file declaring more is refused
// before its memory is taken, whatever it holds (an uncompressed bitmap must hold its rows under
// any limit). The same file at its real size loads.
TEST_P(LoadTextureClaim, RefusesMoreThanTheLoweredLimit) {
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
    const TChildLoad Load = LoadInChild(Claiming, 60000, 4096 * 4096);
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

} // namespace
