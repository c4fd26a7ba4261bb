// JPEG files that libjpeg finishes, loaded with djpeg's pixels: a complete file whose restart
// interval lost bytes (libjpeg warns "premature end of data segment" and goes on at the next
// interval), and a valid progressive file of 99 scans, each cheap, over 8192 x 8192 4:4:4.
#include "ImageFileFixtures.h"
#include "JpegScans.h"

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace ImageFileTest;

// djpeg's decode of Path, as RGBA with alpha 255; empty when djpeg fails (it ends with 2 after
// warnings, having decoded the file).
TestSupport::TPngPicture Djpeg(const std::string &Path) {
    const std::string Ppm = Path + ".ppm";
    TestSupport::TPngPicture Picture;
    const int Status = std::system(
        (std::string(TAVRIX_DJPEG) + " -outfile '" + Ppm + "' '" + Path + "' 2>/dev/null").c_str());
    if (Status == -1 || !WIFEXITED(Status) ||
        (WEXITSTATUS(Status) != 0 && WEXITSTATUS(Status) != 2))
        return Picture;
    std::ifstream Stream(Ppm, std::ios::binary);
    std::string Magic;
    int Max = 0;
    Stream >> Magic >> Picture.Width >> Picture.Height >> Max;
    Stream.get();
    std::vector<char> Rgb(3 * std::size_t(Picture.Width) * std::size_t(Picture.Height));
    Stream.read(Rgb.data(), static_cast<std::streamsize>(Rgb.size()));
    if (Magic != "P6" || Max != 255 || !Stream)
        return {};
    Picture.Rgba.reserve(Rgb.size() / 3 * 4);
    for (std::size_t Pixel = 0; Pixel < Rgb.size(); Pixel += 3)
        Picture.Rgba.insert(Picture.Rgba.end(), {static_cast<std::uint8_t>(Rgb[Pixel]),
                                                 static_cast<std::uint8_t>(Rgb[Pixel + 1]),
                                                 static_cast<std::uint8_t>(Rgb[Pixel + 2]), 255});
    return Picture;
}

// Side x Side RGB samples of some detail, for AC coefficients to code.
auto Detail(int Side) {
    return [Side, Row = std::make_shared<int>(0)](std::vector<JSAMPLE> &Samples) {
        const int Y = (*Row)++;
        for (int X = 0; X < Side; ++X) {
            Samples[3 * X] = static_cast<JSAMPLE>(X ^ Y);
            Samples[3 * X + 1] = static_cast<JSAMPLE>((3 * X + 5 * Y) >> 2);
            Samples[3 * X + 2] = static_cast<JSAMPLE>((X >> 3) * (Y >> 3) >> 4);
        }
    };
}

enum class TFinished { RestartLostBytes, NinetyNineScans };

struct TFinishedCase {
    const char *Name;
    TFinished Kind;
};

void PrintTo(const TFinishedCase &Case, std::ostream *Stream) {
    *Stream << Case.Name;
}

class LoadFinishedJpeg : public testing::TestWithParam<TFinishedCase> {};

TEST_P(LoadFinishedJpeg, GivesDjpegsPixels) {
    TScratchDirectory Directory;
    const std::string Path = Directory.File(GetParam().Name);
    switch (GetParam().Kind) {
    case TFinished::RestartLostBytes: { // 3 bytes gone before the third restart marker
        WriteJpegWith(
            Path, 256, 3, [](jpeg_compress_struct &Info) { Info.restart_in_rows = 1; },
            Detail(256));
        std::string Bytes = ReadBytes(Path);
        std::size_t At = Bytes.find("\xFF\xDA");
        for (int Marker = 0; Marker < 3; ++Marker)
            do
                At = Bytes.find('\xFF', At + 2);
            while (At != std::string::npos &&
                   (static_cast<unsigned char>(Bytes[At + 1]) & 0xF8) != 0xD0);
        ASSERT_NE(At, std::string::npos);
        Bytes.erase(At - 3, 3);
        WriteBytes(Path, Bytes);
        break;
    }
    case TFinished::NinetyNineScans: { // 3 DC scans, 96 AC scans of 2 coefficients or 1
        std::vector<jpeg_scan_info> Script;
        for (int Component = 0; Component < 3; ++Component)
            Script.push_back(Scan({Component}, 0, 0, 0, 0));
        for (int Component = 0; Component < 3; ++Component)
            for (int First = 1; First <= 63; First += 2)
                Script.push_back(Scan({Component}, First, std::min(First + 1, 63), 0, 0));
        ASSERT_EQ(Script.size(), 99u);
        WriteScriptedJpeg(Path, 8192, 3, Script, Detail(8192));
        break;
    }
    }
    const TestSupport::TPngPicture Expected = Djpeg(Path);
    ExpectSamePixels(LoadImageFile(Path), Expected, 0);
    int Width = 0, Height = 0;
    const std::unique_ptr<std::uint32_t[]> Texture(LoadTexture(Path, Width, Height));
    ASSERT_NE(Texture, nullptr) << LastPlatformError();
    ASSERT_EQ(std::size_t(Width) * std::size_t(Height) * 4, Expected.Rgba.size());
    EXPECT_EQ(std::memcmp(Texture.get(), Expected.Rgba.data(), Expected.Rgba.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadFinishedJpeg,
    testing::Values(TFinishedCase{"restart-lost-bytes.jpg", TFinished::RestartLostBytes},
                    TFinishedCase{"scans-99.jpg", TFinished::NinetyNineScans}));

} // namespace
