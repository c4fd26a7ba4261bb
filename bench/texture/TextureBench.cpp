// LoadTexture on a 4096 x 2048 texture (a 32 MiB result) against the least work that gives the
// same result, each pair timed in turn in every iteration:
//
// BmpAgainstCopy: LoadTexture on a 24-bit BMP against new[] of the result's size plus a
// memcpy of the result's bytes into it from memory already read. The buffer is fresh in every
// iteration, so its page faults are part of both; the loader's own huge-page advice is the
// third column, to tell what the advice gains from what the loading costs.
// JpegAgainstLibjpeg: LoadTexture on a JPEG against a plain libjpeg-turbo loop decoding the
// same file to JCS_EXT_RGBA, 16 rows per call, into a buffer allocated as the loader's is.
//
// Counters: the medians of the iterations in ms and their ratio, and minor page faults per
// iteration. The section for docs/benchmarks.md is printed after the table.
#include "BenchReport.h"
#include "ImageFiles.h"
#include "TavrixTesting.h"
#include "Teksturowanie.h"

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using BenchReport::Format;
using BenchReport::Median;
using Clock = std::chrono::steady_clock;

constexpr int TextureWidth = 4096, TextureHeight = 2048;
constexpr std::size_t TextureBytes = std::size_t{4} * TextureWidth * TextureHeight;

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

// The loader's allocation (texture/Teksturowanie.cpp): new[] and advice to 2 MiB pages for the
// aligned part of the buffer.
std::unique_ptr<std::uint32_t[]> AllocateLikeTheLoader(std::size_t Count) {
    std::unique_ptr<std::uint32_t[]> Pixels(new std::uint32_t[Count]);
    constexpr std::uintptr_t HugePage = std::uintptr_t{2} << 20;
    const auto Start = reinterpret_cast<std::uintptr_t>(Pixels.get());
    const std::uintptr_t First = (Start + HugePage - 1) & ~(HugePage - 1);
    const std::uintptr_t End = (Start + Count * sizeof(std::uint32_t)) & ~(HugePage - 1);
    if (First < End)
        madvise(reinterpret_cast<void *>(First), End - First, MADV_HUGEPAGE);
    return Pixels;
}

void LoadOnce(const std::string &Path) {
    int Width = 0, Height = 0;
    std::unique_ptr<std::uint32_t[]> Pixels(LoadTexture(Path, Width, Height));
    if (!Pixels) {
        std::fprintf(stderr, "LoadTexture failed on %s\n", Path.c_str());
        std::exit(1);
    }
    benchmark::DoNotOptimize(Pixels.get());
}

// The result's bytes, read once: the copy's source.
const std::vector<std::uint8_t> &Result(const std::string &Bmp) {
    static const std::vector<std::uint8_t> Bytes = [&] {
        int Width = 0, Height = 0;
        std::unique_ptr<std::uint32_t[]> Pixels(LoadTexture(Bmp, Width, Height));
        const auto *First = reinterpret_cast<const std::uint8_t *>(Pixels.get());
        return std::vector<std::uint8_t>(First, First + TextureBytes);
    }();
    return Bytes;
}

void CopyOnce(const std::vector<std::uint8_t> &Source) {
    std::unique_ptr<std::uint32_t[]> Pixels(new std::uint32_t[TextureBytes / 4]);
    std::memcpy(Pixels.get(), Source.data(), TextureBytes);
    benchmark::DoNotOptimize(Pixels.get());
    benchmark::ClobberMemory();
}

void AdvisedCopyOnce(const std::vector<std::uint8_t> &Source) {
    std::unique_ptr<std::uint32_t[]> Pixels = AllocateLikeTheLoader(TextureBytes / 4);
    std::memcpy(Pixels.get(), Source.data(), TextureBytes);
    benchmark::DoNotOptimize(Pixels.get());
    benchmark::ClobberMemory();
}

void DecodeOnce(const std::string &Path) {
    std::FILE *File = std::fopen(Path.c_str(), "rb");
    jpeg_decompress_struct Info;
    jpeg_error_mgr Error;
    Info.err = jpeg_std_error(&Error);
    jpeg_create_decompress(&Info);
    jpeg_stdio_src(&Info, File);
    jpeg_read_header(&Info, TRUE);
    Info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&Info);
    std::unique_ptr<std::uint32_t[]> Pixels =
        AllocateLikeTheLoader(std::size_t{Info.output_width} * Info.output_height);
    constexpr JDIMENSION RowsPerCall = 16;
    JSAMPROW Rows[RowsPerCall];
    while (Info.output_scanline < Info.output_height) {
        const JDIMENSION Count = std::min(RowsPerCall, Info.output_height - Info.output_scanline);
        for (JDIMENSION Row = 0; Row < Count; ++Row)
            Rows[Row] = reinterpret_cast<JSAMPROW>(Pixels.get() + std::size_t{Info.output_width} *
                                                                      (Info.output_scanline + Row));
        jpeg_read_scanlines(&Info, Rows, Count);
    }
    jpeg_finish_decompress(&Info);
    jpeg_destroy_decompress(&Info);
    std::fclose(File);
    benchmark::DoNotOptimize(Pixels.get());
}

long MinorFaults() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_minflt;
}

// Per iteration of each contender: its time in ms and its minor page faults.
struct TContender {
    std::function<void()> Work;
    std::vector<double> Ms, Faults;
};

// Runs the contenders in turn in every iteration; the iteration time is the first one's.
void Interleaved(benchmark::State &State, std::vector<TContender> &Contenders) {
    for (auto _ : State) {
        for (TContender &Each : Contenders) {
            const long Faults = MinorFaults();
            const auto Start = Clock::now();
            Each.Work();
            Each.Ms.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - Start).count());
            Each.Faults.push_back(static_cast<double>(MinorFaults() - Faults));
        }
        State.SetIterationTime(Contenders.front().Ms.back() * 1e-3);
    }
    State.counters["measured_ms"] = Median(Contenders[0].Ms);
    State.counters["baseline_ms"] = Median(Contenders[1].Ms);
    State.counters["ratio"] = Median(Contenders[0].Ms) / Median(Contenders[1].Ms);
    State.counters["measured_faults"] = Median(Contenders[0].Faults);
    State.counters["baseline_faults"] = Median(Contenders[1].Faults);
}

std::vector<TContender> Bmp, Jpeg;

} // namespace

int main(int Argc, char **Argv) {
    benchmark::Initialize(&Argc, Argv);
    const TavrixImageFiles::TScratchDirectory Directory;
    const std::string JpegFile = Directory.File("texture.jpg"),
                      BmpFile = Directory.File("texture.bmp");
    WriteInputs(JpegFile, BmpFile);
    TavrixTesting::SetBoxAnswerer([](const TavrixTesting::TShownBox &) { return true; });
    const std::vector<std::uint8_t> &Source = Result(BmpFile);

    Bmp = {{[&] { LoadOnce(BmpFile); }, {}, {}},
           {[&] { CopyOnce(Source); }, {}, {}},
           {[&] { AdvisedCopyOnce(Source); }, {}, {}}};
    Jpeg = {{[&] { LoadOnce(JpegFile); }, {}, {}}, {[&] { DecodeOnce(JpegFile); }, {}, {}}};
    benchmark::RegisterBenchmark("BmpAgainstCopy", [](benchmark::State &S) { Interleaved(S, Bmp); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    benchmark::RegisterBenchmark("JpegAgainstLibjpeg",
                                 [](benchmark::State &S) { Interleaved(S, Jpeg); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->MinTime(3);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Google Benchmark calls a benchmark several times while it settles the iteration count:
    // the iterations of every call count here.
    auto Ms = [](const TContender &C) { return Median(C.Ms); };
    auto Faults = [](const TContender &C) { return Median(C.Faults); };
    std::string Text = "### Texture loader, 4096 × 2048 (a 32 MiB result)\n\n";
    Text += Format("Medians of %zu and %zu iterations; the contenders of a row run in turn in "
                   "every iteration, each into a fresh buffer freed again.\n\n",
                   Bmp[0].Ms.size(), Jpeg[0].Ms.size());
    Text += "| file | `LoadTexture` ms | baseline | baseline ms | ratio | minor faults, loader / "
            "baseline |\n| --- | ---: | --- | ---: | ---: | ---: |\n";
    Text += Format("| 24-bit BMP | %.2f | `new[]` + `memcpy` of the 32 MiB result | %.2f | %.2f | "
                   "%.0f / %.0f |\n",
                   Ms(Bmp[0]), Ms(Bmp[1]), Ms(Bmp[0]) / Ms(Bmp[1]), Faults(Bmp[0]), Faults(Bmp[1]));
    Text += Format("| 24-bit BMP | %.2f | the same copy into a buffer with the loader's huge-page "
                   "advice | %.2f | %.2f | %.0f / %.0f |\n",
                   Ms(Bmp[0]), Ms(Bmp[2]), Ms(Bmp[0]) / Ms(Bmp[2]), Faults(Bmp[0]), Faults(Bmp[2]));
    Text += Format("| JPEG, quality 90, 4:2:0 | %.2f | plain libjpeg-turbo loop, `JCS_EXT_RGBA`, "
                   "16 rows per call, buffer allocated as the loader's | %.2f | %.2f | %.0f / "
                   "%.0f |\n\n",
                   Ms(Jpeg[0]), Ms(Jpeg[1]), Ms(Jpeg[0]) / Ms(Jpeg[1]), Faults(Jpeg[0]),
                   Faults(Jpeg[1]));
    BenchReport::Append(Text);
    return 0;
}
