// LoadTexture against the decoders it stands on, on a 4096 x 2048 texture: libjpeg-turbo's
// bare decode of the same JPEG to RGBA in memory (target ratio <= 1.05), and TBitmap's own load
// and conversion of the same image as a 24-bit BMP (target ratio <= 1.10). Prints the times
// and the ratios after the benchmark table.
#include "ImageFiles.h"
#include "TavrixGraphics.h"
#include "TavrixTesting.h"
#include "Teksturowanie.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include <jpeglib.h>

namespace {

constexpr int TextureWidth = 4096, TextureHeight = 2048;

// Smooth shapes with a little noise: about as hard to compress as a photograph.
TavrixImageFiles::TBgra TexturePixel(int X, int Y) {
    const std::uint32_t Noise =
        (static_cast<std::uint32_t>(X) * 2654435761u) ^ (static_cast<std::uint32_t>(Y) * 40503u);
    auto Channel = [&](double Wave, int Shift) {
        return static_cast<std::uint8_t>(
            std::lround(110 + 100 * Wave + static_cast<int>((Noise >> Shift) & 31) - 16));
    };
    return {Channel(std::sin(X * 0.0031 + Y * 0.0047), 0), Channel(std::cos(Y * 0.0063), 8),
            Channel(std::sin(X * 0.0019) * std::cos(X * 0.0007 + Y * 0.0011), 16), 0};
}

void WriteInputs(const std::string &Jpeg, const std::string &Bmp) {
    TavrixImageFiles::WriteJpeg(Jpeg, TextureWidth, TextureHeight, 90,
                                [](int Row, std::uint8_t *Rgb) {
                                    for (int X = 0; X < TextureWidth; ++X, Rgb += 3) {
                                        const TavrixImageFiles::TBgra P = TexturePixel(X, Row);
                                        Rgb[0] = P.Red;
                                        Rgb[1] = P.Green;
                                        Rgb[2] = P.Blue;
                                    }
                                });
    TavrixImageFiles::WriteBmp(Bmp, {TextureWidth, TextureHeight}, TexturePixel);
}

void LoadTextureOnce(benchmark::State &State, const std::string &Path) {
    for (auto _ : State) {
        int Width = 0, Height = 0;
        std::unique_ptr<std::uint32_t[]> Pixels(LoadTexture(Path, Width, Height));
        if (!Pixels) {
            State.SkipWithError("LoadTexture failed");
            break;
        }
        benchmark::DoNotOptimize(Pixels.get());
    }
}

void BareJpegDecode(benchmark::State &State, const std::string &Path) {
    for (auto _ : State) {
        std::FILE *File = std::fopen(Path.c_str(), "rb");
        jpeg_decompress_struct Info;
        jpeg_error_mgr Error;
        Info.err = jpeg_std_error(&Error);
        jpeg_create_decompress(&Info);
        jpeg_stdio_src(&Info, File);
        jpeg_read_header(&Info, TRUE);
        Info.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&Info);
        std::unique_ptr<std::uint8_t[]> Pixels(
            new std::uint8_t[std::size_t{4} * Info.output_width * Info.output_height]);
        while (Info.output_scanline < Info.output_height) {
            JSAMPROW Row = Pixels.get() + std::size_t{4} * Info.output_width * Info.output_scanline;
            jpeg_read_scanlines(&Info, &Row, 1);
        }
        jpeg_finish_decompress(&Info);
        jpeg_destroy_decompress(&Info);
        std::fclose(File);
        benchmark::DoNotOptimize(Pixels.get());
    }
}

void BitmapLoad(benchmark::State &State, const std::string &Path) {
    for (auto _ : State) {
        TBitmap Bitmap;
        Bitmap.LoadFromFile(Path);
        benchmark::DoNotOptimize(Bitmap.ScanLine(0));
    }
}

// The console table; the median real time per iteration of each benchmark is kept for the
// summary (the machine's other work makes single runs noisy).
class TSummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &Runs) override {
        ConsoleReporter::ReportRuns(Runs);
        for (const Run &Each : Runs)
            if (!Each.error_occurred && Each.run_type == Run::RT_Aggregate &&
                Each.aggregate_name == "median")
                Milliseconds[Each.run_name.function_name] =
                    Each.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(Each.time_unit) *
                    1e3;
    }
    std::map<std::string, double> Milliseconds;
};

void PrintRatio(const TSummaryReporter &Reporter, const char *Format, const std::string &Ours,
                const std::string &Base, double Target) {
    const auto O = Reporter.Milliseconds.find(Ours), B = Reporter.Milliseconds.find(Base);
    if (O == Reporter.Milliseconds.end() || B == Reporter.Milliseconds.end())
        return;
    const double Ratio = O->second / B->second;
    std::printf("%s: LoadTexture %.2f ms, %s %.2f ms, ratio %.3f (target <= %.2f)%s\n", Format,
                O->second, Base.c_str(), B->second, Ratio, Target,
                Ratio <= Target ? "" : "  OVER TARGET");
}

} // namespace

int main(int Argc, char **Argv) {
    benchmark::Initialize(&Argc, Argv);
    const TavrixImageFiles::TScratchDirectory Directory;
    const std::string Jpeg = Directory.File("texture.jpg"), Bmp = Directory.File("texture.bmp");
    WriteInputs(Jpeg, Bmp);
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) { return true; });

    for (auto [Name, Function, Path] :
         {std::make_tuple("LoadTexture/jpeg", &LoadTextureOnce, Jpeg),
          std::make_tuple("libjpeg-turbo/jpeg", &BareJpegDecode, Jpeg),
          std::make_tuple("LoadTexture/bmp", &LoadTextureOnce, Bmp),
          std::make_tuple("TBitmap/bmp", &BitmapLoad, Bmp)})
        benchmark::RegisterBenchmark(Name, Function, Path)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(0.5)
            ->Repetitions(7)
            ->ReportAggregatesOnly(true);

    TSummaryReporter Reporter;
    benchmark::RunSpecifiedBenchmarks(&Reporter);
    PrintRatio(Reporter, "JPEG 4096x2048", "LoadTexture/jpeg", "libjpeg-turbo/jpeg", 1.05);
    PrintRatio(Reporter, "BMP 4096x2048", "LoadTexture/bmp", "TBitmap/bmp", 1.10);
    benchmark::Shutdown();
    return 0;
}
